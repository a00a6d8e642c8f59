/*
 * Converts message metadata to and from JSON objects and their compact text. toJson writes a key
 * only for each field that is set. fromJson reads the keys that are present, leaves null or
 * missing ones unset, ignores unknown keys and rejects the whole object when any known key holds a
 * value of the wrong type. The text forms wrap these with Json::compact and Json::parseObject, and
 * stored "{}" bypasses the parser.
 */
#include "storage/MessageMetadata.h"

#include "common/Json.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The JSON key of each field; toJson writes and fromJson compares against the same constants, so a
// written key is always one the reader recognises.
const QLatin1String kRoutingDecision("routingDecision");
const QLatin1String kIsReview("isReview");
const QLatin1String kReviewTarget("reviewTarget");
const QLatin1String kExecutionTimeMs("executionTimeMs");
const QLatin1String kTokenEstimate("tokenEstimate");
const QLatin1String kAutonomousTrigger("autonomousTrigger");
const QLatin1String kSpeakUrgency("speakUrgency");
const QLatin1String kDebateId("debateId");
const QLatin1String kDebatePosition("debatePosition");
const QLatin1String kSkipReactions("skipReactions");
const QLatin1String kWorkspaceFiles("workspaceFiles");

// A key written as null counts as absent, so it leaves its field unset instead of failing the type
// checks below.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Each reader sets its field from a present, non-null value and returns false for a value of
// the wrong type.
bool readText(const QJsonValue &value, std::optional<QString> &out)
{
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonValue &value, std::optional<bool> &out)
{
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

// Integral numbers only, within the exactly representable range (as Json::integer reads them).
bool readInteger(const QJsonValue &value, std::optional<qint64> &out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // 9007199254740992 is 2^53, the limit up to which a double holds every integer exactly, so
    // 42.0 reads as 42 while 1.5, NaN or 1e300 fail the whole metadata.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return false;
    out = value.toInteger();
    return true;
}

} // namespace

QJsonObject MessageMetadata::toJson() const
{
    // Unset fields get no key, so metadata with nothing set serializes to {}, the text
    // fromJsonText recognises without parsing.
    QJsonObject object;
    if (routingDecision)
        object.insert(kRoutingDecision, routingDecision->toJson());
    if (isReview)
        object.insert(kIsReview, *isReview);
    if (reviewTarget)
        object.insert(kReviewTarget, *reviewTarget);
    if (executionTimeMs)
        object.insert(kExecutionTimeMs, *executionTimeMs);
    if (tokenEstimate)
        object.insert(kTokenEstimate, *tokenEstimate);
    if (autonomousTrigger)
        object.insert(kAutonomousTrigger, *autonomousTrigger);
    if (speakUrgency)
        object.insert(kSpeakUrgency, SpeakUrgencies::toJson(*speakUrgency));
    if (debateId)
        object.insert(kDebateId, *debateId);
    if (debatePosition)
        object.insert(kDebatePosition, *debatePosition);
    if (skipReactions)
        object.insert(kSkipReactions, *skipReactions);
    // An empty list is still written as an empty array, which fromJson reads back as a present but
    // empty workspaceFiles.
    if (workspaceFiles) {
        QJsonArray files;
        for (const WorkspaceArtifact &file : *workspaceFiles)
            files.append(file.toJson());
        object.insert(kWorkspaceFiles, files);
    }
    return object;
}

QString MessageMetadata::toJsonText() const
{
    return Json::compact(toJson());
}

std::optional<MessageMetadata> MessageMetadata::fromJson(const QJsonValue &json)
{
    // A non-object value such as an array is a failure, not empty metadata.
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    MessageMetadata metadata;
    // One pass over the keys present (usually one or two) instead of a look-up per field.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (isAbsent(value))
            continue;
        const QString key = it.key();
        bool ok = true;
        if (key == kTokenEstimate) {
            ok = readInteger(value, metadata.tokenEstimate);
        } else if (key == kExecutionTimeMs) {
            ok = readInteger(value, metadata.executionTimeMs);
        } else if (key == kSkipReactions) {
            ok = readBool(value, metadata.skipReactions);
        } else if (key == kWorkspaceFiles) {
            // A value that is not an array fails, and so does any single element
            // WorkspaceArtifact::fromJson rejects; one bad entry discards the whole metadata, not
            // just that file.
            ok = value.isArray();
            QList<WorkspaceArtifact> files;
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; ok && i < array.size(); ++i) {
                auto file = WorkspaceArtifact::fromJson(array.at(i));
                ok = file.has_value();
                if (ok)
                    files.append(std::move(*file));
            }
            metadata.workspaceFiles = std::move(files);
        } else if (key == kRoutingDecision) {
            // RoutingDecision and SpeakUrgencies validate their own values; an empty result from
            // either makes the object invalid.
            metadata.routingDecision = RoutingDecision::fromJson(value);
            ok = metadata.routingDecision.has_value();
        } else if (key == kSpeakUrgency) {
            metadata.speakUrgency = SpeakUrgencies::fromJson(value);
            ok = metadata.speakUrgency.has_value();
        } else if (key == kIsReview) {
            ok = readBool(value, metadata.isReview);
        } else if (key == kReviewTarget) {
            ok = readText(value, metadata.reviewTarget);
        } else if (key == kAutonomousTrigger) {
            ok = readText(value, metadata.autonomousTrigger);
        } else if (key == kDebateId) {
            ok = readText(value, metadata.debateId);
        } else if (key == kDebatePosition) {
            ok = readText(value, metadata.debatePosition);
        }
        // Keys matching no branch keep ok true and are ignored, so metadata written with extra
        // keys still loads.
        if (!ok)
            return std::nullopt;
    }
    return metadata;
}

std::optional<MessageMetadata> MessageMetadata::fromJsonText(const QString &text)
{
    // Most stored messages carry no extras; skip the parser for them.
    if (text == QLatin1String("{}"))
        return MessageMetadata {};
    // Other text must parse as a JSON object; when Json::parseObject returns nothing the result is
    // nullopt, which messageFromValues replaces with empty metadata.
    const auto object = Json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
