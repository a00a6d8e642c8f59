/*
 * Converts a message's extras between the struct and the JSON stored as text. toJson writes keys
 * only for set fields. fromJson walks the keys that are present, decodes each known one, and fails
 * as a whole on the first bad value. fromJsonText parses the text first, except for the empty
 * object.
 */
#include "model/MessageMetadata.h"

#include "common/Json.h"

#include <QJsonArray>

namespace {

// The key names are shared by writing and reading; renaming one makes stored values under the old
// name be ignored as unknown keys.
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

bool isAbsent(const QJsonValue &value)
{
    // A key present with null counts as missing, so {"isReview": null} decodes to an absent
    // isReview instead of failing.
    return value.isUndefined() || value.isNull();
}

// Stores a decoded value; false when decoding failed.
template<typename T> bool assign(std::optional<T> &field, std::optional<T> decoded)
{
    // The field takes the result even when it is empty; the caller then returns nothing, so that
    // partial struct is never seen.
    field = std::move(decoded);
    return field.has_value();
}

} // namespace

QJsonObject MessageMetadata::toJson() const
{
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
    // An empty list is still written as [] because the optional holds a value. It reads back as a
    // present empty list, so absent and empty stay distinct through a round trip.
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
    // Arrays, strings, numbers and null are rejected rather than read as empty metadata.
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
        // Stays true for unknown keys, which are skipped without error.
        bool ok = true;
        if (key == kTokenEstimate) {
            ok = assign(metadata.tokenEstimate, Json::integer(object, kTokenEstimate));
        } else if (key == kExecutionTimeMs) {
            ok = assign(metadata.executionTimeMs, Json::integer(object, kExecutionTimeMs));
        } else if (key == kSkipReactions) {
            ok = assign(metadata.skipReactions, Json::boolean(object, kSkipReactions));
        } else if (key == kWorkspaceFiles) {
            // A non-array fails here. Within an array, the first element that WorkspaceArtifact
            // rejects stops the loop and the decode.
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
            ok = assign(metadata.routingDecision, RoutingDecision::fromJson(value));
        } else if (key == kSpeakUrgency) {
            ok = assign(metadata.speakUrgency, SpeakUrgencies::fromJson(value));
        } else if (key == kIsReview) {
            ok = assign(metadata.isReview, Json::boolean(object, kIsReview));
        } else if (key == kReviewTarget) {
            ok = assign(metadata.reviewTarget, Json::string(object, kReviewTarget));
        } else if (key == kAutonomousTrigger) {
            ok = assign(metadata.autonomousTrigger, Json::string(object, kAutonomousTrigger));
        } else if (key == kDebateId) {
            ok = assign(metadata.debateId, Json::string(object, kDebateId));
        } else if (key == kDebatePosition) {
            ok = assign(metadata.debatePosition, Json::string(object, kDebatePosition));
        }
        // One bad key discards everything. The result is nothing, not metadata with that field
        // left out.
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
    // Only the exact text "{}" takes the shortcut above; "{ }" or any other spelling goes through
    // the parser.
    const auto object = Json::parseObject(text);
    // Text that does not parse to a JSON object yields nothing.
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
