/*
 * Writes a WorkspaceArtifact as a JSON object with four members and reads it back. Reading rejects
 * a value that is not an object or that lacks a readable member.
 */
#include "model/WorkspaceArtifact.h"

#include "common/Json.h"

QJsonObject WorkspaceArtifact::toJson() const
{
    // QJsonValue stores numbers as double, so a fileSize above 2^53 loses precision.
    return QJsonObject {
        {QLatin1String("id"), id},
        {QLatin1String("fileName"), fileName},
        {QLatin1String("filePath"), filePath},
        {QLatin1String("fileSize"), fileSize},
    };
}

std::optional<WorkspaceArtifact> WorkspaceArtifact::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = Json::string(object, QLatin1String("id"));
    const auto fileName = Json::string(object, QLatin1String("fileName"));
    const auto filePath = Json::string(object, QLatin1String("filePath"));
    const auto fileSize = Json::integer(object, QLatin1String("fileSize"));
    // A member the helpers could not read rejects the whole artifact; no default is filled in.
    if (!id || !fileName || !filePath || !fileSize)
        return std::nullopt;
    return WorkspaceArtifact {*id, *fileName, *filePath, *fileSize};
}
