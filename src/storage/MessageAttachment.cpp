/*
 * Builds a MessageAttachment from a stored row through the Row helpers. Absent mime_type and
 * file_size take kDefaultMimeType and 0, and file_path stays an optional that may be empty.
 */
#include "storage/MessageAttachment.h"

MessageAttachment MessageAttachment::fromRow(const SQLiteRow &row)
{
    MessageAttachment a;
    a.id = Row::text(row, QStringLiteral("id"));
    a.messageId = Row::text(row, QStringLiteral("message_id"));
    a.fileName = Row::text(row, QStringLiteral("file_name"));
    a.filePath = Row::optionalText(row, QStringLiteral("file_path"));
    a.mimeType = Row::text(row, QStringLiteral("mime_type"), QString::fromLatin1(kDefaultMimeType));
    a.fileSize = Row::integer(row, QStringLiteral("file_size"), 0);
    a.createdAt = Row::text(row, QStringLiteral("created_at"));
    return a;
}
