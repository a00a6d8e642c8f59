#pragma once

#include "app/ChatEngine.h"

#include <QList>
#include <QString>

#include <chrono>
#include <coroutine>
#include <optional>
#include <vector>

class DatabaseManager;

// A scripted conversation engine. Each processUserMessage stores the user's message as the real
// engine does (a message that cannot be stored ends the call with the reason, nothing reported)
// and replays the next script on the GUI thread, as the real engine calls back:
// reports with delays, duplicates, holds that the test releases, and a point after which the
// call returns while the rest of the script goes on in the background, calling the callbacks
// late, after a session switch or after the view model is gone. Records every call.
class FakeChatEngine final : public ChatEngine
{
public:
    struct Step
    {
        enum class Kind {
            ReportUser, // the stored user message of this call
            Report, // `message`, stored first when `store` is set
            StoreOnly, // `message` stored and never reported (a report the callbacks missed)
            ThinkingStarted,
            ThinkingEnded,
            ReactionsChanged,
            Hold, // waits for release()
            Return, // processUserMessage returns here; later steps run in the background
        };
        Kind kind = Kind::Report;
        Message message;
        QString agentId;
        bool store = true;
        std::chrono::milliseconds delay {0};

        static Step reportUser(std::chrono::milliseconds delay = {})
        {
            return {Kind::ReportUser, {}, {}, true, delay};
        }
        static Step report(const Message &message, bool store = true, std::chrono::milliseconds delay = {})
        {
            return {Kind::Report, message, {}, store, delay};
        }
        static Step storeOnly(const Message &message) { return {Kind::StoreOnly, message, {}, true, {}}; }
        static Step thinking(const QString &agentId, bool started)
        {
            return {started ? Kind::ThinkingStarted : Kind::ThinkingEnded, {}, agentId, true, {}};
        }
        static Step reactionsChanged() { return {Kind::ReactionsChanged, {}, {}, true, {}}; }
        static Step hold() { return {Kind::Hold, {}, {}, true, {}}; }
        static Step returnHere() { return {Kind::Return, {}, {}, true, {}}; }
    };

    struct UserMessageCall
    {
        QString sessionId;
        QString content;
        QStringList attachmentPaths;
        QString userMessageId;
    };
    struct ExecuteAgentsCall
    {
        QString sessionId;
        QList<Agent> agents;
        QString prompt;
        std::optional<QString> triggerMessageId;
    };

    explicit FakeChatEngine(DatabaseManager &storage);
    ~FakeChatEngine() override;

    // The script of the next processUserMessage (an empty script reports the user message).
    void scriptUserMessage(QList<Step> steps);
    // Lets one held step go on (the next one to come when none waits now).
    void release();
    // Runs the event loop until every replay has ended (at most a few seconds).
    void waitForIdle();

    // executeAgents: every agent neither muted nor away thinks, replies "<name>: comment" (stored)
    // and stops thinking.
    // When set, each executeAgents run waits for release() before its first agent.
    bool holdComments = false;
    // processReactions returns these intents and reports a reactions change when set.
    QHash<QString, AutonomousIntent> reactionIntents;
    // processIntents reports these (stored) messages.
    QList<Message> autonomousMessages;

    // The routing failure the next processUserMessage ends with.
    std::optional<QString> nextRoutingFailure;

    // Messages reported so far by processUserMessage scripts.
    int reportsMade() const { return m_reports; }

    QList<UserMessageCall> userMessageCalls() const;
    QList<ExecuteAgentsCall> executeAgentsCalls() const;
    QList<QString> reactionCalls() const; // message ids
    QList<QString> intentCalls() const; // trigger message ids
    QList<std::optional<QString>> stopCalls() const;

    QCoro::Task<UserTurnOutcome> processUserMessage(
        QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks) override;
    QCoro::Task<QList<Message>> executeAgents(QString sessionId, QList<Agent> agents, QString prompt,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        ChatCallbacks callbacks) override;
    QCoro::Task<QHash<QString, AutonomousIntent>> processReactions(
        QString sessionId, Message message, std::function<void()> onReactionsChanged) override;
    QCoro::Task<> processIntents(QString sessionId, Message trigger, QHash<QString, AutonomousIntent> intents,
        std::optional<Agent> facilitator, std::function<void(const Message &message)> onMessage,
        int depth) override;
    void stopRuns(const std::optional<QString> &sessionId) override;

private:
    // Suspends a replay until release().
    struct Hold
    {
        FakeChatEngine *engine;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) { engine->m_held.push_back(handle); }
        void await_resume() const noexcept { }
    };

    QCoro::Task<> replay(QList<Step> steps, Message user, ChatCallbacks callbacks);
    QCoro::Task<> background(QList<Step> steps, Message user, ChatCallbacks callbacks);

    DatabaseManager &m_storage;
    QList<QList<Step>> m_scripts;
    QList<UserMessageCall> m_userMessageCalls;
    QList<ExecuteAgentsCall> m_executeAgentsCalls;
    QList<QString> m_reactionCalls;
    QList<QString> m_intentCalls;
    QList<std::optional<QString>> m_stopCalls;
    std::vector<std::coroutine_handle<>> m_held;
    int m_credits = 0; // releases that came before their hold
    int m_reports = 0;
    int m_running = 0; // replays and agent runs under way
};
