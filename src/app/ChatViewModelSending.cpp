// Sending a message and the session actions of the chat view model.
#include "app/AnalyticsManager.h"
#include "app/ChatCallbacks.h"
#include "app/ChatEngine.h"
#include "app/ChatMessageListModel.h"
#include "app/ChatPostBox.h"
#include "app/ChatPrompts.h"
#include "app/ChatViewModel.h"
#include "app/MessageVisibility.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "runner/AgentTurnRunner.h"
#include "storage/AttachmentManager.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QMutex>
#include <QtConcurrent>

namespace {

// The attachments stored for one send. The engine reports the user's message from any thread,
// possibly twice; the first report takes the list, so the rows are written exactly once.
struct AttachmentBox
{
    QMutex lock;
    QList<MessageAttachment> saved;
};

QString describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromLocal8Bit(error.what());
}

struct ReloadResult
{
    QList<Message> visible;
    std::optional<QString> error;
};

} // namespace

QCoro::Task<> ChatViewModel::sendMessage(QString text, Session session, QList<PendingAttachment> attachments)
{
    if (Text::trimmed(text).isEmpty() && attachments.isEmpty())
        co_return;
    QPointer<ChatViewModel> self(this);
    const QString sessionId = session.id;
    const DatabaseManager *storage = m_services.storage;
    ChatEngine *engine = m_services.engine;
    AttachmentManager *attachmentStore = m_services.attachments;

    setIsLoading(true);
    setError(std::nullopt);
    if (m_services.analytics)
        m_services.analytics->track(AnalyticsManager::Event::MessageSent);
    const qsizetype countBefore = m_messages.size();
    qCDebug(lcChatVM, "sendMessage START: %lld messages in view", qlonglong(countBefore));

    QStringList storedPaths;
    auto box = std::make_shared<AttachmentBox>();
    for (const PendingAttachment &attachment : attachments) {
        if (!attachment.filePath && !attachment.imageData)
            continue;
        try {
            AttachmentManager::SavedFile saved;
            if (attachment.filePath) {
                QCoro::Task<AttachmentManager::SavedFile> save
                    = attachmentStore->saveFileAsync(*attachment.filePath);
                saved = co_await save;
            } else {
                QCoro::Task<AttachmentManager::SavedFile> save
                    = attachmentStore->saveDataAsync(*attachment.imageData, attachment.fileName);
                saved = co_await save;
            }
            storedPaths.append(saved.path);
            MessageAttachment record;
            record.id = newId();
            record.fileName = attachment.fileName;
            record.filePath = saved.path;
            record.mimeType = saved.mimeType;
            record.fileSize = saved.size;
            record.createdAt = TimeFormat::nowIso();
            box->saved.append(record);
        } catch (const std::exception &error) {
            qCCritical(lcChatVM, "Failed to save attachment: %s", qUtf8Printable(describe(error)));
        }
    }
    // Once the files are stored the message goes out even when the chat screen has closed.
    const quint64 epoch = self ? m_loadEpoch : 0;

    ChatCallbacks callbacks;
    callbacks.onMessage = [self, epoch, box, storage](const Message &reported) {
        Message message = reported;
        if (message.role == MessageRole::User) {
            QList<MessageAttachment> saved;
            {
                QMutexLocker locker(&box->lock);
                saved = std::exchange(box->saved, {});
            }
            if (!saved.isEmpty()) {
                QList<MessageAttachment> linked;
                for (MessageAttachment attachment : saved) {
                    attachment.id = newId();
                    attachment.messageId = message.id;
                    attachment.createdAt = TimeFormat::nowIso();
                    try {
                        storage->attachments().insert(attachment);
                    } catch (const Error &) {
                        // The message still lists the stored file.
                    }
                    linked.append(attachment);
                }
                message.attachments = linked;
            }
        }
        ChatPostBox::post([self, epoch, message] {
            if (self && self->m_loadEpoch == epoch)
                self->acceptSentMessage(message);
        });
    };
    callbacks.onThinkingStarted = [self, epoch](const QString &agentId) {
        ChatPostBox::post([self, epoch, agentId] {
            if (self && self->m_loadEpoch == epoch)
                self->markThinking(agentId, true);
        });
    };
    callbacks.onThinkingEnded = [self](const QString &agentId) {
        ChatPostBox::post([self, agentId] {
            if (self)
                self->markThinking(agentId, false);
        });
    };
    callbacks.onReactionsChanged = [self] {
        ChatPostBox::post([self] {
            if (self && self->m_sessionId)
                self->reloadReactions();
        });
    };

    co_await engine->processUserMessage(sessionId, text, storedPaths, callbacks);
    if (!self)
        co_return;
    qCDebug(lcChatVM, "processUserMessage done: %lld messages (was %lld), queued=%lld",
        qlonglong(m_messages.size()), qlonglong(countBefore), qlonglong(m_displayQueue.size()));

    if (Text::trimSpacesAndTabs(text).startsWith(QLatin1String("/clear"))) {
        stopDrain();
        setDisplayQueue({});
        m_messageIds.clear();
        resetMessages({});
        ++m_loadEpoch;
        Q_EMIT loadEpochChanged();
    }

    while (self && m_drainTask) {
        DrainWait wait = drainEnded();
        co_await wait;
    }
    if (!self)
        co_return;

    if (m_sessionId == sessionId) {
        setThinkingAgentIds({});
        QFuture<ReloadResult> read = QtConcurrent::run([storage, sessionId] {
            ReloadResult result;
            try {
                for (const Message &message : storage->messages().fetchMessages(sessionId)) {
                    if (!MessageVisibility::isHidden(message))
                        result.visible.append(message);
                }
            } catch (const Error &error) {
                result.error = error.description();
            }
            return result;
        });
        const ReloadResult reloaded = co_await read;
        if (!self)
            co_return;
        if (m_sessionId == sessionId) {
            if (reloaded.error) {
                qCCritical(lcChatVM, "Safety net reload failed: %s", qUtf8Printable(*reloaded.error));
            } else {
                QList<Message> direct;
                for (const Message &message : reloaded.visible) {
                    if (m_messageIds.contains(message.id))
                        continue;
                    if (message.role == MessageRole::User || message.role == MessageRole::System) {
                        m_messageIds.insert(message.id);
                        direct.append(message);
                    } else {
                        appendMessages(std::exchange(direct, {}));
                        enqueue(message);
                    }
                }
                appendMessages(direct);
                runReadMarker(sessionId);
            }
            while (self && m_drainTask) {
                DrainWait wait = drainEnded();
                co_await wait;
            }
            if (!self)
                co_return;
            if (m_sessionId == sessionId) {
                ++m_scrollTrigger;
                Q_EMIT scrollTriggerChanged();
            }
        }
    }
    qCDebug(lcChatVM, "sendMessage END: %lld messages in view", qlonglong(m_messages.size()));
    if (m_sessionId == sessionId)
        setIsLoading(false);
}

void ChatViewModel::acceptSentMessage(const Message &message)
{
    if (MessageVisibility::isHidden(message) || m_messageIds.contains(message.id))
        return;
    if (message.role == MessageRole::User || message.role == MessageRole::System) {
        m_messageIds.insert(message.id);
        appendMessage(message);
    } else {
        enqueue(message);
    }
    runReadMarker(message.sessionId);
    qCDebug(lcChatVM, "onMessage: %s %lld chars, total=%lld queued=%lld",
        qUtf8Printable(message.role.rawValue()), qlonglong(Text::graphemeCount(message.content)),
        qlonglong(m_messages.size()), qlonglong(m_displayQueue.size()));
}

// ---------------------------------------------------------------- stopping

void ChatViewModel::stopAllAgents()
{
    m_services.engine->stopRuns(std::nullopt);
    flushDisplayQueue();
    m_thinkingAgentIds.clear();
    Q_EMIT thinkingAgentIdsChanged();
    setIsLoading(false);
}

void ChatViewModel::stopSessionAgents()
{
    if (!m_sessionId)
        return;
    m_services.engine->stopRuns(*m_sessionId + QLatin1Char('-'));
    flushDisplayQueue();
    m_thinkingAgentIds.clear();
    Q_EMIT thinkingAgentIdsChanged();
    setIsLoading(false);
}

// ---------------------------------------------------------------- membership

void ChatViewModel::setAgentMuted(const QString &sessionId, const QString &agentId, bool muted)
{
    try {
        m_services.storage->sessions().setMuted(sessionId, agentId, muted);
    } catch (const Error &) {
    }
    detach(m_services.runner->ensureNotesFile(sessionId), lcChatVM(),
        QStringLiteral("Preparing the notes file"));
}

void ChatViewModel::setFacilitator(const QString &sessionId, const std::optional<QString> &agentId)
{
    try {
        m_services.storage->sessions().setFacilitator(sessionId, agentId);
    } catch (const Error &) {
    }
    detach(m_services.runner->ensureNotesFile(sessionId), lcChatVM(),
        QStringLiteral("Preparing the notes file"));
}

ChatCallbacks ChatViewModel::commentCallbacks(const QString &sessionId)
{
    QPointer<ChatViewModel> self(this);
    ChatCallbacks callbacks;
    callbacks.onMessage = [self, sessionId](const Message &message) {
        ChatPostBox::post([self, sessionId, message] {
            if (self)
                self->acceptCommentMessage(sessionId, message);
        });
    };
    callbacks.onThinkingStarted = [self, sessionId](const QString &agentId) {
        ChatPostBox::post([self, sessionId, agentId] {
            if (self && self->m_sessionId == sessionId)
                self->markThinking(agentId, true);
        });
    };
    callbacks.onThinkingEnded = [self, sessionId](const QString &agentId) {
        ChatPostBox::post([self, sessionId, agentId] {
            if (self && self->m_sessionId == sessionId)
                self->markThinking(agentId, false);
        });
    };
    return callbacks;
}

void ChatViewModel::acceptCommentMessage(const QString &sessionId, const Message &message)
{
    if (m_sessionId != sessionId || MessageVisibility::isHidden(message) || m_messageIds.contains(message.id))
        return;
    m_messageIds.insert(message.id);
    appendMessage(message);
}

namespace {

Message membershipMessage(const QString &sessionId, const QString &agentName, bool joined)
{
    Message message;
    message.id = newId();
    message.sessionId = sessionId;
    message.role = MessageRole::System;
    message.content = ChatPrompts::membershipNotice(agentName, joined);
    message.createdAt = TimeFormat::nowIso();
    return message;
}

} // namespace

QCoro::Task<> ChatViewModel::addAgent(Agent agent)
{
    if (!m_sessionId)
        co_return;
    const QString sessionId = *m_sessionId;
    const DatabaseManager *storage = m_services.storage;
    try {
        storage->sessions().addAgent(sessionId, agent.id);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to add agent to session: %s", qUtf8Printable(error.description()));
        co_return;
    }
    const Message notice = membershipMessage(sessionId, agent.name, true);
    try {
        storage->messages().insert(notice);
    } catch (const Error &) {
        // Shown all the same.
    }
    m_messageIds.insert(notice.id);
    appendMessage(notice);
    const ChatCallbacks callbacks = commentCallbacks(sessionId);
    ChatEngine *engine = m_services.engine;

    co_await m_services.runner->ensureNotesFile(sessionId);
    std::optional<Session> session;
    try {
        session = storage->sessions().getSession(sessionId);
    } catch (const Error &) {
    }
    if (!session)
        co_return;
    co_await engine->executeAgents(sessionId, session->agents,
        ChatPrompts::membershipComment(agent.name, true), notice.id, QStringList(), std::nullopt, callbacks);
}

QCoro::Task<> ChatViewModel::removeAgent(Agent agent, Session session)
{
    if (!m_sessionId)
        co_return;
    const QString sessionId = *m_sessionId;
    const DatabaseManager *storage = m_services.storage;
    AgentTurnRunner *runner = m_services.runner;
    ChatEngine *engine = m_services.engine;
    const Message notice = membershipMessage(sessionId, agent.name, false);
    try {
        storage->messages().insert(notice);
    } catch (const Error &) {
    }
    m_messageIds.insert(notice.id);
    appendMessage(notice);

    QList<Agent> remaining;
    for (const Agent &member : session.agents) {
        if (member.id != agent.id)
            remaining.append(member);
    }
    if (!remaining.isEmpty()) {
        co_await engine->executeAgents(sessionId, remaining,
            ChatPrompts::membershipComment(agent.name, false), notice.id, QStringList(), std::nullopt,
            commentCallbacks(sessionId));
    }
    try {
        storage->sessions().removeAgent(sessionId, agent.id);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to remove agent from session: %s", qUtf8Printable(error.description()));
    }
    co_await runner->ensureNotesFile(sessionId);
}

// ---------------------------------------------------------------- messages and reactions

void ChatViewModel::deleteMessage(const QString &messageId)
{
    try {
        m_services.storage->db().execute(
            QStringLiteral("DELETE FROM messages WHERE id = ?"), {SQLiteValue::text(messageId)});
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to delete message: %s", qUtf8Printable(error.description()));
        return;
    }
    bool removed = false;
    for (int row = int(m_messages.size()) - 1; row >= 0; --row) {
        if (m_messages.at(row).id != messageId)
            continue;
        m_model->beginRemoveRows({}, row, row);
        m_messages.removeAt(row);
        m_model->endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT messagesChanged();
}

void ChatViewModel::toggleReaction(const QString &messageId, const QString &emoji)
{
    try {
        m_services.storage->reactions().toggleUserReaction(messageId, emoji);
        for (int row = 0; row < m_messages.size(); ++row) {
            if (m_messages.at(row).id != messageId)
                continue;
            m_messages[row].reactions = m_services.storage->reactions().fetchReactions(messageId);
            const QModelIndex index = m_model->index(row);
            Q_EMIT m_model->dataChanged(index, index);
            Q_EMIT messagesChanged();
            return;
        }
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to toggle reaction: %s", qUtf8Printable(error.description()));
    }
}

void ChatViewModel::reloadReactions()
{
    int updated = 0;
    const int start = std::max(int(m_messages.size()), 20) - 20;
    for (int row = start; row < m_messages.size(); ++row) {
        QList<Reaction> reactions;
        try {
            reactions = m_services.storage->reactions().fetchReactions(m_messages.at(row).id);
        } catch (const Error &) {
            continue;
        }
        if (reactions == m_messages.at(row).reactions)
            continue;
        m_messages[row].reactions = reactions;
        const QModelIndex index = m_model->index(row);
        Q_EMIT m_model->dataChanged(index, index);
        Q_EMIT messagesChanged();
        ++updated;
    }
    if (updated > 0)
        qCDebug(lcChatVM, "reloadReactions: updated %d messages", updated);
}

QString ChatViewModel::agentName(const std::optional<QString> &agentId, const std::optional<Session> &session)
{
    if (agentId && session) {
        for (const Agent &agent : session->agents) {
            if (agent.id == *agentId)
                return agent.name;
        }
    }
    return QStringLiteral("Unknown");
}

void ChatViewModel::markThinking(const QString &agentId, bool thinking)
{
    QSet<QString> ids = m_thinkingAgentIds;
    if (thinking)
        ids.insert(agentId);
    else
        ids.remove(agentId);
    setThinkingAgentIds(ids);
}
