/*
 * Keeps one chat screen's state and feeds messages into its list model. loadMessages reads a
 * session on a worker and lands the result through the event loop, tagged with a load epoch so
 * that a superseded read is dropped; messages appended meanwhile are collected in m_arrivals and
 * merged in. Messages from the engine go through enqueue, which deduplicates by id in m_messageIds
 * and hands them to a drain posted to a later event-loop turn. stopDrain cancels a drain by
 * flagging its shared token, and coroutine handles in m_drainWaiters are resumed through
 * ChatPostBox after each drain ends. A session found empty after a successful load gets a
 * facilitator greeting from startIcebreaker.
 */
#include "app/ChatViewModel.h"

#include "app/ChatMessageListModel.h"
#include "app/ChatPostBox.h"
#include "app/ChatPrompts.h"
#include "app/MessageVisibility.h"
#include "app/SessionTaskTracker.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "model/DefaultSettings.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QScopeGuard>
#include <QtConcurrent>

COLLOQUIN_LOG(lcChatVM, "ChatVM")

// What a worker's read of a session's messages brings back.
struct ChatViewModel::LoadResult
{
    QList<Message> visible;
    QSet<QString> ids; // of `visible`, built on the worker too
    MessageRepository::Mark mark; // where the read ended
    // Count before hidden messages were removed; only the debug log uses it.
    qsizetype total = 0;
    // Set when the read threw; visible, ids and total then stay empty or zero, and mark stays
    // default.
    std::optional<QString> error;
};

// The list model holds only a reference to m_messages, so every change to m_messages has to go
// through resetMessages or appendMessages, which send the model's notifications.
ChatViewModel::ChatViewModel(ChatServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_model(new ChatMessageListModel(m_messages, this))
{
}

ChatViewModel::~ChatViewModel()
{
    // Suspended coroutines resume later, find this object gone and end.
    wakeDrainWaiters();
}

// ---------------------------------------------------------------- setters

void ChatViewModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ChatViewModel::setPendingAttachments(const QList<PendingAttachment> &attachments)
{
    // Always emits, like the other list setters here (search results, display queue).
    m_pendingAttachments = attachments;
    Q_EMIT pendingAttachmentsChanged();
}

void ChatViewModel::setThinkingAgentIds(const QSet<QString> &ids)
{
    if (m_thinkingAgentIds == ids)
        return;
    m_thinkingAgentIds = ids;
    Q_EMIT thinkingAgentIdsChanged();
}

void ChatViewModel::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ChatViewModel::setSessionId(const std::optional<QString> &id)
{
    if (m_sessionId == id)
        return;
    m_sessionId = id;
    Q_EMIT sessionIdChanged();
}

void ChatViewModel::setQueueTypingAgentId(const std::optional<QString> &id)
{
    if (m_queueTypingAgentId == id)
        return;
    m_queueTypingAgentId = id;
    Q_EMIT queueTypingAgentIdChanged();
}

void ChatViewModel::setIsDrainingQueue(bool draining)
{
    if (m_isDrainingQueue == draining)
        return;
    m_isDrainingQueue = draining;
    Q_EMIT isDrainingQueueChanged();
}

void ChatViewModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void ChatViewModel::setSearchResults(const QList<Message> &results)
{
    m_searchResults = results;
    Q_EMIT searchResultsChanged();
}

void ChatViewModel::setIsSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void ChatViewModel::setSearchResultIndex(int index)
{
    if (m_searchResultIndex == index)
        return;
    m_searchResultIndex = index;
    Q_EMIT searchResultIndexChanged();
}

void ChatViewModel::setHighlightedMessageId(const std::optional<QString> &id)
{
    if (m_highlightedMessageId == id)
        return;
    m_highlightedMessageId = id;
    Q_EMIT highlightedMessageIdChanged();
}

void ChatViewModel::setDisplayQueue(const QList<Message> &queue)
{
    m_displayQueue = queue;
    Q_EMIT displayQueueChanged();
}

// ---------------------------------------------------------------- the message list

void ChatViewModel::resetMessages(QList<Message> messages)
{
    // The model is told before and after the swap, so views never read the list halfway through a
    // change.
    m_model->beginResetModel();
    QList<Message> previous = std::exchange(m_messages, std::move(messages));
    m_model->endResetModel();
    Q_EMIT messagesChanged();
    // Freeing a large session's messages takes milliseconds; a worker does it off the GUI thread.
    if (previous.size() > kFreeOnWorkerThreshold) {
        // The lambda takes the list by move and the future is discarded, since nothing waits for
        // the release; a smaller list is freed here when the function returns.
        QFuture<void> release = QtConcurrent::run([list = std::move(previous)]() mutable { list.clear(); });
        Q_UNUSED(release);
    }
}

void ChatViewModel::appendMessages(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    const int first = int(m_messages.size());
    // Rows are added at the end: appending 3 messages to a list of 5 announces rows 5 to 7.
    m_model->beginInsertRows({}, first, first + int(messages.size()) - 1);
    m_messages.append(messages);
    m_model->endInsertRows();
    // While a load is pending, appended messages are also remembered, so landLoad can keep them
    // after it replaces the list.
    if (m_loadPending)
        m_arrivals.append(messages);
    Q_EMIT messagesChanged();
}

void ChatViewModel::appendMessage(const Message &message)
{
    appendMessages({message});
}

// ---------------------------------------------------------------- loading

void ChatViewModel::loadMessages(const QString &sessionId)
{
    // Resets all per-load state first. Any scheduled drain is cancelled, and messages still
    // waiting in the display queue are dropped.
    stopDrain();
    setDisplayQueue({});
    setThinkingAgentIds({});
    setIsLoading(false);
    setQueueTypingAgentId(std::nullopt);
    setIsDrainingQueue(false);
    setError(std::nullopt);
    // Bumping the epoch makes every earlier watcher ignore its result, so only the latest load
    // lands, even if reads finish out of order.
    ++m_loadEpoch;
    Q_EMIT loadEpochChanged();
    // Reloading the same session keeps its shown messages and id set until the read lands; only a
    // switch to another session empties them at once.
    const bool otherSession = m_sessionId != sessionId;
    setSessionId(sessionId);
    if (otherSession) {
        // Another session's messages never stay under this session's name.
        m_messageIds.clear();
        resetMessages({});
    }
    // Stays unset until landLoad stores the new read's mark.
    m_coveredMark.reset();
    m_loadPending = true;
    m_arrivals.clear();
    // The read runs on a worker; the watcher (a child, gone with this object) delivers the result
    // through the event loop, never inside this call.
    DatabaseManager *storage = m_services.storage;
    const quint64 epoch = m_loadEpoch;
    auto *watcher = new QFutureWatcher<LoadResult>(this);
    // Compares with the epoch captured at start; a superseded result is dropped, but its watcher
    // is still deleted.
    connect(watcher, &QFutureWatcher<LoadResult>::finished, this, [this, watcher, sessionId, epoch] {
        watcher->deleteLater();
        if (m_loadEpoch == epoch)
            landLoad(sessionId, watcher->result());
    });
    // Only the storage pointer and the id are captured, so the worker touches no member of this
    // object.
    watcher->setFuture(QtConcurrent::run([storage, sessionId] { return readMessages(storage, sessionId); }));
}

ChatViewModel::LoadResult ChatViewModel::readMessages(
    DatabaseManager *storage, const QString &sessionId)
{
    LoadResult result;
    try {
        // Returns the messages together with a mark of where the read ended; an Error ends the
        // read with only the error set.
        MessageRepository::MarkedMessages read = storage->messages().fetchMessagesMarked(sessionId);
        result.visible = std::move(read.messages);
        result.mark = read.mark;
    } catch (const Error &error) {
        result.error = error.description();
        return result;
    }
    // Example: 120 rows read with 20 hidden give total 120 and 100 visible.
    result.total = result.visible.size();
    result.visible.removeIf([](const Message &message) { return MessageVisibility::isHidden(message); });
    // Building the id set here keeps that loop off the GUI thread.
    result.ids.reserve(result.visible.size());
    for (const Message &message : std::as_const(result.visible))
        result.ids.insert(message.id);
    return result;
}

void ChatViewModel::landLoad(const QString &sessionId, LoadResult result)
{
    m_loadPending = false;
    QList<Message> list;
    // On failure the list starts empty, so only the arrivals survive, and the error text is shown.
    if (result.error) {
        qCCritical(lcChatVM, "Failed to load messages: %s", qUtf8Printable(*result.error));
        setError(tr("Failed to load messages: %1").arg(*result.error));
    } else {
        qCDebug(lcChatVM, "loadMessages: %lld visible / %lld total", qlonglong(result.visible.size()),
            qlonglong(result.total));
        list = std::move(result.visible);
    }
    QSet<QString> ids = std::move(result.ids);
    // What arrived while the read ran (a send's user message, a membership notice) stays.
    for (const Message &message : std::as_const(m_arrivals)) {
        // Arrivals that the read already returned are skipped by id, so no message is shown twice.
        if (!ids.contains(message.id)) {
            ids.insert(message.id);
            list.append(message);
        }
    }
    m_arrivals.clear();
    // Messages queued but not yet drained join the id set, so enqueue keeps rejecting duplicates
    // of them.
    for (const Message &message : std::as_const(m_displayQueue))
        ids.insert(message.id);
    m_messageIds = std::move(ids);
    // A failed read leaves m_coveredMark unset, as loadMessages left it.
    if (!result.error)
        m_coveredMark = result.mark;
    // Emptiness is judged after arrivals are merged, so a session that got any message during the
    // read gets no greeting.
    const bool empty = list.isEmpty();
    resetMessages(std::move(list));
    Q_EMIT messagesLoaded();
    // The read marker and the greeting both run only after a successful read.
    if (!result.error)
        runReadMarker(sessionId);
    if (!result.error && empty)
        detach(startIcebreaker(sessionId), lcChatVM(), QStringLiteral("Greeting"));
}

QCoro::Task<> ChatViewModel::startIcebreaker(QString sessionId)
{
    SessionTaskTracker *tracker = m_services.sessionTasks;
    // tryBegin refuses a second greeting for a session that already has one running. The guard
    // below ends the entry on every later exit, including early returns and the exception path.
    if (!tracker->tryBegin(SessionTaskTracker::Kind::Greeting, sessionId))
        co_return;
    const auto finish
        = qScopeGuard([tracker, sessionId] { tracker->end(SessionTaskTracker::Kind::Greeting, sessionId); });

    DatabaseManager *storage = m_services.storage;
    std::optional<Session> session;
    try {
        session = storage->sessions().getSession(sessionId);
    } catch (const Error &error) {
        // No greeting this time; the next load of the still empty session tries again.
        qCDebug(lcChatVM, "Greeting skipped, the session could not be read: %s",
            qUtf8Printable(error.description()));
    }
    // A missing session and a failed read both end here without a greeting.
    if (!session)
        co_return;
    const std::optional<Agent> facilitator = ChatPrompts::activeFacilitator(*session);
    if (!facilitator)
        co_return;

    QString language;
    try {
        if (const auto value = storage->settings().get(QStringLiteral("ai.responseLanguage")))
            language = *value;
    } catch (const Error &error) {
        // The built-in default below stands in.
        qCDebug(lcChatVM, "Reading the response language failed, using the default: %s",
            qUtf8Printable(error.description()));
    }
    // Empty means unset, unreadable or stored empty; the shipped default, or "system" when there
    // is none, takes its place.
    if (language.isEmpty())
        language = DefaultSettings::value(QStringLiteral("ai.responseLanguage"))
                       .value_or(QStringLiteral("system"));
    const QString instruction = m_services.responseLanguageInstruction
        ? m_services.responseLanguageInstruction(language)
        : QString();
    // Only "ja" and "en" pick the text directly. Any other value follows the desktop language, and
    // English is used when the desktop language is not Japanese or cannot be asked.
    bool japanese = language == QLatin1String("ja");
    if (language != QLatin1String("ja") && language != QLatin1String("en"))
        japanese = m_services.systemLanguageCode && m_services.systemLanguageCode() == QLatin1String("ja");
    const QString prompt = ChatPrompts::greeting(*session, *facilitator, instruction, japanese);

    // Lets the code after co_await detect that this object was destroyed while the runner worked.
    QPointer<ChatViewModel> self(this);
    // Shows a loading state while the facilitator answers. Each later path resets it only while
    // this object still exists and shows the same session.
    setIsLoading(true);
    AgentTurnRunner *runner = m_services.runner;
    try {
        const QList<Message> replies = co_await runner->executeAgent(*facilitator, sessionId, prompt,
            MessageRole::Agent, std::nullopt, std::nullopt, QStringList(), std::nullopt);
        // If the user switched sessions meanwhile, the replies are not shown here and isLoading is
        // left as the new load set it.
        if (!self || m_sessionId != sessionId)
            co_return;
        // Replies go through the display queue, which filters hidden messages and duplicates,
        // rather than straight into the list.
        for (const Message &message : replies)
            enqueue(message);
        setIsLoading(false);
    } catch (const std::exception &error) {
        qCCritical(lcChatVM, "Icebreaker failed: %s", qUtf8Printable(Error::describe(error)));
        if (self && m_sessionId == sessionId)
            setIsLoading(false);
    }
}

void ChatViewModel::runReadMarker(const QString &sessionId) const
{
    // A write: on the GUI thread it could wait for a worker's long read to release the
    // connection, and nothing waits for it.
    DatabaseManager *storage = m_services.storage;
    // The future is discarded: nothing waits for the write, and a failure only logs.
    QFuture<void> mark = QtConcurrent::run([storage, sessionId] {
        try {
            storage->sessions().markRead(sessionId);
        } catch (const Error &error) {
            // A missing read marker only leaves the unread count high until the next one.
            qCDebug(lcChatVM, "Read marker not written: %s", qUtf8Printable(error.description()));
        }
    });
    Q_UNUSED(mark);
}

// ---------------------------------------------------------------- display queue

void ChatViewModel::enqueue(const Message &message)
{
    // Hidden messages and ids already shown or queued are dropped, so a message reported twice
    // appears once.
    if (MessageVisibility::isHidden(message) || m_messageIds.contains(message.id))
        return;
    m_messageIds.insert(message.id);
    m_displayQueue.append(message);
    Q_EMIT displayQueueChanged();
    // Does nothing when a drain is already scheduled; that drain moves the whole queue, so it
    // takes this message too.
    startDrain();
}

void ChatViewModel::startDrain()
{
    if (m_drainTask)
        return;
    setIsDrainingQueue(true);
    // The token is shared with the posted job, so stopDrain can cancel the job with a flag even
    // though it cannot remove it from the event queue.
    auto token = std::make_shared<DrainToken>();
    m_drainTask = token;
    QPointer<ChatViewModel> self(this);
    // The QPointer turns the job into a no-op if this object was destroyed before the event loop
    // reached it.
    ChatPostBox::post([self, token] {
        if (self)
            self->runDrain(token);
    });
}

void ChatViewModel::runDrain(const std::shared_ptr<DrainToken> &token)
{
    // A cancelled token moves nothing; the queue is left as the canceller left it.
    if (!token->cancelled && !m_displayQueue.isEmpty()) {
        const QList<Message> moved = std::exchange(m_displayQueue, {});
        Q_EMIT displayQueueChanged();
        appendMessages(moved);
    }
    // A drain stopped and replaced before it ran leaves the replacement's state alone.
    if (m_drainTask == token) {
        m_drainTask.reset();
        setIsDrainingQueue(false);
    }
    // Waiters are woken after every drain run, whether it was cancelled or not.
    wakeDrainWaiters();
}

void ChatViewModel::stopDrain()
{
    // Cancels only the scheduled drain; the queue itself is left for the caller to drop or flush.
    if (m_drainTask) {
        m_drainTask->cancelled = true;
        m_drainTask.reset();
        wakeDrainWaiters();
    }
    setQueueTypingAgentId(std::nullopt);
    setIsDrainingQueue(false);
}

void ChatViewModel::flushDisplayQueue()
{
    // Stops the scheduled drain, then appends everything queued at once, in queue order.
    stopDrain();
    const QList<Message> queued = std::exchange(m_displayQueue, {});
    appendMessages(queued);
    // Emitted after the append, so listeners see an empty queue and a list that already holds the
    // moved messages.
    Q_EMIT displayQueueChanged();
}

void ChatViewModel::wakeDrainWaiters()
{
    // The list is swapped out before any resume, and each resume is posted rather than run here. A
    // coroutine that waits again therefore lands in a fresh list and never runs inside this call
    // or the destructor.
    for (const std::coroutine_handle<> handle : std::exchange(m_drainWaiters, {}))
        ChatPostBox::post([handle] { handle.resume(); });
}
