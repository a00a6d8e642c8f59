#pragma once

#include "app/ChatServices.h"
#include "model/Session.h"

#include <QHash>
#include <QWidget>

#include <memory>

class AppViewModel;
class ChatViewModel;
class MessageListView;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The chat screen of the selected session: a header with the session title, the message list and
// the composer. One chat view model serves every session shown in a row; another session
// re-targets it. Unsent texts are kept per session while the screen lives, never stored.
class ChatView : public QWidget
{
    Q_OBJECT

public:
    ChatView(ChatServices services, AppViewModel &app, const Session &session, QWidget *parent = nullptr);
    ~ChatView() override;

    // Shows another session (or the same one anew): keeps the draft of the one left, loads the
    // new one's messages and re-runs its cancelled agents.
    void setSession(const Session &session);

    const Session &session() const { return m_session; }
    ChatViewModel &chat() const { return *m_chat; }
    MessageListView *messageList() const { return m_list; }
    QPlainTextEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QLabel *titleLabel() const { return m_title; }
    bool isDebugMode() const { return m_debugMode; }

    // The composer's text goes to the view model with the pending attachments; blank text does
    // nothing.
    void send();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSession(const Session &session);
    void updateSendButton();

    std::unique_ptr<ChatViewModel> m_chat;
    AppViewModel &m_app;
    Session m_session;
    bool m_debugMode = false;
    QHash<QString, QString> m_drafts;
    QLabel *m_title = nullptr;
    MessageListView *m_list = nullptr;
    QPlainTextEdit *m_composer = nullptr;
    QToolButton *m_send = nullptr;
};
