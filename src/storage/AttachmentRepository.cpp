/*
 * Converts between MessageAttachment values and message_attachments rows: one tolerant row decoder
 * and one INSERT.
 */
#include "storage/AttachmentRepository.h"

MessageAttachment AttachmentRepository::fromRow(const SQLiteRow &row)
{
    MessageAttachment a;
    a.id = Row::text(row, QStringLiteral("id"));
    a.messageId = Row::text(row, QStringLiteral("message_id"));
    a.fileName = Row::text(row, QStringLiteral("file_name"));
    a.filePath = Row::optionalText(row, QStringLiteral("file_path"));
    // A missing MIME type reads as the same default constant that AttachmentManager uses for
    // unknown extensions.
    a.mimeType = Row::text(
        row, QStringLiteral("mime_type"), QString::fromLatin1(MessageAttachment::kDefaultMimeType));
    a.fileSize = Row::integer(row, QStringLiteral("file_size"), 0);
    a.createdAt = Row::text(row, QStringLiteral("created_at"));
    return a;
}

void AttachmentRepository::insert(const MessageAttachment &attachment)
{
    // The seven values are bound in the column order of the statement; an id already in the table
    // makes the insert fail and throw.
    db().execute(
        QStringLiteral("INSERT INTO message_attachments (id, message_id, file_name, file_path, mime_type, "
                       "file_size, created_at)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {SQLiteValue::text(attachment.id), SQLiteValue::text(attachment.messageId),
            SQLiteValue::text(attachment.fileName), SQLiteValue::optionalText(attachment.filePath),
            SQLiteValue::text(attachment.mimeType), SQLiteValue::integer(attachment.fileSize),
            SQLiteValue::text(attachment.createdAt)});
}
