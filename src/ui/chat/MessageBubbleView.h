#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "model/Session.h"
#include "ui/chat/ChatEnvironment.h"
#include "ui/chat/MessageRowLayout.h"
#include "ui/common/PopoverHost.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QMenu;
class QToolButton;

// One entry of the conversation as the person works with it: the row drawn from its
// MessageRowLayout, with its text selectable by mouse and keyboard, live links that open on a
// click, code blocks whose "Copy" button copies the code, code and tables that scroll sideways,
// chip tooltips, the author's profile on a click on the avatar, the emoji button shown on hover,
// the context menu (copy, process details, delete), and the attachment and generated-file cards
// as widgets in their places.
class MessageBubbleView : public QWidget
{
    Q_OBJECT

public:
    MessageBubbleView(Message message, QString agentName, std::optional<Agent> agent,
        std::optional<Session> session, bool isDebugMode, const ChatEnvironment &environment,
        QWidget *parent = nullptr);
    // Shows a row the caller already made (the list keeps them across scrolling).
    MessageBubbleView(std::shared_ptr<MessageRowLayout> row, bool isDebugMode, const ChatEnvironment &environment,
        QWidget *parent = nullptr);
    ~MessageBubbleView() override;

    const Message &message() const { return m_row->message(); }
    const MessageRowLayout &row() const { return *m_row; }
    MessageRowLayout::BubbleKind bubbleKind() const { return m_row->bubbleKind(); }
    const QList<QWidget *> &cards() const { return m_cards; }

    // The emoji button exists from the first time the pointer is over the row.
    QToolButton *emojiButton() const { return m_emojiButton; }
    qreal emojiButtonOpacity() const;
    PopoverHost *emojiPopover() const { return m_emojiPopover; }
    PopoverHost *profilePopover() const { return m_profilePopover; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    QDialog *processSheet() const { return m_processSheet; }
    // Something of the row is open or chosen: a popover, a menu, a dialog or a text selection.
    bool isInUse() const;

    // The context menu as it opens now; the caller owns it.
    QMenu *createContextMenu(QWidget *parent);
    void copyText();
    void openEmojiPicker();
    void confirmDelete();
    void showAgentProfile();
    // The newest stored run of this message in a sheet; nothing without one or on a failed read.
    void showProcessDetails();

    // Text selection inside one piece of the row's text.
    QString selectedText() const;
    void select(int piece, ChatTextLayout::Span span);
    void clearSelection();
    // What a click on the link range `rangeIndex` of `piece` does; false when it is no live link.
    bool activateLink(int piece, qsizetype rangeIndex);
    // The copy button of the code block at `block`.
    void copyCode(int block);
    bool isCodeCopied(int block) const;
    int scrollOffset(int block) const { return m_state.scrollOffsets.value(block); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr std::chrono::milliseconds kCopiedDuration {1500};

Q_SIGNALS:
    void reactionChosen(const QString &messageId, const QString &emoji);
    void deleteConfirmed(const QString &messageId);
    void processDetailsRequested(const QString &messageId);
    // The "show more" control of a cut message was pressed.
    void showMoreRequested(const QString &messageId);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildCards();
    QList<MessageRowLayout::CardSize> cardSizes() const;
    void relayout();
    void setHovering(bool hovering);
    void ensureEmojiButton();
    void updateEmojiButton();
    void updateCursor(const QPoint &position);
    QPointF pieceLocal(int piece, const QPoint &position) const;

    std::shared_ptr<MessageRowLayout> m_row;
    bool m_isDebugMode = false;
    ChatEnvironment m_environment;
    MessageRowLayout::State m_state;
    QList<QWidget *> m_cards;

    bool m_hovering = false;
    int m_anchorPiece = -1;
    qsizetype m_anchor = 0;
    int m_pressedLink = -1;
    int m_pressedLinkPiece = -1;
    bool m_pressedAvatar = false;
    int m_menuDepth = 0;

    QToolButton *m_emojiButton = nullptr;
    QGraphicsOpacityEffect *m_emojiOpacity = nullptr;
    QPointer<PopoverHost> m_emojiPopover;
    QPointer<PopoverHost> m_profilePopover;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QDialog> m_processSheet;
};
