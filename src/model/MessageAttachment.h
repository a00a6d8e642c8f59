#pragma once

#include <QString>

#include <optional>

// One stored attachment of a message: a row of `message_attachments`.
struct MessageAttachment
{
    static constexpr char kDefaultMimeType[] = "application/octet-stream";

    QString id;
    QString messageId;
    QString fileName; // the name shown to the user
    std::optional<QString> filePath; // absolute path of the stored copy
    QString mimeType = QString::fromLatin1(kDefaultMimeType);
    qint64 fileSize = 0;
    QString createdAt;

    bool operator==(const MessageAttachment &) const = default;
};
