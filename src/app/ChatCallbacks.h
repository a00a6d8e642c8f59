#pragma once

#include "model/Message.h"

#include <QString>

#include <functional>

// What the conversation engine reports while a turn runs: the same contract as the engine's
// TurnCallbacks, onto which the application maps them. Called on the GUI thread, synchronously,
// from inside the engine, possibly long after the call that handed them out returned and after
// the chat state that made them is gone; an empty function is not called. The chat state's own
// callbacks only schedule their work for a later turn of the event loop and never block.
struct ChatCallbacks
{
    std::function<void(const Message &message)> onMessage;
    std::function<void(const QString &agentId)> onThinkingStarted;
    std::function<void(const QString &agentId)> onThinkingEnded;
    std::function<void()> onReactionsChanged;
};
