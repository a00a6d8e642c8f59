#pragma once

#include "model/MessageAttachment.h"
#include "storage/Repository.h"

// Writes `message_attachments` rows; reading them back is the message repository's work.
class AttachmentRepository : public Repository
{
public:
    // Decodes a `message_attachments` row. Never fails: missing or mistyped columns read as
    // empty text, no path, the default MIME type and size 0.
    static MessageAttachment fromRow(const SQLiteRow &row);

    using Repository::Repository;

    // A record without a path is bound as null and rejected by the table (executeFailed).
    void insert(const MessageAttachment &attachment);
};
