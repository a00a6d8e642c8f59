// Search, retry and resume of the chat view model.
#include "app/ChatCallbacks.h"
#include "app/ChatEngine.h"
#include "app/ChatPostBox.h"
#include "app/ChatPrompts.h"
#include "app/ChatViewModel.h"
#include "app/MessageVisibility.h"
#include "app/SessionTaskTracker.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QScopeGuard>
#include <QtConcurrent>

namespace {

// The result a worker-thread search hands back to the GUI thread: the visible hits, or the
// description of the storage error that stopped the search.
struct SearchOutcome
{
    QList<Message> hits;
    std::optional<QString> error;
};

// Both reads a retry needs, taken together on a worker; when error is set, neither list is used.
struct RetryReads
{
    QList<ProcessLog> logs;
    QList<Message> messages;
    std::optional<QString> error;
};

} // namespace

// ---------------------------------------------------------------- search

void ChatViewModel::searchMessages(const QString &query)
{
    // With no session shown there is nothing to search, so even the query is left as it was.
    if (!m_sessionId)
        return;
    setSearchQuery(query);
    // A blank or whitespace-only query clears results and highlight at once and drops any queued
    // request; a search already running then fails the check after its read, because the query
    // differs and m_isSearching is false.
    if (Text::trimmed(query).isEmpty()) {
        m_pendingSearch.reset();
        setSearchResults({});
        setIsSearching(false);
        setSearchResultIndex(0);
        setHighlightedMessageId(std::nullopt);
        return;
    }
    setIsSearching(true);
    // A newer query replaces one that has not started yet; one search runs at a time.
    m_pendingSearch = SearchRequest {*m_sessionId, query};
    // Only one runSearches loop is alive at a time; a running loop takes the new request after its
    // current read lands.
    if (!m_searchRunning)
        detach(runSearches(), lcChatVM(), QStringLiteral("Searching messages"));
}

QCoro::Task<> ChatViewModel::runSearches()
{
    // After each await the loop stops if this object was destroyed while the worker read.
    QPointer<ChatViewModel> self(this);
    DatabaseManager *storage = m_services.storage;
    m_searchRunning = true;
    while (self && m_pendingSearch) {
        // Takes the request and empties the slot, so a query arriving during the read becomes the
        // next iteration's request.
        const SearchRequest request = *std::exchange(m_pendingSearch, std::nullopt);
        QFuture<SearchOutcome> search = QtConcurrent::run([storage, request] {
            SearchOutcome outcome;
            try {
                // Runs on a pool thread with only the storage pointer and a copy of the request;
                // hidden messages are filtered out there, so they never count as hits.
                for (const Message &message : storage->messages().search(request.sessionId, request.query)) {
                    if (!MessageVisibility::isHidden(message))
                        outcome.hits.append(message);
                }
            } catch (const Error &error) {
                outcome.error = error.description();
            }
            return outcome;
        });
        const SearchOutcome outcome = co_await search;
        if (!self)
            co_return;
        // A result whose session or query no longer matches, or that lands after the search was
        // cleared, is dropped without a signal, and the loop serves any newer request.
        if (m_sessionId != request.sessionId || m_searchQuery != request.query || !m_isSearching)
            continue;
        if (outcome.error) {
            qCCritical(lcChatVM, "Search failed: %s", qUtf8Printable(*outcome.error));
            // No ring may stay on a message while the counter says there are no hits.
            setSearchResults({});
            setSearchResultIndex(0);
            setHighlightedMessageId(std::nullopt);
        } else {
            setSearchResults(outcome.hits);
            setSearchResultIndex(0);
            // Navigation starts on the first hit: three hits give index 0 with the first hit's id
            // highlighted; no hits leave nothing highlighted.
            setHighlightedMessageId(
                outcome.hits.isEmpty() ? std::nullopt : std::optional<QString>(outcome.hits.first().id));
        }
        Q_EMIT searchFinished();
    }
    // The flag is cleared only while the object is alive, since after destruction there is no
    // member to touch.
    if (self)
        m_searchRunning = false;
}

void ChatViewModel::navigateSearchResult(bool forward)
{
    const int count = int(m_searchResults.size());
    if (count == 0)
        return;
    // Wraps in both directions: with 3 hits, forward from 2 gives 0 and backward from 0 gives (0 -
    // 1 + 3) % 3 = 2.
    const int index = forward ? (m_searchResultIndex + 1) % count : (m_searchResultIndex - 1 + count) % count;
    setSearchResultIndex(index);
    setHighlightedMessageId(m_searchResults.at(index).id);
}

void ChatViewModel::clearSearch()
{
    // Dropping the queued request makes a running search loop end after its current read, whose
    // result then fails the m_isSearching check.
    m_pendingSearch.reset();
    setSearchQuery(QString());
    setSearchResults({});
    setIsSearching(false);
    setSearchResultIndex(0);
    setHighlightedMessageId(std::nullopt);
}

// ---------------------------------------------------------------- retry

QCoro::Task<> ChatViewModel::retryCancelledAgents(Session session)
{
    SessionTaskTracker *tracker = m_services.sessionTasks;
    // One retry per session at a time: a second call while one runs returns at once, and the scope
    // guard releases the slot on every exit path.
    if (!tracker->tryBegin(SessionTaskTracker::Kind::Retry, session.id))
        co_return;
    const auto finish
        = qScopeGuard([tracker, id = session.id] { tracker->end(SessionTaskTracker::Kind::Retry, id); });
    QPointer<ChatViewModel> self(this);
    DatabaseManager *storage = m_services.storage;
    AgentTurnRunner *runner = m_services.runner;
    const QString sessionId = session.id;

    // A storage error in either read aborts the retry with only a log line.
    QFuture<RetryReads> read = QtConcurrent::run([storage, sessionId] {
        RetryReads reads;
        try {
            reads.logs = storage->processLogs().fetchForSession(sessionId);
            reads.messages = storage->messages().fetchMessages(sessionId);
        } catch (const Error &error) {
            reads.error = error.description();
        }
        return reads;
    });
    const RetryReads reads = co_await read;
    if (!self)
        co_return;
    if (reads.error) {
        qCCritical(lcChatVM, "[Retry] Failed to check cancelled processes: %s", qUtf8Printable(*reads.error));
        co_return;
    }

    // The trailing run of cancelled logs, newest first.
    QList<ProcessLog> cancelled;
    // The logs are walked from the end and the walk stops at the first one not cancelled; statuses
    // [done, cancelled, cancelled] give the last two, newest first.
    for (auto it = reads.logs.crbegin(); it != reads.logs.crend(); ++it) {
        if (it->status != ProcessStatus::cancelled)
            break;
        cancelled.append(*it);
    }
    QList<ProcessLog> candidates;
    for (const ProcessLog &log : std::as_const(cancelled)) {
        // Facilitator-internal and reaction runs are never re-run; only runs with any other role
        // are candidates.
        if (log.role != QLatin1String("facilitator_internal") && log.role != QLatin1String("reaction"))
            candidates.append(log);
    }
    if (candidates.isEmpty())
        co_return;

    // The user has spoken since the oldest of these runs began: the times are compared as
    // instants, whatever form each text has.
    const std::optional<QDateTime> earliest = TimeFormat::parse(candidates.last().startTime);
    const Message *lastUser = nullptr;
    for (const Message &message : reads.messages) {
        if (message.role != MessageRole::User)
            continue;
        // Ends as the last user message in read order, whose text is replayed as the prompt and
        // whose id is the trigger.
        lastUser = &message;
        const std::optional<QDateTime> created = TimeFormat::parse(message.createdAt);
        if (earliest && created && *created > *earliest)
            co_return;
    }

    QList<ProcessLog> kept;
    QSet<QString> seenAgents;
    // Keeps one log per agent, its newest, so an agent cancelled twice in the run is re-executed
    // once.
    for (const ProcessLog &log : std::as_const(candidates)) {
        if (seenAgents.contains(log.agentId))
            continue;
        seenAgents.insert(log.agentId);
        kept.append(log);
    }
    // Without a user message that has text there is no prompt to replay.
    if (!lastUser || lastUser->content.isEmpty())
        co_return;
    const QString prompt = lastUser->content;
    const QString triggerId = lastUser->id;

    qCInfo(lcChatVM, "[Retry] Found %lld cancelled agent(s) to retry in session %s", qlonglong(kept.size()),
        qUtf8Printable(sessionId.left(8)));
    setIsLoading(true);
    for (const ProcessLog &log : std::as_const(kept)) {
        // Once another session is shown, no further agent is retried, and the loading flag is not
        // cleared here.
        if (m_sessionId != sessionId)
            break;
        std::optional<Agent> member;
        for (const Agent &agent : session.agents) {
            if (agent.id == log.agentId) {
                member = agent;
                break;
            }
        }
        // Agents no longer in the session, or muted, are skipped.
        if (!member || member->isMuted)
            continue;
        qCInfo(lcChatVM, "[Retry] Re-executing %s (cancelled log %s)", qUtf8Printable(member->name),
            qUtf8Printable(log.id.left(8)));
        // The agent shows as thinking for the length of its run; a modified copy goes through the
        // setter so it can compare and notify.
        QSet<QString> thinking = m_thinkingAgentIds;
        thinking.insert(member->id);
        setThinkingAgentIds(thinking);
        try {
            const QList<Message> replies = co_await runner->executeAgent(*member, sessionId, prompt,
                MessageRole::Agent, std::nullopt, triggerId, QStringList(), std::nullopt);
            if (!self || m_sessionId != sessionId)
                break;
            thinking = m_thinkingAgentIds;
            thinking.remove(member->id);
            setThinkingAgentIds(thinking);
            QList<Message> fresh;
            for (const Message &message : replies) {
                // Replies whose ids are already known are skipped, so none appears twice in the
                // list.
                if (!m_messageIds.contains(message.id)) {
                    m_messageIds.insert(message.id);
                    fresh.append(message);
                }
            }
            appendMessages(fresh);
        } catch (const std::exception &error) {
            // A failed run only clears that agent's thinking mark and is logged; the remaining
            // agents are still retried.
            if (!self || m_sessionId != sessionId)
                break;
            thinking = m_thinkingAgentIds;
            thinking.remove(member->id);
            setThinkingAgentIds(thinking);
            qCCritical(lcChatVM, "[Retry] Failed to re-execute %s: %s", qUtf8Printable(member->name),
                qUtf8Printable(Error::describe(error)));
        }
    }
    if (self && m_sessionId == sessionId) {
        // A full reload afterwards brings in whatever the runs stored beyond the returned replies.
        loadMessages(sessionId);
        setIsLoading(false);
    }
}

// ---------------------------------------------------------------- resume

QCoro::Task<> ChatViewModel::resumeConversation(Session session)
{
    // Without an active facilitator nothing is resumed and the loading flag is never set.
    const std::optional<Agent> facilitator = ChatPrompts::activeFacilitator(session);
    if (!facilitator)
        co_return;
    QPointer<ChatViewModel> self(this);
    const QString sessionId = session.id;
    // The prompt is built from the list as it is shown now, before the run starts.
    const QString prompt = ChatPrompts::resume(session, *facilitator, m_messages);
    AgentTurnRunner *runner = m_services.runner;
    ChatEngine *engine = m_services.engine;
    setIsLoading(true);
    try {
        const QList<Message> replies = co_await runner->executeAgent(*facilitator, sessionId, prompt,
            MessageRole::Agent, std::nullopt, std::nullopt, QStringList(), std::nullopt);
        if (!self || m_sessionId != sessionId)
            co_return;
        // Replies go through the display queue rather than straight into the list.
        for (const Message &message : replies)
            enqueue(message);
        if (!replies.isEmpty()) {
            // Reactions to the facilitator's last reply run detached, so the resume does not wait
            // for them; they get the guarded pointer rather than this.
            detach(resumeFollowUp(self, engine, sessionId, replies.last(), facilitatorOf(session.agents)),
                lcChatVM(), QStringLiteral("Reactions after a resume"));
        }
    } catch (const std::exception &error) {
        qCCritical(lcChatVM, "Resume conversation failed: %s", qUtf8Printable(Error::describe(error)));
    }
    // Loading stays on until the display queue has drained; DrainWait parks this coroutine in
    // m_drainWaiters, and the loop re-checks because a new drain may have started before it
    // resumes.
    while (self && m_drainTask) {
        DrainWait wait = drainEnded();
        co_await wait;
    }
    if (self && m_sessionId == sessionId)
        setIsLoading(false);
}

// Static, so the coroutine holds no this; every use of the view model goes through self, checked
// when it runs.
QCoro::Task<> ChatViewModel::resumeFollowUp(QPointer<ChatViewModel> self, ChatEngine *engine,
    QString sessionId, Message message, std::optional<Agent> facilitator)
{
    std::function<void()> onReactionsChanged = [self] {
        // Each callback is posted to a later turn of the event loop and checks there that the view
        // model still exists.
        ChatPostBox::post([self] {
            if (self)
                self->reloadReactions();
        });
    };
    const QHash<QString, AutonomousIntent> intents
        = co_await engine->processReactions(sessionId, message, onReactionsChanged);
    // Without any intents there are no autonomous follow-up messages to run.
    if (intents.isEmpty())
        co_return;
    std::function<void(const Message &)> onMessage = [self, sessionId](const Message &spoken) {
        ChatPostBox::post([self, sessionId, spoken] {
            if (self)
                self->onAutonomousMessage(sessionId, spoken);
        });
    };
    // Messages spoken for those intents reach the display queue through onAutonomousMessage; the
    // final reload picks up reactions changed meanwhile.
    co_await engine->processIntents(sessionId, message, intents, facilitator, onMessage, 0);
    if (self)
        self->reloadReactions();
}

void ChatViewModel::onAutonomousMessage(const QString &sessionId, const Message &message)
{
    // A message for a session that is no longer shown is dropped and not added anywhere.
    if (m_sessionId != sessionId)
        return;
    enqueue(message);
}
