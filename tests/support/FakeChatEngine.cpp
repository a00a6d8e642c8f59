#include "support/FakeChatEngine.h"

#include "common/Id.h"
#include "common/TimeFormat.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QThread>
#include <QtConcurrent>

FakeChatEngine::FakeChatEngine(const DatabaseManager &storage)
    : m_storage(storage)
{
    m_pool.setMaxThreadCount(8);
}

FakeChatEngine::~FakeChatEngine()
{
    m_holds.release(1000);
    m_pool.waitForDone();
}

void FakeChatEngine::scriptUserMessage(QList<Step> steps)
{
    QMutexLocker locker(&m_lock);
    m_scripts.append(steps);
}

void FakeChatEngine::release()
{
    m_holds.release();
}

void FakeChatEngine::waitForIdle()
{
    m_pool.waitForDone();
}

QList<FakeChatEngine::UserMessageCall> FakeChatEngine::userMessageCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_userMessageCalls;
}

QList<FakeChatEngine::ExecuteAgentsCall> FakeChatEngine::executeAgentsCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_executeAgentsCalls;
}

QList<QString> FakeChatEngine::reactionCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_reactionCalls;
}

QList<QString> FakeChatEngine::intentCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_intentCalls;
}

QList<std::optional<QString>> FakeChatEngine::stopCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_stopCalls;
}

void FakeChatEngine::replay(const QList<Step> &steps, const Message &user, const ChatCallbacks &callbacks)
{
    for (const Step &step : steps) {
        if (step.delay.count() > 0)
            QThread::msleep(step.delay.count());
        switch (step.kind) {
        case Step::Kind::ReportUser:
            callbacks.onMessage(user);
            break;
        case Step::Kind::Report:
            if (step.store)
                m_storage.messages().insert(step.message);
            callbacks.onMessage(step.message);
            break;
        case Step::Kind::ThinkingStarted:
            callbacks.onThinkingStarted(step.agentId);
            break;
        case Step::Kind::ThinkingEnded:
            callbacks.onThinkingEnded(step.agentId);
            break;
        case Step::Kind::ReactionsChanged:
            callbacks.onReactionsChanged();
            break;
        case Step::Kind::Hold:
            m_holds.acquire();
            break;
        case Step::Kind::Return:
            break;
        }
    }
}

QCoro::Task<> FakeChatEngine::processUserMessage(
    QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks)
{
    Message user;
    user.id = newId();
    user.sessionId = sessionId;
    user.role = MessageRole::User;
    user.content = content;
    user.createdAt = TimeFormat::nowIso();
    m_storage.messages().insert(user);

    QList<Step> script;
    {
        QMutexLocker locker(&m_lock);
        m_userMessageCalls.append({sessionId, content, attachmentPaths, user.id});
        script = m_scripts.isEmpty() ? QList<Step> {Step::reportUser()} : m_scripts.takeFirst();
    }
    qsizetype split = script.size();
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i).kind == Step::Kind::Return) {
            split = i;
            break;
        }
    }
    const QList<Step> foreground = script.mid(0, split);
    const QList<Step> background = script.mid(split);
    QFuture<void> turn = QtConcurrent::run(
        &m_pool, [this, foreground, user, callbacks] { replay(foreground, user, callbacks); });
    co_await turn;
    if (!background.isEmpty()) {
        QFuture<void> later = QtConcurrent::run(
            &m_pool, [this, background, user, callbacks] { replay(background, user, callbacks); });
        Q_UNUSED(later);
    }
}

QCoro::Task<QList<Message>> FakeChatEngine::executeAgents(QString sessionId, QList<Agent> agents,
    QString prompt, std::optional<QString> triggerMessageId, QStringList, std::optional<QString>,
    ChatCallbacks callbacks)
{
    {
        QMutexLocker locker(&m_lock);
        m_executeAgentsCalls.append({sessionId, agents, prompt, triggerMessageId});
    }
    const DatabaseManager *storage = &m_storage;
    QFuture<QList<Message>> run = QtConcurrent::run(&m_pool, [storage, sessionId, agents, callbacks] {
        QList<Message> produced;
        for (const Agent &agent : agents) {
            if (agent.isMuted || agent.isOnVacation)
                continue;
            callbacks.onThinkingStarted(agent.id);
            Message reply;
            reply.id = newId();
            reply.sessionId = sessionId;
            reply.role = MessageRole::Agent;
            reply.agentId = agent.id;
            reply.content = agent.name + QStringLiteral(": comment");
            reply.createdAt = TimeFormat::nowIso();
            storage->messages().insert(reply);
            callbacks.onMessage(reply);
            callbacks.onThinkingEnded(agent.id);
            produced.append(reply);
        }
        return produced;
    });
    const QList<Message> produced = co_await run;
    co_return produced;
}

QCoro::Task<QHash<QString, AutonomousIntent>> FakeChatEngine::processReactions(
    QString, Message message, std::function<void()> onReactionsChanged)
{
    {
        QMutexLocker locker(&m_lock);
        m_reactionCalls.append(message.id);
    }
    if (onReactionsChanged)
        onReactionsChanged();
    co_return reactionIntents;
}

QCoro::Task<> FakeChatEngine::processIntents(QString, Message trigger, QHash<QString, AutonomousIntent>,
    std::optional<Agent>, std::function<void(const Message &message)> onMessage, int)
{
    {
        QMutexLocker locker(&m_lock);
        m_intentCalls.append(trigger.id);
    }
    const QList<Message> messages = autonomousMessages;
    const DatabaseManager *storage = &m_storage;
    QFuture<void> speak = QtConcurrent::run(&m_pool, [storage, messages, onMessage] {
        for (const Message &message : messages) {
            storage->messages().insert(message);
            onMessage(message);
        }
    });
    co_await speak;
}

void FakeChatEngine::stopRuns(const std::optional<QString> &prefix)
{
    QMutexLocker locker(&m_lock);
    m_stopCalls.append(prefix);
}
