#include "ui/chat/MessageListView.h"

#include "app/AppViewModel.h"
#include "app/ChatMessageListModel.h"
#include "app/ChatViewModel.h"
#include "ui/chat/ChatLoadingRow.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/MessageExcerpt.h"
#include "ui/chat/MessageListAccessible.h"
#include "ui/chat/MessageListOverlay.h"
#include "ui/chat/MessageRowLayout.h"
#include "ui/chat/ThinkingBubbleView.h"
#include "ui/common/ThinScrollBar.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

std::optional<Agent> memberOf(const std::optional<Session> &session, const std::optional<QString> &agentId)
{
    if (!session || !agentId)
        return std::nullopt;
    for (const Agent &agent : session->agents)
        if (agent.id == *agentId)
            return agent;
    return std::nullopt;
}

void retire(QWidget *widget)
{
    // Deleted later: the row may be the sender of the signal that removes it (delete, menus).
    widget->hide();
    widget->deleteLater();
}

} // namespace

MessageListView::MessageListView(ChatViewModel &chat, ChatEnvironment environment, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_chat(chat)
    , m_environment(std::move(environment))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MessageListAccessible::installFactory();
    setVerticalScrollBar(new ThinScrollBar(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);

    ChatMessageListModel *model = m_chat.messageModel();
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        forgetLayouts();
        dropAllWidgets();
        rebuildRows();
        afterRowsChanged(true);
    });
    // A change of the number of messages, of who is thinking or of the typing agent brings the
    // end of the list into view, wherever the user was reading.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        insertRows(first, last);
        afterRowsChanged(true);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        removeRows(first, last);
        afterRowsChanged(true);
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        rebuildRows();
        afterRowsChanged(false);
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            changeRows(from.row(), to.row());
            afterRowsChanged(false);
        });
    for (auto signal : {&ChatViewModel::thinkingAgentIdsChanged, &ChatViewModel::queueTypingAgentIdChanged})
        connect(&m_chat, signal, this, [this] {
            rebuildThinking();
            scrollToBottom();
        });
    connect(&m_chat, &ChatViewModel::scrollTriggerChanged, this, &MessageListView::scrollToBottom);
    connect(&m_chat, &ChatViewModel::highlightedMessageIdChanged, this, [this] {
        updateOverlay();
        if (const auto &id = m_chat.highlightedMessageId())
            scrollToMessage(*id, true);
    });
    // Search dimming and the ring only repaint the overlay.
    connect(&m_chat, &ChatViewModel::isSearchingChanged, this, &MessageListView::updateOverlay);
    connect(&m_chat, &ChatViewModel::searchResultsChanged, this, [this] {
        m_hitIds.clear();
        for (const Message &hit : m_chat.searchResults())
            m_hitIds.insert(hit.id);
        updateOverlay();
    });
    connect(&m_chat, &ChatViewModel::isLoadingChanged, this, &MessageListView::updateLoadingRow);
    connect(&m_chat, &ChatViewModel::isDrainingQueueChanged, this, &MessageListView::updateLoadingRow);

    m_loading = new ChatLoadingRow(viewport());
    m_loading->hide();
    m_overlay = new MessageListOverlay(*this, viewport());
    m_scrollAnimation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollAnimationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Rows measured on the way may have moved the target: land on it exactly.
    connect(m_scrollAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!m_scrollTarget.isEmpty())
            scrollToMessage(std::exchange(m_scrollTarget, QString()));
    });
    rebuildRows();
    afterRowsChanged(true);
    updateLoadingRow();
}

MessageListView::~MessageListView() = default;

void MessageListView::setSession(const Session &session)
{
    // The window hands the shown session again after every reload of the list: rows are built
    // anew only when what they show of it (members, the user's name) changed.
    const bool sameRows = m_session && m_session->id == session.id && m_session->agents == session.agents
        && m_session->userName == session.userName;
    m_session = session;
    if (sameRows)
        return;
    forgetLayouts();
    dropAllWidgets();
    rebuildThinking();
}

void MessageListView::setKnownAgents(const QList<Agent> &agents)
{
    QHash<QString, Agent> known;
    known.reserve(agents.size());
    for (const Agent &agent : agents)
        known.insert(agent.id, agent);
    if (known == m_knownAgents)
        return;
    m_knownAgents = std::move(known);
    m_knownNames.clear();
    for (const Agent &agent : std::as_const(m_knownAgents))
        m_knownNames.insert(agent.id, agent.name);
    forgetLayouts();
    dropAllWidgets();
    placeRows();
}

std::optional<Agent> MessageListView::authorOf(const std::optional<QString> &agentId) const
{
    if (std::optional<Agent> member = memberOf(m_session, agentId))
        return member;
    if (!agentId)
        return std::nullopt;
    const auto known = m_knownAgents.constFind(*agentId);
    if (known == m_knownAgents.constEnd())
        return std::nullopt;
    Agent author = *known;
    // The badge names the session's facilitator; an agent outside the session is not.
    author.isFacilitator = false;
    return author;
}

void MessageListView::setEnvironment(ChatEnvironment environment)
{
    m_environment = std::move(environment);
    forgetLayouts();
    dropAllWidgets();
    rebuildRows();
    placeRows();
}

void MessageListView::followScrollRequests(AppViewModel &app)
{
    connect(&app, &AppViewModel::scrollToMessageIdChanged, this, [this, &app] {
        const std::optional<QString> id = app.scrollToMessageId();
        if (!id)
            return;
        scrollToMessage(*id, true);
        app.setScrollToMessageId(std::nullopt);
    });
}

ChatLoadingRow *MessageListView::loadingRow() const
{
    return m_loadingShown ? m_loading : nullptr;
}

qreal MessageListView::rowOpacity(const QString &messageId) const
{
    return m_chat.isSearching() && !m_hitIds.contains(messageId) ? MessageListOverlay::kDimmedOpacity : 1.0;
}

bool MessageListView::isHighlighted(const QString &messageId) const
{
    return m_chat.highlightedMessageId() == messageId;
}

bool MessageListView::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void MessageListView::setDebugMode(bool debugMode)
{
    if (m_debugMode == debugMode)
        return;
    m_debugMode = debugMode;
    dropAllWidgets();
    placeRows();
}

QList<MessageBubbleView *> MessageListView::realisedRows() const
{
    // A handful of widgets: ordered by their rows, without walking the whole list.
    QList<MessageBubbleView *> result = m_widgets.values();
    std::sort(result.begin(), result.end(), [this](const MessageBubbleView *a, const MessageBubbleView *b) {
        return m_rowIndex.value(a->message().id) < m_rowIndex.value(b->message().id);
    });
    return result;
}

bool MessageListView::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2;
}

void MessageListView::scrollToBottom()
{
    m_scrollTarget.clear();
    m_scrollAnimation->stop();
    m_stickToBottom = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    placeRows();
}

void MessageListView::scrollToMessage(const QString &messageId, bool animated)
{
    if (messageId == kBottomAnchor) {
        scrollToBottom();
        return;
    }
    for (const Row &row : std::as_const(m_rows)) {
        if (row.id != messageId)
            continue;
        m_scrollTarget.clear();
        m_scrollAnimation->stop();
        m_stickToBottom = false;
        const int target = std::clamp(
            row.top + row.height / 2 - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
        if (animated && isVisible() && target != verticalScrollBar()->value()) {
            m_scrollTarget = messageId;
            m_scrollAnimation->setStartValue(verticalScrollBar()->value());
            m_scrollAnimation->setEndValue(target);
            m_scrollAnimation->start();
            return;
        }
        verticalScrollBar()->setValue(target);
        placeRows();
        return;
    }
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool bottom = m_stickToBottom;
    if (rowWidth() != m_laidOutWidth)
        relayoutForWidth();
    else
        placeRows();
    if (bottom)
        scrollToBottom();
}

void MessageListView::scrollContentsBy(int, int)
{
    // Rows are placed by hand; nothing is scrolled as pixels.
    if (!m_placing)
        m_stickToBottom = isAtBottom();
    placeRows();
    // The pointer stayed where it was: another row may lie under it now.
    if (viewport()->underMouse())
        setHoveredRow(rowIdAt(viewport()->mapFromGlobal(QCursor::pos())));
}

bool MessageListView::eventFilter(QObject *watched, QEvent *event)
{
    // A row's own layout changed (text, an image decoded, the hover button): its height may
    // have too. The viewport hears of it afterwards when the row's size hint moved.
    if (event->type() == QEvent::LayoutRequest)
        if (auto *row = qobject_cast<MessageBubbleView *>(watched);
            row && m_widgets.value(row->message().id) == row)
            m_unmeasured.insert(row->message().id);
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool MessageListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // A realised row changed its size (an image decoded, a popover closed): measure again.
        placeRows();
        break;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        // The row under the pointer becomes a widget, so that it can be selected and clicked.
        if (auto *move = static_cast<QSinglePointEvent *>(event); move->buttons() == Qt::NoButton) {
            setHoveredRow(rowIdAt(move->position().toPoint()));
        }
        break;
    case QEvent::Leave:
        setHoveredRow({});
        break;
    case QEvent::ContextMenu: {
        // A menu asked for over a drawn row (from the keyboard, or before the pointer moved):
        // the row becomes a widget and answers it. One the row passed on (outside its bubble)
        // ends here.
        auto *menu = static_cast<QContextMenuEvent *>(event);
        const QString id = rowIdAt(menu->pos());
        if (id.isEmpty() || m_forwardingMenu)
            break;
        setHoveredRow(id);
        if (MessageBubbleView *row = m_widgets.value(id)) {
            QContextMenuEvent forwarded(menu->reason(), row->mapFrom(viewport(), menu->pos()), menu->globalPos(),
                menu->modifiers());
            m_forwardingMenu = true;
            QCoreApplication::sendEvent(row, &forwarded);
            m_forwardingMenu = false;
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void MessageListView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Rows take their colours when built: a theme switch builds the shown ones anew.
    if (event->type() == QEvent::PaletteChange) {
        forgetLayouts();
        dropAllWidgets();
        rebuildThinking();
    }
    if (event->type() == QEvent::FontChange) {
        m_fontAverages.reset();
        forgetLayouts();
        dropAllWidgets();
        rebuildRows();
        placeRows();
    }
}

int MessageListView::rowWidth() const
{
    return std::max(1, viewport()->width() - 2 * kPadding);
}

MessageListView::Row MessageListView::makeRow(int index) const
{
    const Message &message = m_chat.messageModel()->message(index);
    Row row;
    row.id = message.id;
    // Only what the row shows of a long message counts, and only that is read.
    const qsizetype shown = MessageExcerpt::shownLength(message.content, shownParts(message.id));
    for (const QChar ch : QStringView(message.content).first(shown)) {
        if (ch == u'\n')
            ++row.lineBreaks;
        else if (ch.unicode() < 0x80)
            ++row.narrowChars;
        else
            ++row.wideChars;
    }
    row.extraHeight = (message.reactions.isEmpty() ? 0 : 28) + 120 * int(message.attachments.size())
        + (shown < message.content.size() ? 24 : 0);
    return row;
}

const MessageListView::FontAverages &MessageListView::fontAverages() const
{
    if (!m_fontAverages) {
        const QFontMetrics metrics(font());
        m_fontAverages = FontAverages {std::max(1, metrics.averageCharWidth()), metrics.lineSpacing()};
    }
    return *m_fontAverages;
}

int MessageListView::estimateHeight(const Row &row) const
{
    // A cheap guess for rows never laid out at this width, from counts made once: the text's
    // width in average characters (wide ones count double) over the row's text width. Measured
    // heights replace it once the row comes near the view.
    const FontAverages &font = fontAverages();
    const int available = std::max(80, rowWidth() - 120);
    const qint64 textWidth = qint64(row.narrowChars + 2 * row.wideChars) * font.charWidth;
    const int lines = row.lineBreaks + 1 + int(textWidth / available);
    return 44 + lines * font.lineSpacing + row.extraHeight;
}

int MessageListView::heightOf(const Row &row)
{
    // Most rows of a long session were never near the view: no lookup for them.
    const auto found = row.measured ? m_heights.constFind(row.id) : m_heights.constEnd();
    if (found != m_heights.constEnd()) {
        const auto height = found->constFind(rowWidth());
        if (height != found->constEnd())
            return *height;
    }
    ++m_counts.rowEstimates;
    return estimateHeight(row);
}

int MessageListView::measure(QWidget *widget) const
{
    const int width = rowWidth();
    if (widget->hasHeightForWidth())
        return std::max(1, widget->heightForWidth(width));
    return std::max(1, widget->sizeHint().height());
}

void MessageListView::afterRowsChanged(bool scrollDown)
{
    placeRows();
    if (scrollDown)
        scrollToBottom();
}

void MessageListView::rebuildRows()
{
    ++m_counts.fullPasses;
    ChatMessageListModel *model = m_chat.messageModel();
    const int count = model->rowCount();
    m_laidOutWidth = rowWidth();
    QList<Row> rows;
    rows.reserve(count);
    m_rowIndex.clear();
    m_rowIndex.reserve(count);
    for (int i = 0; i < count; ++i) {
        Row row = makeRow(i);
        row.measured = m_heights.contains(row.id);
        row.height = heightOf(row);
        m_rowIndex.insert(row.id, i);
        rows.append(std::move(row));
    }
    m_rows = std::move(rows);
    // Widgets of messages that left the list go.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (m_rowIndex.contains(it.key())) {
            ++it;
        } else {
            m_unmeasured.remove(it.key());
            retire(it.value());
            it = m_widgets.erase(it);
        }
    }
    updateTrailingHeight();
    shiftRowsFrom(0);
}

void MessageListView::relayoutForWidth()
{
    ++m_counts.fullPasses;
    // The row at the top of the view and how far into it the view starts.
    int anchor = -1;
    double into = 0;
    if (!m_stickToBottom && !m_rows.isEmpty()) {
        const int scroll = verticalScrollBar()->value();
        anchor = int(std::lower_bound(m_rows.cbegin(), m_rows.cend(), scroll,
                         [](const Row &row, int top) { return row.top + row.height + kSpacing <= top; })
            - m_rows.cbegin());
        if (anchor >= m_rows.size())
            anchor = -1;
        else
            into = double(scroll - m_rows[anchor].top) / std::max(1, m_rows[anchor].height);
    }
    m_laidOutWidth = rowWidth();
    // Realised rows with cards are measured through their widgets again.
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        m_unmeasured.insert(it.key());
    // Rows never laid out take an estimate straight away: no lookup, a few integer steps each.
    for (Row &row : m_rows)
        row.height = heightOf(row);
    updateTrailingHeight();
    shiftRowsFrom(0);
    if (anchor >= 0) {
        // Place the view on the anchor first, so that the rows laid out are the ones around it;
        // measuring them keeps it in place (rows above that change shift the view with them).
        QScrollBar *bar = verticalScrollBar();
        m_placing = true;
        bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
        bar->setValue(m_rows[anchor].top + int(into * m_rows[anchor].height));
        m_placing = false;
    }
    placeRows();
    if (anchor >= 0 && anchor < m_rows.size()) {
        // Measured, the anchor row may have a new height: keep the same share of it above.
        QScrollBar *bar = verticalScrollBar();
        m_placing = true;
        bar->setValue(m_rows[anchor].top + int(into * m_rows[anchor].height));
        m_placing = false;
        placeRows();
    }
}

void MessageListView::insertRows(int first, int last)
{
    ChatMessageListModel *model = m_chat.messageModel();
    const int added = last - first + 1;
    if (first < 0 || added <= 0 || first > m_rows.size() || m_rows.size() + added != model->rowCount()) {
        rebuildRows();
        return;
    }
    QList<Row> fresh;
    fresh.reserve(added);
    for (int i = first; i <= last; ++i) {
        Row row = makeRow(i);
        row.height = heightOf(row);
        fresh.append(std::move(row));
    }
    m_rows.insert(first, added, Row());
    for (int i = 0; i < added; ++i)
        m_rows[first + i] = std::move(fresh[i]);
    // Appending (the usual case) indexes only the new rows.
    for (int i = first; i < m_rows.size(); ++i)
        m_rowIndex.insert(m_rows[i].id, i);
    shiftRowsFrom(first);
}

void MessageListView::removeRows(int first, int last)
{
    const int removed = last - first + 1;
    if (first < 0 || removed <= 0 || last >= m_rows.size()
        || m_rows.size() - removed != m_chat.messageModel()->rowCount()) {
        rebuildRows();
        return;
    }
    for (int i = first; i <= last; ++i) {
        const QString id = m_rows[i].id;
        m_rowIndex.remove(id);
        m_heights.remove(id);
        m_layouts.remove(id);
        m_shownParts.remove(id);
        dropWidget(id);
        if (id == m_hoverId)
            m_hoverId.clear();
    }
    m_rows.remove(first, removed);
    for (int i = first; i < m_rows.size(); ++i)
        m_rowIndex.insert(m_rows[i].id, i);
    shiftRowsFrom(first);
}

void MessageListView::changeRows(int first, int last)
{
    ChatMessageListModel *model = m_chat.messageModel();
    if (first < 0 || last >= m_rows.size() || m_rows.size() != model->rowCount()) {
        rebuildRows();
        return;
    }
    // Only the changed messages are laid out again; a row above the view that grows or shrinks
    // moves the view with it, so what the user reads stays put.
    const int scroll = verticalScrollBar()->value();
    int shiftAbove = 0;
    for (int i = first; i <= last; ++i) {
        Row &row = m_rows[i];
        m_heights.remove(row.id);
        m_layouts.remove(row.id);
        dropWidget(row.id);
        const int oldHeight = row.height;
        const bool above = row.top + oldHeight <= scroll;
        Row fresh = makeRow(i);
        fresh.top = row.top;
        fresh.height = heightOf(fresh);
        if (above)
            shiftAbove += fresh.height - oldHeight;
        row = std::move(fresh);
    }
    shiftRowsFrom(first);
    if (!m_stickToBottom && shiftAbove != 0) {
        QScrollBar *bar = verticalScrollBar();
        m_placing = true;
        bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
        bar->setValue(scroll + shiftAbove);
        m_placing = false;
    }
}

void MessageListView::showMore(const QString &messageId)
{
    const int index = rowIndex(messageId);
    if (index < 0)
        return;
    const Message &message = m_chat.messageModel()->message(index);
    if (!MessageExcerpt::isCut(message.content, shownParts(messageId)))
        return;
    m_shownParts[messageId] = shownParts(messageId) + 1;
    // Only this row is laid out again; what lies above the view stays in place.
    changeRows(index, index);
    afterRowsChanged(false);
}

void MessageListView::shiftRowsFrom(int first)
{
    int y = first > 0 && first <= m_rows.size() ? m_rows[first - 1].top + m_rows[first - 1].height + kSpacing
                                               : kPadding;
    for (int i = std::max(0, first); i < m_rows.size(); ++i) {
        m_rows[i].top = y;
        y += m_rows[i].height + kSpacing;
    }
    updateContentHeight();
}

void MessageListView::updateContentHeight()
{
    const int rowsEnd = m_rows.isEmpty() ? kPadding : m_rows.last().top + m_rows.last().height + kSpacing;
    const int end = rowsEnd + m_trailingHeight;
    m_contentHeight = end - (m_rows.isEmpty() && m_trailingHeight == 0 ? 0 : kSpacing) + kPadding;
}

void MessageListView::updateTrailingHeight()
{
    m_trailingHeight = 0;
    for (QWidget *widget : trailingRows())
        m_trailingHeight += measure(widget) + kSpacing;
}

const std::shared_ptr<MessageRowLayout> &MessageListView::rowLayout(int row)
{
    const Message &message = m_chat.messageModel()->message(row);
    auto found = m_layouts.find(message.id);
    if (found == m_layouts.end()) {
        std::optional<Agent> author = authorOf(message.agentId);
        const QString name = author ? author->name : ChatViewModel::agentName(message.agentId, m_session);
        found = m_layouts.insert(message.id,
            std::make_shared<MessageRowLayout>(MessageRowLayout::Inputs {message, name, std::move(author),
                m_session, m_environment.workspacePath, shownParts(message.id), m_knownNames}));
    }
    return *found;
}

void MessageListView::forgetLayouts()
{
    m_layouts.clear();
    m_heights.clear();
}

void MessageListView::trimLayouts(int first, int last)
{
    // Rows far from the view give their text layouts back; their heights stay known.
    constexpr int kKept = 200;
    if (m_layouts.size() <= 3 * kKept)
        return;
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        const int index = m_rowIndex.value(it.key(), -1);
        const bool near = index >= first - kKept && index <= last + kKept;
        it = near ? std::next(it) : m_layouts.erase(it);
    }
}

MessageBubbleView *MessageListView::buildRow(int row)
{
    auto *bubble = new MessageBubbleView(rowLayout(row), m_debugMode, m_environment, viewport());
    connect(bubble, &MessageBubbleView::reactionChosen, &m_chat, &ChatViewModel::toggleReaction);
    connect(bubble, &MessageBubbleView::deleteConfirmed, &m_chat, &ChatViewModel::deleteMessage);
    connect(bubble, &MessageBubbleView::showMoreRequested, this, &MessageListView::showMore);
    bubble->installEventFilter(this);
    return bubble;
}

bool MessageListView::wantsWidget(const QString &id, int row)
{
    // Rows are drawn by the list; a row becomes a widget while the pointer is over it, while
    // something of it is open or selected, and always when it holds cards.
    if (id == m_hoverId)
        return true;
    if (MessageBubbleView *widget = m_widgets.value(id); widget && widget->isInUse())
        return true;
    return rowLayout(row)->cardCount() > 0;
}

void MessageListView::placeRows()
{
    if (m_placing)
        return;
    m_placing = true;
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    const int width = rowWidth();

    // Lay out the rows near the view, and repeat while their heights moved things.
    int first = 0;
    int last = -1;
    for (int pass = 0; pass < 4; ++pass) {
        bar->setPageStep(viewHeight);
        bar->setRange(0, std::max(0, m_contentHeight - viewHeight));
        if (m_stickToBottom)
            bar->setValue(bar->maximum());
        const int scroll = bar->value();
        const int windowTop = scroll - kOverscan;
        const int windowBottom = scroll + viewHeight + kOverscan;
        first = int(std::lower_bound(m_rows.cbegin(), m_rows.cend(), windowTop, [](const Row &row, int top) {
            return row.top + row.height < top;
        }) - m_rows.cbegin());
        last = first - 1;
        int delta = 0;
        int deltaAbove = 0;
        int firstChanged = int(m_rows.size());
        for (int i = first; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            if (i > first)
                row.top = m_rows[i - 1].top + m_rows[i - 1].height + kSpacing;
            if (row.top > windowBottom)
                break;
            last = i;
            MessageBubbleView *widget = m_widgets.value(row.id);
            if (!widget && wantsWidget(row.id, i)) {
                widget = buildRow(i);
                m_widgets.insert(row.id, widget);
                m_unmeasured.insert(row.id);
            }
            QHash<int, int> &measured = m_heights[row.id];
            row.measured = true;
            // Measuring lays the row's text out: only new and changed rows are. Rows with cards
            // ask their widget, which knows the cards' sizes.
            if (m_unmeasured.remove(row.id) || !measured.contains(width)) {
                const bool hasCards = widget && widget->row().cardCount() > 0;
                measured.insert(width, hasCards ? measure(widget) : rowLayout(i)->layout(width));
                ++m_counts.rowLayouts;
            }
            const int height = measured.value(width);
            if (height != row.height) {
                if (row.top + row.height <= scroll)
                    deltaAbove += height - row.height;
                delta += height - row.height;
                row.height = height;
                firstChanged = std::min(firstChanged, i);
            }
        }
        if (delta == 0)
            break;
        // Heights changed: shift the rows below and keep what the user looks at in place.
        shiftRowsFrom(firstChanged + 1);
        if (!m_stickToBottom && deltaAbove != 0) {
            bar->setRange(0, std::max(0, m_contentHeight - viewHeight));
            bar->setValue(scroll + deltaAbove);
        }
    }
    m_first = first;
    m_last = last;

    // Widgets of rows that no longer want one go; the rest are placed.
    const int scroll = bar->value();
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        const int index = m_rowIndex.value(it.key(), -1);
        const bool near = index >= first && index <= last;
        if (it.value()->isInUse() || (near && wantsWidget(it.key(), index))) {
            ++it;
            continue;
        }
        m_unmeasured.remove(it.key());
        retire(it.value());
        it = m_widgets.erase(it);
    }
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const int i = m_rowIndex.value(it.key(), -1);
        if (i < 0)
            continue;
        it.value()->setGeometry(kPadding, m_rows[i].top - scroll, width, m_rows[i].height);
        it.value()->show();
    }
    int y = m_rows.isEmpty() ? kPadding : m_rows.last().top + m_rows.last().height + kSpacing;
    int trailingHeight = 0;
    for (QWidget *trailing : trailingRows()) {
        const int height = measure(trailing);
        trailing->setGeometry(kPadding, y - scroll, width, height);
        trailing->show();
        y += height + kSpacing;
        trailingHeight += height + kSpacing;
    }
    if (trailingHeight != m_trailingHeight) {
        // A thinking row changed its size (its text wrapped anew): the end of the list moves.
        m_trailingHeight = trailingHeight;
        updateContentHeight();
        bar->setRange(0, std::max(0, m_contentHeight - viewHeight));
        if (m_stickToBottom)
            bar->setValue(bar->maximum());
    }
    trimLayouts(first, last);
    viewport()->update();
    updateOverlay();
    m_placing = false;
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    // The rows without a widget are drawn here, straight from their layouts.
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    const int width = rowWidth();
    const QRect exposed = event->rect();
    const MessageRowLayout::State plain;
    for (int i = std::max(0, m_first); i <= m_last && i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        const QRect area(kPadding, row.top - scroll, width, row.height);
        if (!area.intersects(exposed) || m_widgets.contains(row.id))
            continue;
        const std::shared_ptr<MessageRowLayout> &layout = rowLayout(i);
        layout->layout(width);
        painter.save();
        painter.translate(area.topLeft());
        layout->paint(painter, plain, exposed.translated(-area.topLeft()));
        painter.restore();
    }
}

void MessageListView::setHoveredRow(const QString &id)
{
    if (id == m_hoverId)
        return;
    m_hoverId = id;
    placeRows();
}

QString MessageListView::rowIdAt(const QPoint &position) const
{
    const int y = position.y() + verticalScrollBar()->value();
    if (position.x() < kPadding || position.x() >= kPadding + rowWidth())
        return {};
    for (int i = std::max(0, m_first); i <= m_last && i < m_rows.size(); ++i)
        if (y >= m_rows[i].top && y < m_rows[i].top + m_rows[i].height)
            return m_rows[i].id;
    return {};
}

QList<MessageListView::ShownRow> MessageListView::shownRows() const
{
    QList<ShownRow> rows;
    const int scroll = verticalScrollBar()->value();
    for (int i = std::max(0, m_first); i <= m_last && i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        rows.append({row.id, QRect(kPadding, row.top - scroll, rowWidth(), row.height),
            m_chat.messageModel()->message(i).agentId.has_value()});
    }
    return rows;
}

QString MessageListView::accessibleTextOf(const QString &id)
{
    const int index = rowIndex(id);
    if (index < 0)
        return {};
    const MessageRowLayout &row = *rowLayout(index);
    QStringList texts;
    for (const MessageRowLayout::Piece &piece : row.pieces())
        if (piece.role == MessageRowLayout::Piece::Role::Content)
            texts << piece.text->text();
    return QStringLiteral("%1, %2: %3").arg(row.nameText(), row.timeText(), texts.join(QLatin1Char('\n')));
}

MessageBubbleView *MessageListView::realiseRow(const QString &id)
{
    for (int i = std::max(0, m_first); i <= m_last && i < m_rows.size(); ++i) {
        if (m_rows[i].id != id)
            continue;
        setHoveredRow(id);
        return m_widgets.value(id);
    }
    return nullptr;
}

void MessageListView::dropWidget(const QString &id)
{
    m_unmeasured.remove(id);
    if (MessageBubbleView *widget = m_widgets.take(id))
        retire(widget);
}

void MessageListView::dropAllWidgets()
{
    for (MessageBubbleView *widget : std::as_const(m_widgets))
        retire(widget);
    m_widgets.clear();
    m_unmeasured.clear();
}

void MessageListView::rebuildThinking()
{
    const bool bottom = m_stickToBottom;
    for (ThinkingBubbleView *thinking : std::as_const(m_thinking))
        retire(thinking);
    m_thinking.clear();
    auto add = [this](const QString &agentId) {
        const std::optional<Agent> member = memberOf(m_session, agentId);
        m_thinking.append(
            new ThinkingBubbleView(member ? member->name : QStringLiteral("Agent"), member, viewport()));
    };
    for (const QString &agentId : m_chat.thinkingAgentIds())
        add(agentId);
    if (const auto &typing = m_chat.queueTypingAgentId())
        add(*typing);
    m_loadingShown = wantsLoadingRow();
    m_loading->setVisible(m_loadingShown);
    afterTrailingChanged();
    if (bottom)
        scrollToBottom();
}

bool MessageListView::wantsLoadingRow() const
{
    return m_chat.isLoading() && m_chat.thinkingAgentIds().isEmpty() && !m_chat.queueTypingAgentId()
        && !m_chat.isDrainingQueue();
}

void MessageListView::updateLoadingRow()
{
    if (wantsLoadingRow() == m_loadingShown)
        return;
    const bool bottom = m_stickToBottom;
    m_loadingShown = !m_loadingShown;
    m_loading->setVisible(m_loadingShown);
    afterTrailingChanged();
    if (bottom)
        scrollToBottom();
}

void MessageListView::afterTrailingChanged()
{
    // Only the end of the list moves; no message row is laid out again.
    updateTrailingHeight();
    updateContentHeight();
    placeRows();
}

QList<QWidget *> MessageListView::trailingRows() const
{
    QList<QWidget *> rows(m_thinking.cbegin(), m_thinking.cend());
    if (m_loadingShown)
        rows.append(m_loading);
    return rows;
}

void MessageListView::updateOverlay()
{
    if (!m_overlay)
        return;
    // Outside a search and without a ring the layer is not there at all, so painting the rows
    // (the thinking dots, hover) costs nothing extra.
    const bool needed = m_chat.isSearching() || m_chat.highlightedMessageId().has_value();
    m_overlay->setVisible(needed);
    if (!needed)
        return;
    m_overlay->setGeometry(viewport()->rect());
    m_overlay->raise();
    m_overlay->update();
}
