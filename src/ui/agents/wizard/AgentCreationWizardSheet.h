#pragma once

#include "model/Agent.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"

#include <QDialog>

#include <functional>

class AgentCreationWizardView;
class AgentListViewModel;

// The sheet the agent sidebar opens to create an agent: a fresh wizard state for every
// presentation, the wizard view in a fixed 640 × 560 frame, and on showing, the stored agents'
// names and the sidebar's stored connectors loaded into the state. Cancelling (the wizard's
// "キャンセル" or the window's close button, on any step) stores nothing and drops whatever is
// still pending; completing hands the stored agent to `onComplete` and closes the sheet.
class AgentCreationWizardSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 560;

    struct Dependencies
    {
        AgentCreationWizardViewModel::Services services;
        AgentCreationWizardViewState::ModelFetcher fetchModels;
    };
    using CompletionHandler = std::function<void(const Agent &)>;

    // `list` must outlive the sheet.
    AgentCreationWizardSheet(AgentListViewModel &list, Dependencies dependencies,
        CompletionHandler onComplete, QWidget *parent = nullptr);
    ~AgentCreationWizardSheet() override;

    AgentCreationWizardViewModel &wizard() const { return *m_wizard; }
    AgentCreationWizardView *view() const { return m_view; }

    // Fills the wizard state from storage: names, then the sidebar's connectors (newest first,
    // without a stored on-device row) with their rows, sign-in states and the first usable one
    // chosen. With no stored connector the connector step detects on its own.
    void loadInitialState();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AgentListViewModel &m_list;
    CompletionHandler m_onComplete;
    AgentCreationWizardViewModel *m_wizard = nullptr;
    AgentCreationWizardView *m_view = nullptr;
    bool m_loaded = false;
};
