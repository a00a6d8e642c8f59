#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QMenu>

class AppViewModel;
class ChatViewModel;

// The context menu of a member's avatar in the chat header: make or unmake the facilitator,
// mute or unmute, and ask the member to leave (the confirmation is the header's). The last
// member of a session cannot be asked to leave.
class MemberMenu : public QMenu
{
    Q_OBJECT

public:
    // Both view models must outlive the menu.
    MemberMenu(Agent member, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel,
        QWidget *parent = nullptr);

    QAction *facilitatorAction() const { return m_facilitator; }
    QAction *muteAction() const { return m_mute; }
    QAction *leaveAction() const { return m_leave; }

Q_SIGNALS:
    void removeRequested(const Agent &member);

private:
    Agent m_member;
    Session m_session;
    QAction *m_facilitator = nullptr;
    QAction *m_mute = nullptr;
    QAction *m_leave = nullptr;
};
