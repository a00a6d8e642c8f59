#pragma once

#include "model/Agent.h"

#include <QHash>
#include <QList>
#include <QWidget>

class AgentSelectionCard;
class QGridLayout;
class QLabel;
class QToolButton;
class SessionCreationWizardViewModel;

// The wizard's second step: a card per offered agent in two columns, the selection count with a
// clear button, or the empty state when there are no agents. Which agents are locked (tool not
// signed in) is read once each time the step is entered, never while it is shown.
class WizardAgentStep : public QWidget
{
    Q_OBJECT

public:
    WizardAgentStep(SessionCreationWizardViewModel &model, QList<Agent> agents, QWidget *parent = nullptr);

    // Reads the connectors and sign-in states again and rebuilds the cards.
    void enter();
    // Re-reads the model's selection and facilitator.
    void refresh();

    const QList<AgentSelectionCard *> &cards() const { return m_cards; }
    AgentSelectionCard *card(const QString &agentId) const;
    QLabel *countLabel() const { return m_count; }
    QToolButton *clearButton() const { return m_clear; }
    QWidget *emptyState() const { return m_empty; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    SessionCreationWizardViewModel &m_model;
    QList<Agent> m_agents;
    QList<AgentSelectionCard *> m_cards;
    QGridLayout *m_grid = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyText = nullptr;
};
