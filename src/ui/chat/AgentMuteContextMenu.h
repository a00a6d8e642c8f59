#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QAction>

class AppViewModel;
class ChatViewModel;

// The mute / unmute entry of a member's menu in the chat header: "<name> のミュートを解除" with
// "speaker.wave.2" while muted, "<name> をミュート" with "speaker.slash" otherwise. Triggering it
// flips the member's mute in this session and reloads the session list.
class AgentMuteContextMenu : public QAction
{
    Q_OBJECT

public:
    // Both view models must outlive the action.
    AgentMuteContextMenu(Agent agent, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel,
        QObject *parent = nullptr);

private:
    Agent m_agent;
    Session m_session;
    ChatViewModel &m_chatVM;
    AppViewModel &m_appViewModel;
};
