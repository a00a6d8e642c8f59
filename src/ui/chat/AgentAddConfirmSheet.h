#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QDialog>

class AppViewModel;
class ChatViewModel;
class QPushButton;

// The window-modal sheet that shows a chosen agent's profile and brings it into the shown
// session: "追加する" (Return) closes the sheet at once and adds the agent in the background,
// then reloads the session list; "キャンセル" (Escape) closes it without adding.
class AgentAddConfirmSheet : public QDialog
{
    Q_OBJECT

public:
    // Both view models must outlive the sheet; the addition itself survives the chat screen.
    AgentAddConfirmSheet(Agent agent, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel,
        QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    bool isAdding() const { return m_isAdding; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

    void confirmAdd();

private:
    Agent m_agent;
    Session m_session;
    ChatViewModel &m_chatVM;
    AppViewModel &m_appViewModel;
    bool m_isAdding = false;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};
