#pragma once

#include "model/MessageAttachment.h"
#include "model/MessageMetadata.h"
#include "model/MessageRole.h"
#include "model/Reaction.h"

#include <QList>
#include <QString>

#include <optional>

// One entry of a session's conversation. `createdAt` is the creator's ISO-8601 UTC text
// ("2025-01-15T10:30:00Z"), so the texts sort in time order. Reactions and attachments are
// filled in when messages are loaded and are never written with the message.
struct Message
{
    QString id;
    QString sessionId;
    MessageRole role = MessageRole::User;
    std::optional<QString> agentId; // absent for the user's messages and the application's notices
    QString content;
    MessageMetadata metadata;
    QList<Reaction> reactions;
    QList<MessageAttachment> attachments;
    QString createdAt;

    bool operator==(const Message &) const = default;
};
