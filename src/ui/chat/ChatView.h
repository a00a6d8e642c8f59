#pragma once

#include "app/ChatServices.h"
#include "model/Session.h"

#include <QHash>
#include <QWidget>

#include <memory>

class AppViewModel;
class ChatViewModel;
class MessageInputView;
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
    MessageInputView *messageInput() const { return m_input; }
    QPlainTextEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QLabel *titleLabel() const { return m_title; }
    bool isDebugMode() const { return m_debugMode; }

    // The composer's text and the pending attachments go to the view model; both are emptied at
    // once, before the message is stored. Blank text without attachments is the view model's to
    // drop.
    void send();
    // Stops the session's running agents.
    void stop();

private:
    void showSession(const Session &session);

    std::unique_ptr<ChatViewModel> m_chat;
    AppViewModel &m_app;
    Session m_session;
    bool m_debugMode = false;
    QHash<QString, QString> m_drafts;
    QLabel *m_title = nullptr;
    MessageListView *m_list = nullptr;
    MessageInputView *m_input = nullptr;
    QPlainTextEdit *m_composer = nullptr; // the composer's text field
    QToolButton *m_send = nullptr;
};
