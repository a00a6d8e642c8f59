#pragma once

#include "model/Message.h"

#include <QString>

#include <functional>

// What the conversation engine reports while a turn runs. The engine may call these from any
// thread, late, more than once for one message, or after the chat state that handed them out is
// gone; the chat state's own callbacks only post work to the GUI thread and never block.
struct ChatCallbacks
{
    std::function<void(const Message &message)> onMessage;
    std::function<void(const QString &agentId)> onThinkingStarted;
    std::function<void(const QString &agentId)> onThinkingEnded;
    std::function<void()> onReactionsChanged;
};
