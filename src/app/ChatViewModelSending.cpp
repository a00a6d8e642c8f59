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
#include "engine/Orchestrator.h"
#include "model/AdditionalDirectoryEntry.h"
#include "runner/AgentTurnRunner.h"
#include "storage/AttachmentManager.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent>

namespace {

// The member the engine asks to route `text`: the session's facilitator unless the text names
// another member that can answer, which the engine then assigns without asking.
std::optional<QString> routingFacilitator(const QString &text, const Session &session)
{
    if (!Orchestrator::answeringMentions(text, session.agents).isEmpty())
        return std::nullopt;
    if (const std::optional<Agent> facilitator = facilitatorOf(session.agents))
        return facilitator->id;
    return std::nullopt;
}

struct ReloadResult
{
    QList<Message> visible;
    MessageRepository::Mark mark;
    std::optional<QString> error;
};

} // namespace

QCoro::Task<> ChatViewModel::sendMessage(QString text, Session session, QList<PendingAttachment> attachments)
{
    // A message of only whitespace with no attachments is dropped before any state changes, so
    // isLoading and the error are left as they were.
    if (Text::trimmed(text).isEmpty() && attachments.isEmpty())
        co_return;
    // The services are copied into locals so the work can go on after the view is destroyed. The
    // QPointer then turns null, and the guards below stop touching members.
    QPointer<ChatViewModel> self(this);
    const QString sessionId = session.id;
    DatabaseManager *storage = m_services.storage;
    ChatEngine *engine = m_services.engine;
    AttachmentManager *attachmentStore = m_services.attachments;

    setIsLoading(true);
    setError(std::nullopt);
    if (m_services.analytics)
        m_services.analytics->track(AnalyticsManager::Event::MessageSent);
    // The count is used only by the debug logs, to compare the list before and after the turn.
    const qsizetype countBefore = m_messages.size();
    qCDebug(lcChatVM, "sendMessage START: %lld messages in view", qlonglong(countBefore));

    // These are the paths of the stored copies. They are handed to the engine, and reportUnseen
    // removes them again if the message itself is not stored.
    QStringList storedPaths;
    // The report of the user's message takes the list, so its rows are written once.
    auto savedAttachments = std::make_shared<QList<MessageAttachment>>();
    for (const PendingAttachment &attachment : attachments) {
        // Entries with neither a file path nor image data are skipped silently. When both are set,
        // the file path wins.
        if (!attachment.filePath && !attachment.imageData)
            continue;
        // A failed save is logged and that attachment is left out; the other attachments and the
        // message still go out.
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
            savedAttachments->append(record);
        } catch (const std::exception &error) {
            qCCritical(lcChatVM, "Failed to save attachment: %s", qUtf8Printable(Error::describe(error)));
        }
    }
    // Once the files are stored the message goes out even when the chat screen has closed.
    const quint64 epoch = self ? m_loadEpoch : 0;

    // The engine calls these on the GUI thread; each schedules its work for a later turn, where
    // the guards are evaluated.
    // While the facilitator routes, nobody is thinking yet: its row says who the chat waits on.
    const std::optional<QString> router = routingFacilitator(text, session);
    // The callbacks capture only values and the QPointer, never a bare `this`, so a report that
    // arrives after the view is gone does nothing.
    ChatCallbacks callbacks;
    // For the user's message, the stored attachments are linked to it in storage and copied onto
    // the message before it is posted to the GUI thread.
    callbacks.onMessage = [self, epoch, savedAttachments, storage, router](const Message &reported) {
        Message message = reported;
        if (message.role == MessageRole::User && !savedAttachments->isEmpty()) {
            QList<MessageAttachment> linked;
            // std::exchange empties the shared list, so a second user-role report finds it empty
            // and inserts no attachment row twice.
            for (MessageAttachment attachment : std::exchange(*savedAttachments, {})) {
                // Each link row gets a fresh id and timestamp of its own, not those of the record
                // built after saving.
                attachment.id = newId();
                attachment.messageId = message.id;
                attachment.createdAt = TimeFormat::nowIso();
                try {
                    storage->attachments().insert(attachment);
                } catch (const Error &error) {
                    // The message still lists the stored file for this view; a reload will not.
                    qCWarning(lcChatVM, "Failed to link attachment %s: %s",
                        qUtf8Printable(attachment.fileName), qUtf8Printable(error.description()));
                }
                // The attachment is appended even when the insert failed, so the message shown
                // still lists the file.
                linked.append(attachment);
            }
            message.attachments = linked;
        }
        ChatPostBox::post([self, epoch, message, router] {
            // A load or "/clear" raises m_loadEpoch, so a late report from this send is dropped
            // instead of landing in another listing. For example, with epoch 4 captured and a load
            // that moves it to 5, the post returns here.
            if (!self || self->m_loadEpoch != epoch)
                return;
            self->acceptSentMessage(message);
            self->followRouting(message, router);
        });
    };
    // Once an agent starts thinking, the routing row gives way to that agent's thinking mark.
    callbacks.onThinkingStarted = [self, epoch](const QString &agentId) {
        ChatPostBox::post([self, epoch, agentId] {
            if (!self || self->m_loadEpoch != epoch)
                return;
            self->setQueueTypingAgentId(std::nullopt);
            self->markThinking(agentId, true);
        });
    };
    // The end is not tied to the epoch. Removing an id that is not in the set leaves the set
    // unchanged, so applying it late is harmless.
    callbacks.onThinkingEnded = [self](const QString &agentId) {
        ChatPostBox::post([self, agentId] {
            if (self)
                self->markThinking(agentId, false);
        });
    };
    // Reactions are reread only while some session is open, and then for whatever list is shown.
    callbacks.onReactionsChanged = [self] {
        ChatPostBox::post([self] {
            if (self && self->m_sessionId)
                self->reloadReactions();
        });
    };

    const UserTurnOutcome outcome
        = co_await engine->processUserMessage(sessionId, text, storedPaths, callbacks);
    // After the engine's await, members are read again, so a destroyed view ends the coroutine
    // here.
    if (!self)
        co_return;
    // Routing is over by now (a load or "/clear" meanwhile has reset the row already).
    if (m_loadEpoch == epoch)
        setQueueTypingAgentId(std::nullopt);
    // This is called even when another session is shown now; reportUnseen itself decides whether
    // to set an error.
    reportUnseen(sessionId, outcome, text, attachments, storedPaths);
    qCDebug(lcChatVM, "processUserMessage done: %lld messages (was %lld), queued=%lld",
        qlonglong(m_messages.size()), qlonglong(countBefore), qlonglong(m_displayQueue.size()));

    // The command is recognised after trimming spaces and tabs, so "  /clear all" matches too. The
    // queue, id set and list are emptied, and the epoch is raised so that late callbacks of this
    // send are dropped.
    if (Text::trimSpacesAndTabs(text).startsWith(QLatin1String("/clear"))) {
        stopDrain();
        setDisplayQueue({});
        m_messageIds.clear();
        resetMessages({});
        // The list no longer holds the history: the safety net reads all of it again.
        m_coveredMark.reset();
        ++m_loadEpoch;
        Q_EMIT loadEpochChanged();
    }

    // This waits until the display queue's task ends, so the safety net compares against the list
    // after the queued replies were shown. The loop re-checks because another drain may begin
    // meanwhile.
    while (self && m_drainTask) {
        DrainWait wait = drainEnded();
        co_await wait;
    }
    if (!self)
        co_return;

    // These steps run only while the sender's session is still shown; another session's list and
    // its loading flag are not touched.
    if (m_sessionId == sessionId) {
        setThinkingAgentIds({});
        co_await safetyNetReload(sessionId);
        if (!self)
            co_return;
    }
    qCDebug(lcChatVM, "sendMessage END: %lld messages in view", qlonglong(m_messages.size()));
    if (m_sessionId == sessionId)
        setIsLoading(false);
}

// Rereads the session's stored messages on a worker thread and adds those the list lacks, so
// nothing the callbacks missed stays unseen. On success it also records how far the list is now
// known to be complete.
QCoro::Task<> ChatViewModel::safetyNetReload(QString sessionId)
{
    QPointer<ChatViewModel> self(this);
    DatabaseManager *storage = m_services.storage;
    // Only what was stored after the list was last known complete can be missing; without such
    // a mark (a load still reading, "/clear", a failed read) the whole session is read.
    const std::optional<MessageRepository::Mark> since = m_loadPending ? std::nullopt : m_coveredMark;
    // The epoch is taken before the read so that a load or "/clear" during the read can be noticed
    // afterwards.
    const quint64 epoch = m_loadEpoch;
    // Only the storage pointer, the id and the mark go to the worker. An Error thrown there comes
    // back as text in the result, not as an exception.
    QFuture<ReloadResult> read = QtConcurrent::run([storage, sessionId, since] {
        ReloadResult result;
        try {
            // With a mark, only the rows after it are fetched. Both calls return the new mark
            // along with the messages.
            MessageRepository::MarkedMessages stored = since
                ? storage->messages().fetchMessagesSince(sessionId, *since)
                : storage->messages().fetchMessagesMarked(sessionId);
            result.mark = stored.mark;
            for (Message &message : stored.messages) {
                // Hidden messages are filtered on the worker, so the GUI thread only handles
                // messages that may be shown.
                if (!MessageVisibility::isHidden(message))
                    result.visible.append(std::move(message));
            }
        } catch (const Error &error) {
            result.error = error.description();
        }
        return result;
    });
    const ReloadResult reloaded = co_await read;
    // A session switch during the read makes the result belong to another list, so it is
    // discarded.
    if (!self || m_sessionId != sessionId)
        co_return;
    // On failure nothing is added and the mark stays as it was; the drain wait and the scroll
    // below still run.
    if (reloaded.error) {
        qCCritical(lcChatVM, "Safety net reload failed: %s", qUtf8Printable(*reloaded.error));
    } else {
        QList<Message> direct;
        // Ids already in m_messageIds are skipped, so rows the callbacks already showed are not
        // repeated.
        for (const Message &message : reloaded.visible) {
            if (m_messageIds.contains(message.id))
                continue;
            // User and system messages are collected into a batch that is appended directly. Each
            // agent message first flushes the batch, so the rows before it are listed before it
            // enters the display queue. For example, with U, A, S, U is appended, A is enqueued,
            // and S is appended at the end.
            if (message.role == MessageRole::User || message.role == MessageRole::System) {
                m_messageIds.insert(message.id);
                direct.append(message);
            } else {
                appendMessages(std::exchange(direct, {}));
                enqueue(message);
            }
        }
        appendMessages(direct);
        // A load or "/clear" meanwhile made its own claim (or none) about the list.
        if (m_loadEpoch == epoch && !m_loadPending)
            m_coveredMark = reloaded.mark;
        // The read marker runs only after a successful read.
        runReadMarker(sessionId);
    }
    // The scroll waits for the drain, so it fires with the list in its final state.
    while (self && m_drainTask) {
        DrainWait wait = drainEnded();
        co_await wait;
    }
    if (self && m_sessionId == sessionId) {
        // The counter is raised even when nothing was added; listeners react to the change of
        // value, not to its size.
        ++m_scrollTrigger;
        Q_EMIT scrollTriggerChanged();
    }
}

// Reports what the user would otherwise not notice: a message that was not stored, or a turn whose
// routing failed.
void ChatViewModel::reportUnseen(const QString &sessionId, const UserTurnOutcome &outcome,
    const QString &text, const QList<PendingAttachment> &attachments, const QStringList &storedPaths)
{
    // Errors are set only on the screen of the session that was sent to, while the draft and the
    // attachments are handed back either way.
    const bool shown = m_sessionId == sessionId;
    if (outcome.notStored) {
        qCCritical(lcChatVM, "The message was not stored: %s", qUtf8Printable(*outcome.notStored));
        // The copies stored for the message belong to nothing now; the originals go back.
        for (const QString &path : storedPaths) {
            // A copy that cannot be removed is only logged, and the remaining paths are still
            // tried.
            if (!QFile::remove(path))
                qCWarning(lcChatVM, "Could not remove the unused attachment copy %s", qUtf8Printable(path));
        }
        if (!attachments.isEmpty())
            setPendingAttachments(attachments + m_pendingAttachments);
        // The text travels with its session id, so whoever receives it can put it back into that
        // session's draft.
        Q_EMIT draftReturned(sessionId, text);
        if (shown)
            setError(tr("メッセージを保存できませんでした: %1").arg(*outcome.notStored));
        // A message that was not stored is never also reported as a routing failure.
        return;
    }
    // A routing failure does not replace an error already shown.
    if (outcome.routingFailure && shown && !m_error)
        setError(tr("振り分けに失敗し、誰も応答しませんでした: %1").arg(*outcome.routingFailure));
}

// This is the GUI-thread step of the send callback.
void ChatViewModel::acceptSentMessage(const Message &message)
{
    // Hidden messages and ids already listed are ignored, so a message reported twice, or already
    // added by the safety net, shows once.
    if (MessageVisibility::isHidden(message) || m_messageIds.contains(message.id))
        return;
    // User and system messages appear at once, while agent messages go through the display queue
    // and are shown when it drains.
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

void ChatViewModel::followRouting(const Message &reported, const std::optional<QString> &router)
{
    // The user's message starts the routing; the facilitator's note to the assignees or any
    // other message of the turn ends it.
    if (reported.role == MessageRole::User) {
        // The routing row appears only while no agent is thinking, so it never covers an agent
        // that has already started.
        if (router && m_thinkingAgentIds.isEmpty())
            setQueueTypingAgentId(router);
    } else {
        // Any message other than the user's clears the row, including a reply from a mentioned
        // member.
        setQueueTypingAgentId(std::nullopt);
    }
}

// ---------------------------------------------------------------- stopping

void ChatViewModel::stopAllAgents()
{
    // nullopt stops the runs of every session; unlike stopSessionAgents, this needs no open
    // session.
    m_services.engine->stopRuns(std::nullopt);
    flushDisplayQueue();
    // The set is cleared in place and the signal emitted by hand, without going through
    // setThinkingAgentIds.
    m_thinkingAgentIds.clear();
    Q_EMIT thinkingAgentIdsChanged();
    setIsLoading(false);
}

void ChatViewModel::stopSessionAgents()
{
    // With no session open there is nothing to stop, and isLoading stays as it is.
    if (!m_sessionId)
        return;
    m_services.engine->stopRuns(*m_sessionId);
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
    } catch (const Error &error) {
        // The member keeps its stored flag; the screen's reload shows it.
        qCWarning(lcChatVM, "Failed to store the mute flag: %s", qUtf8Printable(error.description()));
    }
    // The notes file is prepared even when storing failed. The task is detached, and its failure
    // is logged under the given label.
    detach(m_services.runner->ensureNotesFile(sessionId), lcChatVM(),
        QStringLiteral("Preparing the notes file"));
}

void ChatViewModel::setFacilitator(const QString &sessionId, const std::optional<QString> &agentId)
{
    try {
        m_services.storage->sessions().setFacilitator(sessionId, agentId);
    } catch (const Error &error) {
        // The session keeps its stored facilitator; the screen's reload shows it.
        qCWarning(lcChatVM, "Failed to store the facilitator: %s", qUtf8Printable(error.description()));
    }
    // As after a mute change, the notes file is prepared whether or not the store succeeded.
    detach(m_services.runner->ensureNotesFile(sessionId), lcChatVM(),
        QStringLiteral("Preparing the notes file"));
}

// Builds the callbacks for the comments agents make on a membership change. Their messages skip
// the display queue, and thinking marks apply only while that session is shown.
ChatCallbacks ChatViewModel::commentCallbacks(const QString &sessionId)
{
    QPointer<ChatViewModel> self(this);
    ChatCallbacks callbacks;
    // The check for the shown session happens in acceptCommentMessage, on the GUI thread.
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
    // A comment for a session no longer shown, a hidden one, or one already listed is dropped.
    if (m_sessionId != sessionId || MessageVisibility::isHidden(message) || m_messageIds.contains(message.id))
        return;
    m_messageIds.insert(message.id);
    appendMessage(message);
}

namespace {

// Builds a system notice with a fresh id that is neither stored nor shown yet; each caller does
// both.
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
    // This works on the shown session only; with none open, nothing happens.
    if (!m_sessionId)
        co_return;
    // The id is copied now, since m_sessionId may change during the awaits below.
    const QString sessionId = *m_sessionId;
    DatabaseManager *storage = m_services.storage;
    try {
        storage->sessions().addAgent(sessionId, agent.id);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to add agent to session: %s", qUtf8Printable(error.description()));
        // When the add fails, no notice is made and no comments are asked for.
        co_return;
    }
    // Every view of the members follows now, not when the comments are in.
    Q_EMIT membersChanged(sessionId);
    const Message notice = membershipMessage(sessionId, agent.name, true);
    try {
        storage->messages().insert(notice);
    } catch (const Error &error) {
        // Shown all the same; only a later load misses it.
        qCWarning(lcChatVM, "Failed to store the membership notice: %s", qUtf8Printable(error.description()));
    }
    // The id goes into the set before the append, so the safety net and later callbacks skip the
    // stored copy.
    m_messageIds.insert(notice.id);
    appendMessage(notice);
    const ChatCallbacks callbacks = commentCallbacks(sessionId);
    ChatEngine *engine = m_services.engine;

    // The notes file is made ready before the session is read and the agents run.
    co_await m_services.runner->ensureNotesFile(sessionId);
    std::optional<Session> session;
    try {
        // The session is reread after the add, so the member list the agents run with reflects the
        // addition.
        session = storage->sessions().getSession(sessionId);
    } catch (const Error &error) {
        qCWarning(lcChatVM, "No comments on the new member, the session could not be read: %s",
            qUtf8Printable(error.description()));
    }
    // Without a readable session, no comments are requested.
    if (!session)
        co_return;
    // The comment prompt goes to every member of the reread list, the new one included, along with
    // the notice's id, no attachment paths and nullopt.
    co_await engine->executeAgents(sessionId, session->agents,
        ChatPrompts::membershipComment(agent.name, true), notice.id, QStringList(), std::nullopt, callbacks);
}

// The session comes from the caller and is not reread; the commenters are derived from its member
// list.
QCoro::Task<> ChatViewModel::removeAgent(Agent agent, Session session)
{
    if (!m_sessionId)
        co_return;
    const QString sessionId = *m_sessionId;
    DatabaseManager *storage = m_services.storage;
    AgentTurnRunner *runner = m_services.runner;
    ChatEngine *engine = m_services.engine;
    // Unlike addAgent, the notice is stored and shown before the membership changes.
    const Message notice = membershipMessage(sessionId, agent.name, false);
    try {
        storage->messages().insert(notice);
    } catch (const Error &error) {
        // Shown all the same; only a later load misses it.
        qCWarning(lcChatVM, "Failed to store the membership notice: %s", qUtf8Printable(error.description()));
    }
    m_messageIds.insert(notice.id);
    appendMessage(notice);

    // The membership goes before the comments: the notice says the agent has left, and every
    // view of the members shows it at once. Stored after the comments, a re-addition made
    // meanwhile (the agent is offered again as soon as it is shown gone) would be undone.
    // The departing agent is not among the commenters either way.
    try {
        storage->sessions().removeAgent(sessionId, agent.id);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to remove agent from session: %s", qUtf8Printable(error.description()));
    }
    // This is emitted even when the removal failed, so the views reread and show whatever
    // membership is stored.
    Q_EMIT membersChanged(sessionId);

    QList<Agent> remaining;
    for (const Agent &member : session.agents) {
        if (member.id != agent.id)
            remaining.append(member);
    }
    // A session left without members gets no comment run.
    if (!remaining.isEmpty()) {
        co_await engine->executeAgents(sessionId, remaining,
            ChatPrompts::membershipComment(agent.name, false), notice.id, QStringList(), std::nullopt,
            commentCallbacks(sessionId));
    }
    // Here the notes file is ensured after the comments, whereas addAgent ensures it before them.
    co_await runner->ensureNotesFile(sessionId);
}

// ---------------------------------------------------------------- messages and reactions

void ChatViewModel::deleteMessage(const QString &messageId)
{
    try {
        // Storage goes first; when it fails, the list is left unchanged.
        m_services.storage->messages().remove(messageId);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to delete message: %s", qUtf8Printable(error.description()));
        return;
    }
    bool removed = false;
    // The loop walks backwards so removeAt does not shift rows still to be checked. Every row with
    // the id is removed, each inside its own begin/endRemoveRows pair.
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

// After the toggle, only the first row with the id is refreshed. A message not in the list changes
// in storage without any signal.
void ChatViewModel::toggleReaction(const QString &messageId, const QString &emoji)
{
    try {
        m_services.storage->reactions().toggleUserReaction(messageId, emoji);
        for (int row = 0; row < m_messages.size(); ++row) {
            if (m_messages.at(row).id != messageId)
                continue;
            // The reactions are read back from storage rather than computed here.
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
    // Only the last 20 rows are compared. With 35 messages, start is 15; with 8, it is 0.
    const int start = std::max(int(m_messages.size()), 20) - 20;
    for (int row = start; row < m_messages.size(); ++row) {
        QList<Reaction> reactions;
        try {
            reactions = m_services.storage->reactions().fetchReactions(m_messages.at(row).id);
        } catch (const Error &error) {
            // That message keeps the reactions it shows; the next change reads them again.
            qCDebug(lcChatVM, "Reading reactions failed: %s", qUtf8Printable(error.description()));
            continue;
        }
        // Unchanged rows emit nothing, so a reread with no changes causes no repaint.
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

bool ChatViewModel::renameSession(const QString &sessionId, const QString &title)
{
    try {
        m_services.storage->sessions().updateTitle(sessionId, title);
    } catch (const Error &error) {
        qCCritical(lcChatVM, "Failed to rename session: %s", qUtf8Printable(error.description()));
        return false;
    }
    return true;
}

// Storage errors become nullopt, just like a message without any log.
std::optional<ProcessLog> ChatViewModel::processLogOf(const QString &messageId) const
{
    try {
        return m_services.storage->processLogs().latestForMessage(messageId);
    } catch (const Error &error) {
        qCWarning(
            lcChatVM, "Failed to read the process log of a message: %s", qUtf8Printable(error.description()));
        return std::nullopt;
    }
}

QStringList ChatViewModel::additionalDirectoryPaths(const QString &sessionId) const
{
    std::optional<QString> value;
    try {
        value = m_services.storage->sessionSettings().get(
            sessionId, QStringLiteral("cli.additionalDirectories"));
    } catch (const Error &error) {
        // The completion then offers the workspace only.
        qCWarning(lcChatVM, "Failed to read the session's additional folders: %s",
            qUtf8Printable(error.description()));
        return {};
    }
    if (!value)
        return {};
    // The newer JSON form is tried first. An empty result falls back to the legacy form, and if
    // both fail the list is empty.
    auto entries = AdditionalDirectoryEntry::listFromJson(*value);
    if (!entries)
        entries = AdditionalDirectoryEntry::listFromLegacyJson(*value);
    QStringList paths;
    for (const AdditionalDirectoryEntry &entry : entries.value_or(QList<AdditionalDirectoryEntry> {}))
        paths.append(entry.path);
    return paths;
}

QString ChatViewModel::agentName(const std::optional<QString> &agentId, const std::optional<Session> &session)
{
    if (agentId && session) {
        for (const Agent &agent : session->agents) {
            // The first member with the id supplies the name. A missing id, a missing session or
            // an unknown id gives "Unknown".
            if (agent.id == *agentId)
                return agent.name;
        }
    }
    return QStringLiteral("Unknown");
}

void ChatViewModel::markThinking(const QString &agentId, bool thinking)
{
    // The set is copied so setThinkingAgentIds receives the whole new set. For example, {a, b}
    // with b ending gives {a}.
    QSet<QString> ids = m_thinkingAgentIds;
    if (thinking)
        ids.insert(agentId);
    else
        ids.remove(agentId);
    setThinkingAgentIds(ids);
}
