#pragma once

#include "model/ConversationStyle.h"
#include "model/Message.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class FoundationModelConnector;

// Classifies the phase of a conversation with the on-device model, from its last few messages.
class ContextManager
{
public:
    explicit ContextManager(std::shared_ptr<FoundationModelConnector> onDevice);

    // Nothing when fewer than 3 messages are given, when the model fails or is unavailable, or
    // when the answer is not one of the four style words. Never throws.
    QCoro::Task<std::optional<ConversationStyle>> detectPhase(
        ConversationStyle current, QList<Message> messages);

    // The prompt over the last 5 messages (oldest first), each cut to 100 characters.
    static QString phasePrompt(ConversationStyle current, const QList<Message> &messages);
    // The style the answer names, trimmed and lower-cased; nothing for anything else.
    static std::optional<ConversationStyle> parsePhase(const QString &answer);

private:
    std::shared_ptr<FoundationModelConnector> m_onDevice;
};
