#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A file of a session's workspace that an agent's turn created or changed, as a chat
// message's metadata keeps it.
struct WorkspaceArtifact
{
    QString id; // upper-case UUID chosen when the artifact is made
    QString fileName;
    QString filePath;
    qint64 fileSize = 0;

    // All four members, always.
    QJsonObject toJson() const;
    // All four members are required with their types; other members are ignored.
    static std::optional<WorkspaceArtifact> fromJson(const QJsonValue &json);

    bool operator==(const WorkspaceArtifact &) const = default;
};
