#pragma once

#include "storage/MessageAttachment.h"
#include "storage/Repository.h"

// Writes `message_attachments` rows; reading them back is the message repository's work.
class AttachmentRepository : public Repository
{
public:
    using Repository::Repository;

    // A record without a path is bound as null and rejected by the table (executeFailed).
    void insert(const MessageAttachment &attachment) const;
};
