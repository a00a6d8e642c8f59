/*
 * Builds a member's context menu: a facilitator toggle, the mute submenu, and a leave action. The
 * facilitator actions call the chat view model and then reload the sessions. The leave action only
 * emits removeRequested.
 */
#include "ui/chat/MemberMenu.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "ui/chat/AgentMuteContextMenu.h"
#include "ui/common/Icons.h"

MemberMenu::MemberMenu(
    Agent member, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel, QWidget *parent)
    : QMenu(parent)
    , m_member(std::move(member))
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("memberMenu"));
    // The ids are copied into the lambdas, which capture only these ids and the view-model
    // references. The references are why both view models must outlive the menu.
    const QString sessionId = m_session.id;
    if (m_member.isFacilitator) {
        m_facilitator = addAction(Icons::icon(QStringLiteral("crown")), tr("ファシリテーターを解除"));
        connect(m_facilitator, &QAction::triggered, this, [&chatVM, &appViewModel, sessionId] {
            chatVM.setFacilitator(sessionId, std::nullopt);
            appViewModel.reloadSessions();
        });
    } else {
        m_facilitator = addAction(Icons::icon(QStringLiteral("crown.fill")), tr("ファシリテーターにする"));
        const QString agentId = m_member.id;
        connect(m_facilitator, &QAction::triggered, this, [&chatVM, &appViewModel, sessionId, agentId] {
            chatVM.setFacilitator(sessionId, agentId);
            appViewModel.reloadSessions();
        });
    }
    addSeparator();
    m_mute = new AgentMuteContextMenu(m_member, m_session, chatVM, appViewModel, this);
    addAction(m_mute);
    m_leave = addAction(Icons::icon(QStringLiteral("person.badge.minus"), ColorToken::Red),
        m_member.name + tr(" を退出させる"));
    // With one agent or none in the session, leaving is disabled.
    m_leave->setEnabled(m_session.agents.size() >= 2);
    // The lambda reads m_member through this; the connection lives as long as the menu.
    connect(m_leave, &QAction::triggered, this, [this] { Q_EMIT removeRequested(m_member); });
}
