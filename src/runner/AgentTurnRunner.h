#pragma once

#include "model/Agent.h"
#include "model/AgentStatus.h"
#include "model/Message.h"
#include "model/MessageRole.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One agent's turn as the conversation engine and the chat state see it. The production
// implementation is AgentRunner; tests substitute a scripted runner.
class AgentTurnRunner
{
public:
    virtual ~AgentTurnRunner() = default;

    // Runs the agent's turn in the session and returns the messages it stored. Throws an Error
    // (the runner's own errors, or a DatabaseError) when the turn fails; the agent is idle again
    // and its connector free on every path. `mutexTimeout` bounds the wait for the command-line
    // connector; absent means wait without limit.
    virtual QCoro::Task<QList<Message>> executeAgent(Agent agent, QString sessionId, QString prompt,
        MessageRole role, std::optional<QString> speakerName, std::optional<QString> triggerMessageId,
        QStringList attachments, std::optional<std::chrono::milliseconds> mutexTimeout)
        = 0;

    // Makes sure the session's workspace exists and holds its "NOTES.md". Never fails.
    virtual QCoro::Task<> ensureNotesFile(QString sessionId) = 0;

    // What the agent is doing now; idle for an agent the runner has not seen.
    virtual AgentStatus status(const QString &agentId) const = 0;
};
