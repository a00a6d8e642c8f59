#pragma once

#include "runner/AgentTurnRunner.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <coroutine>
#include <vector>

class DatabaseManager;

// A scripted agent turn runner for the chat state's tests. Per agent id it stores and returns
// reply messages (one row per text, with the turn's role, the agent's id and the session), or
// throws; it records every call and, while held, keeps every turn suspended until release().
class ScriptedTurnRunner final : public AgentTurnRunner
{
public:
    struct Call
    {
        Agent agent;
        QString sessionId;
        QString prompt;
        std::optional<QString> triggerMessageId;
    };

    explicit ScriptedTurnRunner(DatabaseManager &storage);
    ~ScriptedTurnRunner() override;

    // Texts the agent replies with; no entry replies nothing.
    QHash<QString, QStringList> replies;
    // Agents whose turn throws.
    QStringList failing;

    void setHeld(bool held) { m_held = held; }
    // Resumes the held turns (posted to the event loop).
    void release();

    const QList<Call> &calls() const { return m_calls; }
    QStringList notesFileSessions() const { return m_notes; }

    QCoro::Task<QList<Message>> executeAgent(Agent agent, QString sessionId, QString prompt, MessageRole role,
        std::optional<QString> speakerName, std::optional<QString> triggerMessageId, QStringList attachments,
        std::optional<std::chrono::milliseconds> mutexTimeout) override;
    QCoro::Task<> ensureNotesFile(QString sessionId) override;
    AgentStatus status(const QString &agentId) const override;

private:
    struct Gate
    {
        ScriptedTurnRunner *owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner->m_waiting.push_back(handle); }
        void await_resume() const noexcept { }
    };

    DatabaseManager &m_storage;
    bool m_held = false;
    std::vector<std::coroutine_handle<>> m_waiting;
    QList<Call> m_calls;
    QStringList m_notes;
};
