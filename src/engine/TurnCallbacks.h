#pragma once

#include "model/Message.h"

#include <QString>

#include <QtGlobal>

#include <functional>
#include <optional>

// What a caller of the engine hears about one user message and everything that follows it.
// Called on the GUI thread, synchronously, from inside the engine, never from another thread;
// an empty function is not called. Copied into every background task, so calls may come after
// the call that handed them out returned: the caller guards what its functions touch.
struct TurnCallbacks
{
    std::function<void(const Message &message)> onMessage;
    // "Thinking" is a set of agent ids: a start may repeat for one id, one end clears it.
    std::function<void(const QString &agentId)> onThinkingStarted;
    std::function<void(const QString &agentId)> onThinkingEnded;
    std::function<void()> onReactionsChanged;
    // Where the turn began among the user's stops (EngineGuard::mark): the engine sets it when
    // the turn starts and ends every part of the turn that a later stop of its session reaches.
    std::optional<quint64> stopMark;

    void message(const Message &m) const
    {
        if (onMessage)
            onMessage(m);
    }
    void thinkingStarted(const QString &agentId) const
    {
        if (onThinkingStarted)
            onThinkingStarted(agentId);
    }
    void thinkingEnded(const QString &agentId) const
    {
        if (onThinkingEnded)
            onThinkingEnded(agentId);
    }
    void reactionsChanged() const
    {
        if (onReactionsChanged)
            onReactionsChanged();
    }
};
