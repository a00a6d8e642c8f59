#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "model/Session.h"
#include "ui/chat/ChatEnvironment.h"
#include "ui/common/PopoverHost.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class BubbleBackground;
class MarkdownContentView;
class MarkdownTextView;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QToolButton;

// One entry of the conversation: the user's own messages on the right in a blue rounded
// rectangle (plain text with mentions), every other message on the left beside the author's
// avatar in a speech bubble (Markdown), with attachments, generated files, reaction chips, the
// emoji button shown on hover, and the context menu (copy, process details, delete).
class MessageBubbleView : public QWidget
{
    Q_OBJECT

public:
    MessageBubbleView(Message message, QString agentName, std::optional<Agent> agent,
        std::optional<Session> session, bool isDebugMode, const ChatEnvironment &environment,
        QWidget *parent = nullptr);

    const Message &message() const { return m_message; }

    // Parts a person sees, for tests and the list.
    BubbleBackground *bubble() const { return m_bubble; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *facilitatorBadge() const { return m_badge; }
    QLabel *executionTimeLabel() const { return m_executionTime; }
    QWidget *avatarWidget() const { return m_avatar; }
    MarkdownContentView *contentView() const { return m_content; }
    MarkdownTextView *userTextView() const { return m_userText; }
    const QList<QLabel *> &reactionChips() const { return m_chips; }
    QToolButton *emojiButton() const { return m_emojiButton; }
    qreal emojiButtonOpacity() const;
    PopoverHost *emojiPopover() const { return m_emojiPopover; }
    PopoverHost *profilePopover() const { return m_profilePopover; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }

    // The context menu as it opens now; the caller owns it.
    QMenu *createContextMenu(QWidget *parent);
    void copyText();
    void openEmojiPicker();
    void confirmDelete();
    void showAgentProfile();
    // The newest stored run of this message in a sheet; nothing without one or on a failed read.
    void showProcessDetails();
    QDialog *processSheet() const { return m_processSheet; }

Q_SIGNALS:
    void reactionChosen(const QString &messageId, const QString &emoji);
    void deleteConfirmed(const QString &messageId);
    void processDetailsRequested(const QString &messageId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader(bool isUser);
    QWidget *buildReactions(int leadingPadding);
    void setHovering(bool hovering);
    void updateEmojiButton();

    Message m_message;
    QString m_agentName;
    std::optional<Agent> m_agent;
    std::optional<Session> m_session;
    bool m_isDebugMode = false;
    ChatEnvironment m_environment;

    bool m_hovering = false;
    QWidget *m_column = nullptr;
    BubbleBackground *m_bubble = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_executionTime = nullptr;
    QWidget *m_avatar = nullptr;
    MarkdownContentView *m_content = nullptr;
    MarkdownTextView *m_userText = nullptr;
    QList<QLabel *> m_chips;
    QToolButton *m_emojiButton = nullptr;
    QGraphicsOpacityEffect *m_emojiOpacity = nullptr;
    QPointer<PopoverHost> m_emojiPopover;
    QPointer<PopoverHost> m_profilePopover;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QDialog> m_processSheet;
};
