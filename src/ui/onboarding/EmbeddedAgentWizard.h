#pragma once

#include "model/Agent.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"

#include <QWidget>

#include <functional>
#include <memory>

class AgentCreationWizardView;
class AgentCreationWizardViewModel;

// The agent creation wizard as one step of the onboarding sheet, edge to edge. It keeps the
// wizard state it shows alive until its view is gone, so the onboarding may drop the state (or
// this host, with deleteLater) from inside the wizard's own callbacks.
class EmbeddedAgentWizard : public QWidget
{
    Q_OBJECT

public:
    EmbeddedAgentWizard(std::shared_ptr<AgentCreationWizardViewModel> wizard,
        AgentCreationWizardViewState::ModelFetcher fetchModels, std::function<void(const Agent &)> onComplete,
        std::function<void()> onCancel, QWidget *parent = nullptr);
    ~EmbeddedAgentWizard() override;

    AgentCreationWizardViewModel *wizard() const { return m_wizard.get(); }
    AgentCreationWizardView *view() const { return m_view; }

private:
    std::shared_ptr<AgentCreationWizardViewModel> m_wizard;
    AgentCreationWizardView *m_view = nullptr;
};
