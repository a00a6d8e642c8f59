#pragma once

#include "model/Session.h"
#include "ui/chat/ChatEnvironment.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <memory>
#include <optional>

class AppViewModel;
class ChatLoadingRow;
class ChatViewModel;
class MessageBubbleView;
class MessageListOverlay;
class MessageRowLayout;
class QPropertyAnimation;
class ThinkingBubbleView;

// The conversation of a chat view model as a scrolling column of bubbles. Only rows near the
// visible part exist: each as one drawn widget over its MessageRowLayout (text parsed once, laid
// out once per width); the others are placeholders of a known or estimated height, so a session
// of thousands of messages opens and scrolls without building them. Row heights are cached per
// message id and width; a changed message (reactions) is laid out anew.
//
// A change costs what it touches: an added, changed or removed message lays out only its own
// row and shifts the rows below it; thinking and loading rows only move the end of the list. A
// new width lays out the rows near the view and estimates the others from their character
// counts (O(1) each), correcting them as they come near; the row being read stays where it was.
// While agents think, their thinking rows follow the last message. A message added or removed,
// a thinking row that comes or goes and the end of a send bring the end of the list into view;
// other changes (reactions, the loading row, a new width) keep the list at the bottom only when
// it was there.
class MessageListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;
    // Rows within this distance of the visible part are built ahead of scrolling.
    static constexpr int kOverscan = 400;
    // The scroll target that stands for the end of the list.
    static inline const QString kBottomAnchor = QStringLiteral("__chat_bottom__");
    static constexpr int kScrollAnimationMs = 300;

    MessageListView(ChatViewModel &chat, ChatEnvironment environment, QWidget *parent = nullptr);
    ~MessageListView() override;

    // The session whose members name the rows; rebuilds the realised rows.
    void setSession(const Session &session);
    // Every agent that exists, members or not: a message of an agent that left the session keeps
    // its author's name and avatar. Rebuilds the realised rows when it changed.
    void setKnownAgents(const QList<Agent> &agents);
    // The author of a message: the session's member with `agentId`, else the agent with that id
    // (never the session's facilitator then); none when no agent has it.
    std::optional<Agent> authorOf(const std::optional<QString> &agentId) const;
    void setDebugMode(bool debugMode);
    // What the rows open links and cards with (the session's workspace among it); rebuilds them.
    void setEnvironment(ChatEnvironment environment);
    // Other panels ask for a message through `AppViewModel::scrollToMessageId`: the list centres
    // it and resets the request, so the same message can be asked for again.
    void followScrollRequests(AppViewModel &app);

    // The rows that exist as widgets now, in list order: the one under the pointer, those in
    // use (selection, menu, popover, dialog) and those with cards. The others are drawn.
    QList<MessageBubbleView *> realisedRows() const;
    // The rows laid out near the view, with their places in the viewport.
    struct ShownRow
    {
        QString id;
        QRect geometry;
        bool hasAuthor = false;
    };
    QList<ShownRow> shownRows() const;
    // Makes the row of `id` a widget as if the pointer were over it; null when the row is not
    // near the view.
    MessageBubbleView *realiseRow(const QString &id);
    // A long message shows one part more (its row's "show more" control).
    void showMore(const QString &messageId);
    // How many parts of the message the row shows (1 until asked for more).
    int shownParts(const QString &messageId) const { return m_shownParts.value(messageId, 1); }
    // The index of the row of `id` in the list, -1 when it is not there.
    int rowIndex(const QString &id) const { return m_rowIndex.value(id, -1); }
    // What a screen reader says of a row: author, time and the text as shown.
    QString accessibleTextOf(const QString &id);
    const QList<ThinkingBubbleView *> &thinkingRows() const { return m_thinking; }
    // "Thinking..." while the chat works and nobody is shown thinking or typing; null otherwise.
    ChatLoadingRow *loadingRow() const;
    bool isAtBottom() const;
    void scrollToBottom();
    // Brings the message with `messageId` to the vertical centre, gliding there when `animated`;
    // kBottomAnchor scrolls to the end (never animated); an unknown id does nothing.
    void scrollToMessage(const QString &messageId, bool animated = false);
    bool isScrollAnimating() const;
    // 0.35 for a message a running search did not find, else 1.
    qreal rowOpacity(const QString &messageId) const;
    bool isHighlighted(const QString &messageId) const;
    int contentHeight() const { return m_contentHeight; }

    // What the list has done since it was built (or the counts were reset): rows laid out to be
    // measured, rows whose height was estimated, and passes over every row (a new list of
    // messages, a new width, a theme or environment change).
    struct LayoutCounts
    {
        int rowLayouts = 0;
        int rowEstimates = 0;
        int fullPasses = 0;
    };
    const LayoutCounts &layoutCounts() const { return m_counts; }
    void resetLayoutCounts() { m_counts = {}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        QString id;
        int top = 0;
        int height = 0;
        // What the height estimate reads, counted once when the row is made.
        int narrowChars = 0;
        int wideChars = 0;
        int lineBreaks = 0;
        int extraHeight = 0; // reactions and attachments
        bool measured = false; // laid out at some width: m_heights may know it
    };
    // The application font's averages, measured once per font.
    struct FontAverages
    {
        int charWidth = 0;
        int lineSpacing = 0;
    };

    int rowWidth() const;
    Row makeRow(int index) const;
    const FontAverages &fontAverages() const;
    int estimateHeight(const Row &row) const;
    int heightOf(const Row &row);
    int measure(QWidget *widget) const;
    // Every row anew (a new list, a new environment): O(1) each for rows not measured at this
    // width.
    void rebuildRows();
    // A new width: heights known or estimated for it, the row being read kept in place.
    void relayoutForWidth();
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void changeRows(int first, int last);
    // Tops of the rows from `first` on, then the content height.
    void shiftRowsFrom(int first);
    void updateContentHeight();
    void updateTrailingHeight();
    void placeRows();
    bool wantsWidget(const QString &id, int row);
    void setHoveredRow(const QString &id);
    QString rowIdAt(const QPoint &position) const;
    void dropWidget(const QString &id);
    void dropAllWidgets();
    void rebuildThinking();
    bool wantsLoadingRow() const;
    void updateLoadingRow();
    // The thinking rows and the "Thinking..." row, in their order under the messages.
    QList<QWidget *> trailingRows() const;
    void updateOverlay();
    MessageBubbleView *buildRow(int row);
    // The drawn form of a row, made once per message and kept while the row is near the view.
    const std::shared_ptr<MessageRowLayout> &rowLayout(int row);
    void forgetLayouts();
    void trimLayouts(int first, int last);
    void afterRowsChanged(bool scrollDown);
    void afterTrailingChanged();

    ChatViewModel &m_chat;
    ChatEnvironment m_environment;
    std::optional<Session> m_session;
    QHash<QString, Agent> m_knownAgents;
    QHash<QString, QString> m_knownNames; // the same agents' names
    QHash<QString, int> m_shownParts; // long messages shown beyond their first part
    bool m_debugMode = false;
    QList<Row> m_rows;
    QHash<QString, int> m_rowIndex; // message id -> index in m_rows
    QList<ThinkingBubbleView *> m_thinking;
    ChatLoadingRow *m_loading = nullptr;
    bool m_loadingShown = false;
    MessageListOverlay *m_overlay = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    QString m_scrollTarget;
    QSet<QString> m_hitIds;
    QHash<QString, MessageBubbleView *> m_widgets;
    QHash<QString, std::shared_ptr<MessageRowLayout>> m_layouts;
    // Realised rows whose layout changed since they were last measured.
    QSet<QString> m_unmeasured;
    // Measured heights by message id, then by row width.
    QHash<QString, QHash<int, int>> m_heights;
    mutable std::optional<FontAverages> m_fontAverages;
    int m_trailingHeight = 0; // thinking and loading rows with their spacing
    int m_laidOutWidth = -1; // the row width the heights are for
    LayoutCounts m_counts;
    int m_contentHeight = 0;
    int m_first = 0; // the rows laid out near the view
    int m_last = -1;
    QString m_hoverId;
    bool m_forwardingMenu = false;
    bool m_placing = false;
    bool m_stickToBottom = true;
};
