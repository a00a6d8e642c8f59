#include "storage/AttachmentRepository.h"

void AttachmentRepository::insert(const MessageAttachment &attachment) const
{
    db().execute(
        QStringLiteral("INSERT INTO message_attachments (id, message_id, file_name, file_path, mime_type, "
                       "file_size, created_at)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {SQLiteValue::text(attachment.id), SQLiteValue::text(attachment.messageId),
            SQLiteValue::text(attachment.fileName), SQLiteValue::optionalText(attachment.filePath),
            SQLiteValue::text(attachment.mimeType), SQLiteValue::integer(attachment.fileSize),
            SQLiteValue::text(attachment.createdAt)});
}
