#include "ui/chat/AgentAddPopover.h"

#include "app/AppViewModel.h"
#include "ui/chat/AgentAddRow.h"
#include "ui/chat/ChatStyle.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

AgentAddPopover::AgentAddPopover(const Session &session, const AppViewModel &appViewModel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agentAddPopover"));
    setMinimumWidth(220);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);

    auto *title = new QLabel(tr("エージェントを追加"), this);
    title->setFont(ChatStyle::font(13, QFont::DemiBold));
    title->setContentsMargins(4, 0, 4, 4);
    column->addWidget(title);

    const QList<Agent> agents = availableAgents(appViewModel.agents(), session);
    for (const Agent &agent : agents) {
        auto *row = new AgentAddRow(agent, this);
        connect(row, &AgentAddRow::tapped, this, [this, agent] { Q_EMIT agentSelected(agent); });
        column->addWidget(row);
        m_rows.append(row);
    }
    if (agents.isEmpty()) {
        m_empty = new QLabel(tr("追加可能なエージェントがありません"), this);
        m_empty->setFont(ChatStyle::font(11));
        m_empty->setContentsMargins(4, 0, 4, 0);
        ChatStyle::setTextColor(m_empty, ChatStyle::color(ColorToken::SecondaryText));
        column->addWidget(m_empty);
    }
}

QList<Agent> AgentAddPopover::availableAgents(const QList<Agent> &agents, const Session &session)
{
    QSet<QString> members;
    for (const Agent &member : session.agents)
        members.insert(member.id);
    QList<Agent> result;
    for (const Agent &agent : agents) {
        if (!members.contains(agent.id))
            result.append(agent);
    }
    return result;
}
