#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QWidget>

class AgentAddRow;
class AppViewModel;
class QLabel;
class QVBoxLayout;

// The list of the application's agents that are not yet members of the shown session, for the
// chat header's add button (shown inside a PopoverHost). Agents on vacation are offered too.
// While open it follows the members and the app's agents as they change.
class AgentAddPopover : public QWidget
{
    Q_OBJECT

public:
    // `appViewModel` must outlive the popover.
    AgentAddPopover(const Session &session, const AppViewModel &appViewModel, QWidget *parent = nullptr);

    // Lists the agents that can join `session` now.
    void setSession(const Session &session);

    // The app's agents in their order, without the session's members (matched by id).
    static QList<Agent> availableAgents(const QList<Agent> &agents, const Session &session);

    const QList<AgentAddRow *> &rows() const { return m_rows; }
    // Visible only while no agent can be added.
    QLabel *emptyLabel() const { return m_empty; }

Q_SIGNALS:
    void agentSelected(const Agent &agent);

private:
    void rebuild();

    const AppViewModel &m_appViewModel;
    Session m_session;
    QVBoxLayout *m_column = nullptr;
    QList<AgentAddRow *> m_rows;
    QLabel *m_empty = nullptr;
};
