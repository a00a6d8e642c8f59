/*
 * Keeps a column of AgentAddRow widgets between a title and an empty-state label. Every row is
 * rebuilt whenever a session is set or the app's agent list signals a change. Each row's tap is
 * forwarded as agentSelected with that row's agent.
 */
#include "ui/chat/AgentAddPopover.h"

#include "app/AppViewModel.h"
#include "ui/chat/AgentAddRow.h"
#include "ui/chat/ChatStyle.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

AgentAddPopover::AgentAddPopover(const Session &session, const AppViewModel &appViewModel, QWidget *parent)
    : QWidget(parent)
    , m_appViewModel(appViewModel)
    , m_session(session)
{
    setObjectName(QStringLiteral("agentAddPopover"));
    setMinimumWidth(220);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(4);

    auto *title = new QLabel(tr("エージェントを追加"), this);
    title->setFont(ChatStyle::font(13, QFont::DemiBold));
    title->setContentsMargins(4, 0, 4, 4);
    m_column->addWidget(title);

    m_empty = new QLabel(tr("追加可能なエージェントがありません"), this);
    m_empty->setFont(ChatStyle::font(11));
    m_empty->setContentsMargins(4, 0, 4, 0);
    ChatStyle::setTextColor(m_empty, ChatStyle::color(ColorToken::SecondaryText));
    m_column->addWidget(m_empty);

    connect(&appViewModel, &AppViewModel::agentsChanged, this, &AgentAddPopover::rebuild);
    rebuild();
}

void AgentAddPopover::setSession(const Session &session)
{
    m_session = session;
    rebuild();
}

void AgentAddPopover::rebuild()
{
    // Old rows are deleted and recreated rather than updated; deleting a widget also takes it out
    // of the layout.
    qDeleteAll(m_rows);
    m_rows.clear();
    const QList<Agent> agents = availableAgents(m_appViewModel.agents(), m_session);
    for (const Agent &agent : agents) {
        auto *row = new AgentAddRow(agent, this);
        // The agent is captured by value, so the signal carries the agent as it was when the row
        // was built.
        connect(row, &AgentAddRow::tapped, this, [this, agent] { Q_EMIT agentSelected(agent); });
        // Inserting at count() - 1 places each row just above the empty label, which stays last.
        // With the title and the label present, two agents go in at index 1 and then index 2.
        m_column->insertWidget(m_column->count() - 1, row);
        m_rows.append(row);
    }
    m_empty->setVisible(agents.isEmpty());
    // The host fits its content again when the list grew or shrank while open.
    if (QWidget *host = parentWidget(); host && host->isVisible()) {
        adjustSize();
        host->adjustSize();
    }
}

QList<Agent> AgentAddPopover::availableAgents(const QList<Agent> &agents, const Session &session)
{
    // Members are matched by id through a set. An agent sharing a member's id is dropped even if
    // its other fields differ.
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
