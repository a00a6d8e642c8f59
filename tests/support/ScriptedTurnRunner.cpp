/*
 * executeAgent records each call and parks on a Gate while held. After that it either throws for
 * failing agents or inserts one message row per scripted reply text into storage and returns them.
 * release() clears the hold and resumes every parked turn from the event loop.
 */
#include "support/ScriptedTurnRunner.h"

#include "common/Error.h"
#include "common/Id.h"
#include "common/TimeFormat.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

namespace {

class ScriptedTurnError : public Error
{
public:
    QString description() const override { return QStringLiteral("scripted failure"); }
};

} // namespace

ScriptedTurnRunner::ScriptedTurnRunner(DatabaseManager &storage)
    : m_storage(storage)
{
}

ScriptedTurnRunner::~ScriptedTurnRunner() = default;

void ScriptedTurnRunner::release()
{
    m_held = false;
    // The list is swapped out first and each resume is queued, so every parked turn continues from
    // the event loop after release() returns, in the order it was parked.
    for (const std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<QList<Message>> ScriptedTurnRunner::executeAgent(Agent agent, QString sessionId, QString prompt,
    MessageRole role, std::optional<QString>, std::optional<QString> triggerMessageId, QStringList,
    std::optional<std::chrono::milliseconds>)
{
    m_calls.append({agent, sessionId, prompt, triggerMessageId});
    if (m_held) {
        Gate gate {this};
        co_await gate;
    }
    // Failure is checked after the hold, so a held failing turn throws only once released.
    if (failing.contains(agent.id))
        throw ScriptedTurnError();
    QList<Message> produced;
    for (const QString &text : replies.value(agent.id)) {
        Message message;
        message.id = newId();
        message.sessionId = sessionId;
        message.role = role;
        message.agentId = agent.id;
        message.content = text;
        message.createdAt = TimeFormat::nowIso();
        m_storage.messages().insert(message);
        produced.append(message);
    }
    co_return produced;
}

QCoro::Task<> ScriptedTurnRunner::ensureNotesFile(QString sessionId)
{
    m_notes.append(sessionId);
    co_return;
}

AgentStatus ScriptedTurnRunner::status(const QString &) const
{
    return AgentStatus::idle;
}
