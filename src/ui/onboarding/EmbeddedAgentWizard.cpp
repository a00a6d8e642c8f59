/*
 * Hosts an AgentCreationWizardView edge to edge, passing it the wizard view model by reference
 * along with the model fetcher and the completion and cancel callbacks. The host's shared_ptr
 * keeps that view model alive for as long as the view exists.
 */
#include "ui/onboarding/EmbeddedAgentWizard.h"

#include "ui/agents/wizard/AgentCreationWizardView.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include <QVBoxLayout>

EmbeddedAgentWizard::EmbeddedAgentWizard(std::shared_ptr<AgentCreationWizardViewModel> wizard,
    AgentCreationWizardViewState::ModelFetcher fetchModels, std::function<void(const Agent &)> onComplete,
    std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_wizard(std::move(wizard))
{
    setObjectName(QStringLiteral("embeddedAgentWizard"));
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_view = new AgentCreationWizardView(
        *m_wizard, std::move(fetchModels), std::move(onComplete), std::move(onCancel), this);
    frame->addWidget(m_view);
}

// Members are destroyed before QWidget's destructor deletes child widgets, so m_wizard would be
// released while the view still exists; deleting the view here reverses that order.
EmbeddedAgentWizard::~EmbeddedAgentWizard()
{
    // The view reads the wizard state until it goes: it goes first.
    delete m_view;
}
