#pragma once

#include "app/ChatCallbacks.h"
#include "model/Agent.h"
#include "model/AutonomousIntent.h"
#include "model/Message.h"
#include "model/UserTurnOutcome.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The conversation engine as the chat state sees it. The application maps it onto the
// orchestrator, the reaction engine, the autonomous speaker and the process manager; tests use a
// scripted engine. None of the tasks throws: the engine logs its own failures.
class ChatEngine
{
public:
    virtual ~ChatEngine() = default;

    // Saves the user's message (reported first through onMessage), routes it and runs the chosen
    // agents. Returns when the routed turn is done, saying why the user would otherwise see
    // nothing (the message not stored, a failed routing followed by silence); background work
    // it started keeps calling the callbacks afterwards.
    virtual QCoro::Task<UserTurnOutcome> processUserMessage(
        QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks)
        = 0;

    // Runs `agents` one after another on `prompt` (muted and on-vacation ones skipped), framing
    // each turn with the thinking callbacks; returns the messages produced. onReactionsChanged
    // is not used.
    virtual QCoro::Task<QList<Message>> executeAgents(QString sessionId, QList<Agent> agents, QString prompt,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        ChatCallbacks callbacks)
        = 0;

    // Lets the eligible members react to `message`; returns their intents by agent id.
    // `onReactionsChanged` (may be empty) follows each stored reaction.
    virtual QCoro::Task<QHash<QString, AutonomousIntent>> processReactions(
        QString sessionId, Message message, std::function<void()> onReactionsChanged)
        = 0;

    // Lets the approved volunteers speak after `trigger`; each message goes through `onMessage`.
    virtual QCoro::Task<> processIntents(QString sessionId, Message trigger,
        QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
        std::function<void(const Message &message)> onMessage, int depth)
        = 0;

    // Stops what runs for the session (for every session when absent): its tool processes and
    // model-API requests, and the engine's work for it, which starts nothing more (no next
    // agent, follow-up, reaction or volunteer). Returns without waiting for the processes to
    // exit.
    virtual void stopRuns(const std::optional<QString> &sessionId) = 0;
};
