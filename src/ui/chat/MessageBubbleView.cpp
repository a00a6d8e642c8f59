/*
 * Makes a shared MessageRowLayout interactive: the layout measures, places and paints the row, and
 * this widget keeps the per-view MessageRowLayout::State (selection, copied flags, sideways scroll
 * offsets) that painting and hit tests read. Mouse, key, wheel and tooltip events go to the
 * layout's hit tests and update that state, then trigger a repaint. Attachment and workspace-file
 * cards are real child widgets: their measured sizes feed every layout pass, and relayout moves
 * them into the rects the layout returns. The emoji button, popovers, context menu and dialogs are
 * created on demand and tracked so that isInUse can report any of them as open.
 */
#include "ui/chat/MessageBubbleView.h"

#include "common/Error.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/chat/AttachmentCardView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/EmojiPickerView.h"
#include "ui/chat/TimerDelayScheduler.h"
#include "ui/chat/WorkspaceArtifactCardView.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/ProcessDetailSheet.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

// Builds a new row layout from the message and hands it to the shared-row constructor. knownNames
// starts empty, and the workspace path comes from the environment.
MessageBubbleView::MessageBubbleView(Message message, QString agentName, std::optional<Agent> agent,
    std::optional<Session> session, bool isDebugMode, const ChatEnvironment &environment, QWidget *parent)
    : MessageBubbleView(
        std::make_shared<MessageRowLayout>(MessageRowLayout::Inputs {.message = std::move(message),
            .agentName = std::move(agentName),
            .agent = std::move(agent),
            .session = std::move(session),
            .workspacePath = environment.workspacePath,
            .knownNames = {}}),
        isDebugMode, environment, parent)
{
}

MessageBubbleView::MessageBubbleView(
    std::shared_ptr<MessageRowLayout> row, bool isDebugMode, const ChatEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_isDebugMode(isDebugMode)
    , m_environment(environment)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One copied flag per block, all false, so copyCode and isCodeCopied can index by block
    // number. The list is sized from the block count at construction only.
    m_state.copied = QList<bool>(m_row->blocks().size(), false);
    // Cards are created once, in the order of m_row->cards(), so card i in m_cards pairs with slot
    // i in every later layout pass and in relayout.
    buildCards();
}

MessageBubbleView::~MessageBubbleView() = default;

void MessageBubbleView::buildCards()
{
    const Message &message = m_row->message();
    for (const MessageRowLayout::CardSlot &slot : m_row->cards()) {
        // An artifact slot indexes the message's workspace files and any other slot indexes its
        // attachments. The static_cast gives both branches of the conditional the common QWidget*
        // type.
        QWidget *card = slot.isArtifact
            ? static_cast<QWidget *>(
                new WorkspaceArtifactCardView(message.metadata.workspaceFiles->at(slot.index), m_environment, this))
            : new AttachmentCardView(message.attachments.at(slot.index), m_environment, this);
        m_cards << card;
    }
}

QList<MessageRowLayout::CardSize> MessageBubbleView::cardSizes() const
{
    QList<MessageRowLayout::CardSize> sizes;
    for (QWidget *card : m_cards) {
        // The card's preferred size is raised to its minimum hint and its minimum, then capped by
        // its maximum. For example, a hint of 300×80 with a minimum of 320×0 and a maximum of
        // 400×60 gives 320×60.
        const QSize size = card->sizeHint()
                               .expandedTo(card->minimumSizeHint())
                               .expandedTo(card->minimumSize())
                               .boundedTo(card->maximumSize());
        const auto *attachment = qobject_cast<AttachmentCardView *>(card);
        const auto *artifact = qobject_cast<WorkspaceArtifactCardView *>(card);
        // Each size carries whether the card asks to widen. The layout pairs these entries with
        // its card slots by position.
        sizes.append({size, (attachment && attachment->widens()) || (artifact && artifact->widens())});
    }
    return sizes;
}

int MessageBubbleView::heightForWidth(int width) const
{
    // The width is clamped to at least 1, so a zero or negative width never reaches the layout.
    // The call lays the shared row out at that width, which is why paintEvent compares widths
    // before painting.
    return m_row->layout(std::max(1, width), cardSizes());
}

QSize MessageBubbleView::sizeHint() const
{
    // A width of 0 or 1 falls back to 600, so a hint asked for before a real resize still measures
    // the row at a usable width.
    const int width = this->width() > 1 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

QSize MessageBubbleView::minimumSizeHint() const
{
    // The fixed minimum is 160 wide and one avatar tall, whatever the content.
    return {160, MessageRowLayout::kAvatarSize};
}

void MessageBubbleView::relayout()
{
    // Fresh card sizes go in and card rects come out. The loop stops at the shorter of the two
    // lists if their counts differ.
    m_row->layout(std::max(1, width()), cardSizes());
    for (int i = 0; i < m_cards.size() && i < m_row->cards().size(); ++i)
        m_cards[i]->setGeometry(m_row->cards()[i].rect);
    // The emoji button exists only after the first hover, so it is moved only when present.
    if (m_emojiButton)
        m_emojiButton->setGeometry(m_row->emojiButtonRect());
}

void MessageBubbleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MessageBubbleView::paintEvent(QPaintEvent *event)
{
    // The list may have measured the shared row at another width: lay it out for this one.
    if (m_row->width() != width())
        relayout();
    // The view paints with its own state, so two views of one shared row keep separate selections,
    // copied flags and scroll offsets.
    QPainter painter(this);
    m_row->paint(painter, m_state, event->rect());
}

bool MessageBubbleView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        // chipAt returns -1 when the point is off every chip. Passing the chip's rect ties the
        // tooltip to that area. The event is consumed in both branches.
        const int chip = m_row->chipAt(help->pos());
        if (chip >= 0)
            QToolTip::showText(help->globalPos(), m_row->chips()[chip].tooltip, this, m_row->chips()[chip].rect);
        else
            QToolTip::hideText();
        return true;
    }
    // Both events re-run the layout, repaint, and tell the parent layout that the height for a
    // width may have changed. The event still goes on to QWidget afterwards.
    case QEvent::PaletteChange:
    case QEvent::LayoutRequest: // a card's size changed (its picture's size became known)
        relayout();
        update();
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QPointF MessageBubbleView::pieceLocal(int piece, const QPoint &position) const
{
    // Converts a widget point into one text piece's coordinates. The piece origin depends on the
    // current state, so it is computed from m_state each time.
    return QPointF(position) - m_row->pieceOrigin(piece, m_state);
}

void MessageBubbleView::updateCursor(const QPoint &position)
{
    // Copy buttons, the show-more control and the avatar (only when the row has an agent) take the
    // pointing hand before any text does. Over selectable text, a link gives the pointing hand and
    // plain text gives the I-beam.
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_row->copyButtonAt(position) >= 0 || m_row->showMoreRect().contains(position)
        || (m_row->agent() && m_row->avatarRect().contains(position))) {
        shape = Qt::PointingHandCursor;
    } else if (const int piece = m_row->selectablePieceAt(position, m_state); piece >= 0) {
        const auto &text = *m_row->pieces()[piece].text;
        shape = text.linkAt(pieceLocal(piece, position)) >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor;
    }
    // The cursor is set only when its shape changes, so ordinary moves do no redundant work.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void MessageBubbleView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // The pending link and avatar state is reset on every press, so a right or middle press also
    // drops a click started earlier.
    m_pressedLink = -1;
    m_pressedLinkPiece = -1;
    m_pressedAvatar = false;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Hit tests run in order: copy button, show more, avatar, then text. The first match consumes
    // the press, so pressing a copy button never starts a selection.
    if (const int block = m_row->copyButtonAt(position); block >= 0) {
        copyCode(block);
        return;
    }
    if (m_row->showMoreRect().contains(position)) {
        Q_EMIT showMoreRequested(m_row->message().id);
        return;
    }
    // The avatar press is only recorded here. The profile opens on release, and only if the
    // release is still inside the avatar, so dragging off it cancels.
    if (m_row->avatarRect().contains(position)) {
        m_pressedAvatar = true;
        return;
    }
    const int piece = m_row->selectablePieceAt(position, m_state);
    // Any left press that reaches this point clears the old selection. An anchor piece of -1 tells
    // mouseMoveEvent that a drag has nothing to select.
    clearSelection();
    if (piece < 0) {
        m_anchorPiece = -1;
        return;
    }
    const ChatTextLayout &text = *m_row->pieces()[piece].text;
    const QPointF local = pieceLocal(piece, position);
    m_anchorPiece = piece;
    // The anchor is a character position in the piece. A press on a link also remembers the link
    // index and its piece, and mouseReleaseEvent checks both.
    m_anchor = text.positionAt(local);
    if (const qsizetype link = text.linkAt(local); link >= 0) {
        m_pressedLink = int(link);
        m_pressedLinkPiece = piece;
    }
}

void MessageBubbleView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // Hover follows the column rect on every move, including during a drag.
    setHovering(m_row->columnRect().contains(position));
    if (!(event->buttons() & Qt::LeftButton) || m_anchorPiece < 0) {
        updateCursor(position);
        return;
    }
    const ChatTextLayout &text = *m_row->pieces()[m_anchorPiece].text;
    // The pointer is measured against the anchor piece even when it is over another piece, so a
    // selection never spans pieces. With an anchor of 12 and a pointer at 5, the selection is {5,
    // 12}.
    const qsizetype current = text.positionAt(pieceLocal(m_anchorPiece, position));
    m_state.selectionPiece = m_anchorPiece;
    m_state.selection = {std::min(m_anchor, current), std::max(m_anchor, current)};
    // m_pressedLinkPiece is left as it is, because it is only read while m_pressedLink is at least
    // 0.
    if (!m_state.selection.isEmpty())
        m_pressedLink = -1; // a drag selects instead of following the link
    update();
}

void MessageBubbleView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The profile opens only when both the press and the release fall on the avatar.
        if (m_pressedAvatar && m_row->avatarRect().contains(position))
            showAgentProfile();
        // A link is followed only when nothing was selected and the release lands on the same link
        // index in the same piece. Pressing link 2 and releasing over link 3 does nothing.
        if (m_pressedLink >= 0 && m_state.selection.isEmpty()) {
            const ChatTextLayout &text = *m_row->pieces()[m_pressedLinkPiece].text;
            if (text.linkAt(pieceLocal(m_pressedLinkPiece, position)) == m_pressedLink)
                activateLink(m_pressedLinkPiece, m_pressedLink);
        }
        // On platforms with a selection clipboard, as under X11, a finished selection is also
        // placed there.
        if (!m_state.selection.isEmpty() && QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    m_pressedLink = -1;
    m_pressedAvatar = false;
    QWidget::mouseReleaseEvent(event);
}

void MessageBubbleView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const int piece = m_row->selectablePieceAt(position, m_state);
    if (event->button() != Qt::LeftButton || piece < 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const ChatTextLayout &text = *m_row->pieces()[piece].text;
    // select also moves the anchor piece to this piece, so a later Select All covers this piece.
    select(piece, text.wordAt(text.positionAt(pieceLocal(piece, position))));
}

void MessageBubbleView::keyPressEvent(QKeyEvent *event)
{
    // With no selection, the copy shortcut falls through to QWidget.
    if (event->matches(QKeySequence::Copy) && !m_state.selection.isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && m_anchorPiece >= 0) {
        // Select All covers the whole text of the last pressed piece only, not the whole message.
        // It needs an anchor, so it does nothing before a press on text.
        select(m_anchorPiece, {0, m_row->pieces()[m_anchorPiece].text->text().size()});
        return;
    }
    QWidget::keyPressEvent(event);
}

void MessageBubbleView::wheelEvent(QWheelEvent *event)
{
    // Code and tables wider than the bubble scroll sideways; everything else goes to the list.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const int block = m_row->scrollingBlockAt(event->position().toPoint());
    // Ignoring the event leaves mostly vertical or zero-x scrolls, and scrolls outside any
    // scrolling block, to the parent list.
    if (block < 0 || delta.x() == 0 || std::abs(delta.x()) < std::abs(delta.y())) {
        event->ignore();
        return;
    }
    const MessageRowLayout::Block &target = m_row->blocks()[block];
    // For content 900 wide in a 600-wide rect, the limit is 300, and narrower content gives 0. A
    // delta of -30 from offset 100 gives 130, clamped to the range [0, 300].
    const int limit = std::max(0, target.contentWidth - target.scrollRect.width());
    m_state.scrollOffsets[block] = std::clamp(m_state.scrollOffsets.value(block) - delta.x(), 0, limit);
    update();
    event->accept();
}

void MessageBubbleView::contextMenuEvent(QContextMenuEvent *event)
{
    // Right-clicks outside the bubble are ignored so the parent can handle them.
    if (!m_row->bubbleRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The depth counts open menus and drops when a menu is destroyed, which delete-on-close does
    // after it closes. isInUse therefore stays true while any menu is shown, and popup does not
    // block.
    ++m_menuDepth;
    connect(menu, &QObject::destroyed, this, [this] { --m_menuDepth; });
    menu->popup(event->globalPos());
}

void MessageBubbleView::enterEvent(QEnterEvent *event)
{
    // Entering counts as hovering only when the pointer is over the column rect, matching
    // mouseMoveEvent.
    setHovering(m_row->columnRect().contains(event->position().toPoint()));
    QWidget::enterEvent(event);
}

void MessageBubbleView::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

QString MessageBubbleView::selectedText() const
{
    // With no selected piece, the result is an empty string.
    if (m_state.selectionPiece < 0)
        return {};
    return m_row->pieces()[m_state.selectionPiece].text->textOf(m_state.selection);
}

void MessageBubbleView::select(int piece, ChatTextLayout::Span span)
{
    // An out-of-range piece is ignored and leaves the selection as it was.
    if (piece < 0 || piece >= int(m_row->pieces().size()))
        return;
    m_anchorPiece = piece;
    m_state.selectionPiece = piece;
    m_state.selection = span;
    update();
}

void MessageBubbleView::clearSelection()
{
    // Nothing to clear means no repaint.
    if (m_state.selectionPiece < 0 && m_state.selection.isEmpty())
        return;
    m_state.selectionPiece = -1;
    m_state.selection = {};
    update();
}

bool MessageBubbleView::isInUse() const
{
    // The dialog members are QPointers, so a dialog that deleted itself on close reads as null and
    // no longer counts. The popovers count only while visible.
    return !m_state.selection.isEmpty() || m_menuDepth > 0 || (m_emojiPopover && m_emojiPopover->isVisible())
        || (m_profilePopover && m_profilePopover->isVisible()) || m_deleteConfirmation || m_processSheet;
}

bool MessageBubbleView::activateLink(int piece, qsizetype rangeIndex)
{
    // Returns false for an out-of-range piece or range, a range that is not a link, or no opener.
    // Otherwise it returns the opener's result.
    if (piece < 0 || piece >= int(m_row->pieces().size()))
        return false;
    const InlineText &text = m_row->pieces()[piece].text->inlineText();
    if (rangeIndex < 0 || rangeIndex >= text.ranges.size())
        return false;
    const InlineRange &range = text.ranges[rangeIndex];
    if (range.style != InlineRange::Style::Link || !m_environment.opener)
        return false;
    return m_environment.opener->openLink(range.target);
}

void MessageBubbleView::copyCode(int block)
{
    // Only code blocks can be copied, and any other index is ignored.
    if (block < 0 || block >= m_row->blocks().size() || m_row->blocks()[block].kind != ContentBlock::Kind::Code)
        return;
    QGuiApplication::clipboard()->setText(m_row->blocks()[block].code);
    m_state.copied[block] = true;
    update();
    // The environment's scheduler is used when one is given, otherwise the shared timer scheduler.
    DelayScheduler &scheduler = m_environment.scheduler
        ? *m_environment.scheduler
        : static_cast<DelayScheduler &>(TimerDelayScheduler::shared());
    // Each press resets on its own, whatever happened since.
    scheduler.schedule(kCopiedDuration, this, [this, block] {
        // The flag goes false kCopiedDuration (1500 ms) after each press. With presses at 0 and
        // 1000 ms, the first reset at 1500 ms clears the flag only 500 ms after the second press.
        m_state.copied[block] = false;
        update();
    });
}

bool MessageBubbleView::isCodeCopied(int block) const
{
    return block >= 0 && block < m_state.copied.size() && m_state.copied[block];
}

qreal MessageBubbleView::emojiButtonOpacity() const
{
    // The opacity reads 0 until the button exists.
    return m_emojiOpacity ? m_emojiOpacity->opacity() : 0.0;
}

void MessageBubbleView::setHovering(bool hovering)
{
    // Only real changes act. The first hover creates the button, and every change starts a fade.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        ensureEmojiButton();
    updateEmojiButton();
}

void MessageBubbleView::ensureEmojiButton()
{
    if (m_emojiButton)
        return;
    // The button starts fully transparent, so updateEmojiButton fades it in rather than it
    // appearing abruptly.
    m_emojiButton = new QToolButton(this);
    m_emojiButton->setAutoRaise(true);
    m_emojiButton->setIcon(Icons::icon(QStringLiteral("face.smiling"), ColorToken::SecondaryText));
    m_emojiButton->setIconSize(QSize(11, 11));
    m_emojiButton->setFixedSize(MessageRowLayout::kEmojiButtonSize, MessageRowLayout::kEmojiButtonSize);
    m_emojiButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 9px; padding: 4px; }")
            .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Control))));
    m_emojiOpacity = new QGraphicsOpacityEffect(m_emojiButton);
    m_emojiOpacity->setOpacity(0);
    m_emojiButton->setGraphicsEffect(m_emojiOpacity);
    connect(m_emojiButton, &QToolButton::clicked, this, &MessageBubbleView::openEmojiPicker);
    // The button is placed at once, because relayout moves it only on later passes.
    m_emojiButton->setGeometry(m_row->emojiButtonRect());
    m_emojiButton->show();
}

void MessageBubbleView::updateEmojiButton()
{
    if (!m_emojiOpacity)
        return;
    // The button stays fully visible while the emoji picker is open, even after the pointer
    // leaves.
    const qreal target = m_hovering || (m_emojiPopover && m_emojiPopover->isVisible()) ? 1.0 : 0.0;
    // A new 150 ms animation runs from the current opacity to the target, and it deletes itself
    // when it stops.
    auto *animation = new QPropertyAnimation(m_emojiOpacity, "opacity", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QMenu *MessageBubbleView::createContextMenu(QWidget *parent)
{
    // contextMenuEvent gives the menu delete-on-close; other callers own what they get.
    auto *menu = new QMenu(parent);
    menu->addAction(
        Icons::icon(QStringLiteral("doc.on.doc")), tr("Copy Text"), this, &MessageBubbleView::copyText);
    const MessageRole role = m_row->message().role;
    // The process-details entry appears only in debug mode and only for agent or autonomous
    // messages.
    const bool hasProcess = role == MessageRole::Agent || role == MessageRole::Autonomous;
    if (m_isDebugMode && hasProcess) {
        const QString id = m_row->message().id;
        // The signal is emitted first, then the sheet opens if a process log can be read.
        menu->addAction(Icons::icon(QStringLiteral("terminal")), tr("プロセス詳細を表示"), this, [this, id] {
            Q_EMIT processDetailsRequested(id);
            showProcessDetails();
        });
    }
    menu->addSeparator();
    menu->addAction(Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("Delete Message"), this,
        &MessageBubbleView::confirmDelete);
    return menu;
}

void MessageBubbleView::showProcessDetails()
{
    // Without a log provider, or without a stored log for this message id, nothing opens.
    if (!m_environment.processLogOf)
        return;
    const std::optional<ProcessLog> log = m_environment.processLogOf(m_row->message().id);
    if (!log)
        return;
    // The sheet deletes itself on close, and that clears the m_processSheet pointer.
    auto *sheet = new ProcessDetailSheet(*log, m_row->agentName(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_processSheet = sheet;
    sheet->open();
}

void MessageBubbleView::copyText()
{
    QGuiApplication::clipboard()->setText(m_row->message().content);
}

void MessageBubbleView::openEmojiPicker()
{
    ensureEmojiButton();
    // A new picker and host are made for each opening.
    auto *picker = new EmojiPickerView(6, 32, 4);
    auto *host = new PopoverHost(picker, this);
    m_emojiPopover = host;
    const QString id = m_row->message().id;
    // The message id is captured when the picker opens. A choice emits the reaction and then
    // closes the popover.
    connect(picker, &EmojiPickerView::selected, this, [this, host, id](const QString &emoji) {
        Q_EMIT reactionChosen(id, emoji);
        host->close();
    });
    // Closing schedules the host's deletion and refreshes the button's fade target, since the
    // picker no longer holds the button visible.
    connect(host, &PopoverHost::closed, this, [this, host] {
        host->deleteLater();
        updateEmojiButton();
    });
    host->popUp(this, m_row->emojiButtonRect());
    updateEmojiButton();
}

void MessageBubbleView::confirmDelete()
{
    // The box opens without blocking. Only the Delete button emits deleteConfirmed; Cancel or
    // closing the box just closes it.
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Delete this message?"));
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    const QString id = m_row->message().id;
    connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT deleteConfirmed(id); });
    m_deleteConfirmation = box;
    box->open();
}

void MessageBubbleView::showAgentProfile()
{
    if (!m_row->agent())
        return;
    // A new popover is made per click and deleted once it closes.
    auto *host = new PopoverHost(new AgentProfilePopover(*m_row->agent()), this);
    m_profilePopover = host;
    connect(host, &PopoverHost::closed, host, &QObject::deleteLater);
    host->popUp(this, m_row->avatarRect());
}
