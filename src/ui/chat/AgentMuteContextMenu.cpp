/*
 * Builds a menu action whose text and icon follow the agent's mute flag at construction. When
 * triggered, it asks the chat view model to set the opposite flag for this session and agent, then
 * reloads the session list.
 */
#include "ui/chat/AgentMuteContextMenu.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "ui/common/Icons.h"

AgentMuteContextMenu::AgentMuteContextMenu(
    Agent agent, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel, QObject *parent)
    : QAction(parent)
    , m_agent(std::move(agent))
    , m_session(std::move(session))
    , m_chatVM(chatVM)
    , m_appViewModel(appViewModel)
{
    if (m_agent.isMuted) {
        setText(m_agent.name + tr(" のミュートを解除"));
        setIcon(Icons::icon(QStringLiteral("speaker.wave.2")));
    } else {
        setText(m_agent.name + tr(" をミュート"));
        setIcon(Icons::icon(QStringLiteral("speaker.slash")));
    }
    connect(this, &QAction::triggered, this, [this] {
        // The flag comes from the copy taken at construction, so this action always requests the
        // opposite of that snapshot.
        m_chatVM.setAgentMuted(m_session.id, m_agent.id, !m_agent.isMuted);
        m_appViewModel.reloadSessions();
    });
}
