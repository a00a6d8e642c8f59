#pragma once

#include "model/Agent.h"

#include <QWidget>

// The card shown when an agent's avatar is pressed: for now its name, its connector's display
// name and its persona's name (the full profile replaces this widget under the same name).
class AgentProfilePopover : public QWidget
{
    Q_OBJECT

public:
    explicit AgentProfilePopover(Agent agent, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }

private:
    Agent m_agent;
};
