#pragma once

#include "app/ChatServices.h"
#include "common/Logging.h"
#include "model/Agent.h"
#include "model/Message.h"
#include "model/PendingAttachment.h"
#include "model/ProcessLog.h"
#include "model/Session.h"
#include "model/UserTurnOutcome.h"
#include "storage/MessageRepository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

class ChatMessageListModel;
struct ChatCallbacks;

COLLOQUIN_DECLARE_LOG(lcChatVM)

// The chat state of the session the chat screen shows: visible messages, thinking agents, the
// busy flag, the display queue, search and pending attachments. One per chat screen, re-targeted
// by `loadMessages` for every session it shows. GUI thread only: the engine calls the callbacks
// handed to it on the GUI thread; each schedules its work for a later turn of the event loop,
// where it is checked against this object's existence and the load epoch or the shown session.
// Single-value setters notify only on a change; lists notify on every assignment.
//
// The list is known to hold every visible stored message up to a mark (where the last load or
// safety-net read ended); the safety net at the end of a send reads only what was stored after
// it, so a send costs the same in a long session as in a short one.
class ChatViewModel : public QObject
{
    Q_OBJECT

public:
    explicit ChatViewModel(ChatServices services, QObject *parent = nullptr);
    ~ChatViewModel() override;

    // --- State
    const QList<Message> &messages() const { return m_messages; }
    // A read-only model over `messages` for the message list.
    ChatMessageListModel *messageModel() const { return m_model; }
    const QSet<QString> &thinkingAgentIds() const { return m_thinkingAgentIds; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    // The chat screen clears the error banner through this.
    void setError(const std::optional<QString> &error);
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    // The facilitator while it routes a sent message (from the report of the user's message to
    // the first thinking agent, the next message of the turn or the end of the send); loading
    // and stopping the drain reset it.
    const std::optional<QString> &queueTypingAgentId() const { return m_queueTypingAgentId; }
    bool isDrainingQueue() const { return m_isDrainingQueue; }
    const QList<Message> &displayQueue() const { return m_displayQueue; }
    bool hasDrainTask() const { return m_drainTask != nullptr; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QList<Message> &searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }
    int searchResultIndex() const { return m_searchResultIndex; }
    const std::optional<QString> &highlightedMessageId() const { return m_highlightedMessageId; }
    int scrollTrigger() const { return m_scrollTrigger; }
    const QList<PendingAttachment> &pendingAttachments() const { return m_pendingAttachments; }
    void setPendingAttachments(const QList<PendingAttachment> &attachments);
    const QSet<QString> &messageIds() const { return m_messageIds; }
    quint64 loadEpoch() const { return m_loadEpoch; }
    // A load's read is under way; `messagesLoaded` follows when it lands.
    bool isReadingMessages() const { return m_loadPending; }

    // --- Loading
    // Resets the transient state, moves the epoch and names the session at once (another
    // session's list is emptied; a reload keeps the shown list until replaced), then reads on a
    // worker. `messagesLoaded` follows when the read lands under an unchanged epoch.
    void loadMessages(const QString &sessionId);

    // --- Sending
    // A message the engine could not store is never lost: its attachments return to the front
    // of `pendingAttachments`, its text comes back through `draftReturned`, and, while its
    // session is shown, `error` says why. A routing failure that left the turn without any reply
    // or error notice shows in `error` too.
    QCoro::Task<> sendMessage(QString text, Session session, QList<PendingAttachment> attachments);

    // --- Display queue
    void flushDisplayQueue();

    // --- Session actions
    // Stores the shown session's new title; false (and logged) when that fails.
    bool renameSession(const QString &sessionId, const QString &title);
    // The newest process log of the run that produced `messageId`; none when there is none or
    // the read fails (logged).
    std::optional<ProcessLog> processLogOf(const QString &messageId) const;
    // The folders of the session's own "cli.additionalDirectories" override, in its order;
    // none when it is unset or unreadable (logged).
    QStringList additionalDirectoryPaths(const QString &sessionId) const;
    void stopAllAgents();
    void stopSessionAgents();
    void setAgentMuted(const QString &sessionId, const QString &agentId, bool muted);
    void setFacilitator(const QString &sessionId, const std::optional<QString> &agentId);
    // Both store the membership change first and announce it (`membersChanged`), then post the
    // notice and run the other members' comments.
    QCoro::Task<> addAgent(Agent agent);
    QCoro::Task<> removeAgent(Agent agent, Session session);
    void deleteMessage(const QString &messageId);
    void toggleReaction(const QString &messageId, const QString &emoji);
    void reloadReactions();
    static QString agentName(const std::optional<QString> &agentId, const std::optional<Session> &session);

    // --- Search
    void searchMessages(const QString &query);
    void navigateSearchResult(bool forward);
    void clearSearch();

    // --- Recovery
    QCoro::Task<> retryCancelledAgents(Session session);
    QCoro::Task<> resumeConversation(Session session);

Q_SIGNALS:
    void messagesChanged();
    void thinkingAgentIdsChanged();
    void isLoadingChanged();
    void errorChanged();
    void sessionIdChanged();
    void queueTypingAgentIdChanged();
    void isDrainingQueueChanged();
    void displayQueueChanged();
    void searchQueryChanged();
    void searchResultsChanged();
    void isSearchingChanged();
    void searchResultIndexChanged();
    void highlightedMessageIdChanged();
    void scrollTriggerChanged();
    void pendingAttachmentsChanged();
    void loadEpochChanged();
    // A load's result (or its failure) replaced the list.
    void messagesLoaded();
    // A search's result (or its failure) landed.
    void searchFinished();
    // A membership of `sessionId` was added or removed in storage (the comments on it may still
    // be running).
    void membersChanged(const QString &sessionId);
    // A sent text that could not be stored, for the composer of `sessionId` to take back.
    void draftReturned(const QString &sessionId, const QString &text);

private:
    static constexpr qsizetype kFreeOnWorkerThreshold = 500;

    struct DrainToken
    {
        bool cancelled = false;
    };
    // Suspends a coroutine until the next drain ends (or this object goes).
    struct DrainWait
    {
        ChatViewModel *owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner->m_drainWaiters.push_back(handle); }
        void await_resume() const noexcept { }
    };
    struct LoadResult;
    struct SearchRequest
    {
        QString sessionId;
        QString query;
    };

    // Setters that notify only on a change.
    void setThinkingAgentIds(const QSet<QString> &ids);
    void markThinking(const QString &agentId, bool thinking);
    void setIsLoading(bool loading);
    void setSessionId(const std::optional<QString> &id);
    void setQueueTypingAgentId(const std::optional<QString> &id);
    void setIsDrainingQueue(bool draining);
    void setSearchQuery(const QString &query);
    void setSearchResults(const QList<Message> &results);
    void setIsSearching(bool searching);
    void setSearchResultIndex(int index);
    void setHighlightedMessageId(const std::optional<QString> &id);
    void setDisplayQueue(const QList<Message> &queue);

    // Changes of `messages`, kept in step with the list model.
    void resetMessages(QList<Message> messages);
    void appendMessages(const QList<Message> &messages);
    void appendMessage(const Message &message);

    // Queues a visible message with a new id and starts the drain.
    void enqueue(const Message &message);
    void startDrain();
    void stopDrain();
    void runDrain(const std::shared_ptr<DrainToken> &token);
    void wakeDrainWaiters();
    DrainWait drainEnded() { return DrainWait {this}; }

    void runReadMarker(const QString &sessionId) const;
    // Reads what was stored since the list was last known complete and adds what is missing.
    QCoro::Task<> safetyNetReload(QString sessionId);
    void acceptSentMessage(const Message &message);
    void followRouting(const Message &reported, const std::optional<QString> &router);
    // What a send does when the engine says the user would otherwise see nothing.
    void reportUnseen(const QString &sessionId, const UserTurnOutcome &outcome, const QString &text,
        const QList<PendingAttachment> &attachments, const QStringList &storedPaths);
    void acceptCommentMessage(const QString &sessionId, const Message &message);
    void onAutonomousMessage(const QString &sessionId, const Message &message);
    ChatCallbacks commentCallbacks(const QString &sessionId);

    static LoadResult readMessages(DatabaseManager *storage, const QString &sessionId);
    void landLoad(const QString &sessionId, LoadResult result);
    QCoro::Task<> startIcebreaker(QString sessionId);
    QCoro::Task<> runSearches();
    static QCoro::Task<> resumeFollowUp(QPointer<ChatViewModel> self, ChatEngine *engine, QString sessionId,
        Message message, std::optional<Agent> facilitator);

    ChatServices m_services;

    QList<Message> m_messages;
    QSet<QString> m_thinkingAgentIds;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_queueTypingAgentId;
    bool m_isDrainingQueue = false;
    QList<Message> m_displayQueue;
    std::shared_ptr<DrainToken> m_drainTask;
    QString m_searchQuery;
    QList<Message> m_searchResults;
    bool m_isSearching = false;
    int m_searchResultIndex = 0;
    std::optional<QString> m_highlightedMessageId;
    int m_scrollTrigger = 0;
    QList<PendingAttachment> m_pendingAttachments;
    QSet<QString> m_messageIds;
    quint64 m_loadEpoch = 0;
    // Every visible message stored up to this mark is in the list, the queue or the id set;
    // none: unknown (before a load lands, after "/clear" or a failed read).
    std::optional<MessageRepository::Mark> m_coveredMark;

    // Messages that entered the list while a load's read was under way, in arrival order.
    bool m_loadPending = false;
    QList<Message> m_arrivals;
    std::vector<std::coroutine_handle<>> m_drainWaiters;
    std::optional<SearchRequest> m_pendingSearch;
    bool m_searchRunning = false;

    ChatMessageListModel *m_model = nullptr;
};
