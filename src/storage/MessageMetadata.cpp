#include "storage/MessageMetadata.h"

#include "common/Json.h"

#include <QJsonArray>

namespace {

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
    return value.isUndefined() || value.isNull();
}

// Each reader leaves `out` absent for a missing or null key and returns false for a value of
// the wrong type.
bool readText(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject &object, QLatin1String key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readInteger(const QJsonObject &object, QLatin1String key, std::optional<qint64> &out)
{
    if (isAbsent(object.value(key)))
        return true;
    out = Json::integer(object, key);
    return out.has_value();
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
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    MessageMetadata metadata;

    if (const QJsonValue value = object.value(kRoutingDecision); !isAbsent(value)) {
        metadata.routingDecision = RoutingDecision::fromJson(value);
        if (!metadata.routingDecision)
            return std::nullopt;
    }
    if (const QJsonValue value = object.value(kSpeakUrgency); !isAbsent(value)) {
        metadata.speakUrgency = SpeakUrgencies::fromJson(value);
        if (!metadata.speakUrgency)
            return std::nullopt;
    }
    if (const QJsonValue value = object.value(kWorkspaceFiles); !isAbsent(value)) {
        if (!value.isArray())
            return std::nullopt;
        QList<WorkspaceArtifact> files;
        for (const QJsonValue &item : value.toArray()) {
            auto file = WorkspaceArtifact::fromJson(item);
            if (!file)
                return std::nullopt;
            files.append(std::move(*file));
        }
        metadata.workspaceFiles = std::move(files);
    }
    if (!readBool(object, kIsReview, metadata.isReview) || !readText(object, kReviewTarget, metadata.reviewTarget)
        || !readInteger(object, kExecutionTimeMs, metadata.executionTimeMs)
        || !readInteger(object, kTokenEstimate, metadata.tokenEstimate)
        || !readText(object, kAutonomousTrigger, metadata.autonomousTrigger)
        || !readText(object, kDebateId, metadata.debateId)
        || !readText(object, kDebatePosition, metadata.debatePosition)
        || !readBool(object, kSkipReactions, metadata.skipReactions))
        return std::nullopt;
    return metadata;
}

std::optional<MessageMetadata> MessageMetadata::fromJsonText(const QString &text)
{
    // Most stored messages carry no extras; skip the parser for them.
    if (text == QLatin1String("{}"))
        return MessageMetadata {};
    const auto object = Json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
