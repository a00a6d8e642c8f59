#pragma once

#include "model/Agent.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/wizard/AgentCreationWizardSheet.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>

class AgentListViewModel;
class ColloquinApplication;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QListWidget;
class QMenu;
class TutorialTargetRegistry;

// The agents' part of the sidebar: two tabs (agents, connectors) switched by two checkable
// buttons, the add button, the agent rows with their context menu, the empty state and the
// delete confirmation. The list model carries out every change; the panel keeps the selection
// and the pending deletion. Registers the tab content as `agentList` and the add button as
// `addAgent` for the coach marks.
class AgentPanelView : public QWidget
{
    Q_OBJECT

public:
    enum class Tab { agents, connectors };

    // `reloadAppAgents` rereads the app-wide agents after a vacation change or a deletion.
    AgentPanelView(AgentListViewModel &model, TutorialTargetRegistry *targets,
        std::function<void()> reloadAppAgents, QWidget *parent = nullptr);
    ~AgentPanelView() override;

    // The panel as the main window's sidebar shows it, over the application's services.
    static QWidget *create(ColloquinApplication &app, QWidget *parent);

    Tab selectedTab() const { return m_tab; }
    void selectTab(Tab tab);
    QAbstractButton *tabButton(Tab tab) const;
    QAbstractButton *addButton() const { return m_add; }
    QListWidget *agentList() const { return m_agentList; }
    // The connectors tab (null until it is first selected): the list, or the empty state with
    // its detect button.
    QListWidget *connectorList() const { return m_connectorList; }
    QStackedWidget *connectorsPage() const { return m_connectorsPage; }
    QWidget *connectorsEmptyState() const { return m_connectorsEmpty; }
    QAbstractButton *detectConnectorsButton() const { return m_detectConnectors; }
    QWidget *emptyState() const { return m_empty; }
    QAbstractButton *detectButton() const { return m_detect; }
    QWidget *content() const { return m_stack; }
    std::optional<QString> selectedAgentId() const;

    // What each editor sheet needs; until it is set the panel offers no editing ("Edit", the
    // rows' double click and the add button stay off).
    using EditorDependencies = std::function<AgentEditorSheet::Dependencies()>;
    void setEditorDependencies(EditorDependencies dependencies);
    // Presents the agent editor for `agent`, or its new-agent layout for none; the open one,
    // if any, stays.
    void openEditor(const std::optional<Agent> &agent);
    AgentEditorSheet *editor() const { return m_editor; }

    // What each creation wizard needs; until it is set the add button stays hidden. The add
    // button opens the wizard; a created agent reloads the lists here and app-wide.
    using WizardDependencies = std::function<AgentCreationWizardSheet::Dependencies()>;
    void setWizardDependencies(WizardDependencies dependencies);
    // Presents the creation wizard; the open one, if any, stays.
    void openWizard();
    AgentCreationWizardSheet *wizard() const { return m_wizard; }
    // Opens the connector set-up (its list); until it is set, the connectors tab's add button,
    // the rows' double click and their "編集" stay off. Closing it reloads the list model.
    void setConnectorSetup(AgentEditorSheet::ConnectorSetupPresenter present);
    void openConnectorSetup();
    QDialog *connectorSetup() const { return m_connectorSetup; }
    // The context menu of a connector's row.
    QMenu *buildConnectorMenu(QWidget *parent);

    // The context menu of an agent's row, built from the agent as it is now.
    QMenu *buildMenu(const Agent &agent, QWidget *parent);
    // Opens the delete confirmation for `agent`; null when none is open.
    void confirmDeletion(const Agent &agent);
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    const std::optional<Agent> &agentToDelete() const { return m_agentToDelete; }

Q_SIGNALS:
    // A deletion confirmed in the alert has finished (removed or not).
    void deletionFinished(bool removed);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildAgents();
    void rebuildConnectors();
    void highlightSelection(QListWidget *list);
    void showMenuAt(const QPoint &position);
    QCoro::Task<> deleteConfirmed(Agent agent);

    AgentListViewModel &m_model;
    QPointer<TutorialTargetRegistry> m_targets;
    std::function<void()> m_reloadAppAgents;
    Tab m_tab = Tab::agents;
    // The connectors tab's rows are made when it is chosen; until then a change only marks them.
    bool m_connectorsStale = true;
    bool m_shownBefore = false;
    std::optional<Agent> m_agentToDelete;

    QButtonGroup *m_tabs = nullptr;
    QAbstractButton *m_add = nullptr;
    QStackedWidget *m_stack = nullptr;
    QStackedWidget *m_agentsPage = nullptr;
    QListWidget *m_agentList = nullptr;
    QWidget *m_empty = nullptr;
    QAbstractButton *m_detect = nullptr;
    QStackedWidget *m_connectorsPage = nullptr;
    QListWidget *m_connectorList = nullptr;
    QWidget *m_connectorsEmpty = nullptr;
    QAbstractButton *m_detectConnectors = nullptr;
    QPointer<QMessageBox> m_confirmation;
    EditorDependencies m_editorDependencies;
    QPointer<AgentEditorSheet> m_editor;
    WizardDependencies m_wizardDependencies;
    QPointer<AgentCreationWizardSheet> m_wizard;
    AgentEditorSheet::ConnectorSetupPresenter m_presentConnectorSetup;
    QPointer<QDialog> m_connectorSetup;
};
