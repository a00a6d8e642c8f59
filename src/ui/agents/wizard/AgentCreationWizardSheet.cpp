/*
 * Hosts a fresh AgentCreationWizardViewModel and its view in a fixed-size, window-modal dialog.
 * The first time the dialog is shown, stored agent names and connectors are loaded into the
 * wizard. The view's completion callback runs onComplete and then accepts; its cancel callback
 * rejects. Escape is swallowed here, so only the view decides what Escape does.
 */
#include "ui/agents/wizard/AgentCreationWizardSheet.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/wizard/AgentCreationWizardView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

AgentCreationWizardSheet::AgentCreationWizardSheet(
    AgentListViewModel &list, Dependencies dependencies, CompletionHandler onComplete, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("agentCreationWizardSheet"));
    setWindowTitle(tr("エージェントを追加"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    m_wizard = new AgentCreationWizardViewModel(std::move(dependencies.services), this);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_view = new AgentCreationWizardView(
        *m_wizard, std::move(dependencies.fetchModels),
        [this](const Agent &agent) {
            // The handler runs before accept(), while the dialog is still open.
            if (m_onComplete)
                m_onComplete(agent);
            accept();
        },
        [this] { reject(); }, this);
    frame->addWidget(m_view);
}

// The wizard is a child created before the view, so Qt's child cleanup would delete it first.
// Deleting the view here, in the destructor body, comes before that cleanup.
AgentCreationWizardSheet::~AgentCreationWizardSheet()
{
    // The view reads the wizard state until it goes: it goes first.
    delete m_view;
}

void AgentCreationWizardSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing loads; showing the same sheet again keeps the wizard's current state.
    if (!m_loaded) {
        m_loaded = true;
        loadInitialState();
    }
}

void AgentCreationWizardSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to the wizard's footer (see AgentCreationWizardView); it never closes the
    // sheet by itself.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject on Escape; accepting the event here stops that.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AgentCreationWizardSheet::loadInitialState()
{
    m_wizard->loadExistingAgentNames();
    m_list.loadAgents();
    // This platform has no on-device model: a stored row for it (from a database made
    // elsewhere) is not offered.
    QList<Connector> connectors;
    for (const Connector &connector : m_list.connectors()) {
        if (connector.command != QLatin1String("apple-intelligence"))
            connectors.append(connector);
    }
    if (connectors.isEmpty())
        return;
    // Every stored connector is listed as found, under the display name CLIDetector gives for its
    // command.
    QList<ConnectorDetectionResult> rows;
    for (const Connector &connector : connectors)
        rows.append({connector.command, CLIDetector::displayName(connector.command),
            DetectionStatus::found(connector)});
    m_wizard->setDetectedConnectors(connectors);
    m_wizard->setDetectionResults(rows);
    // Sign-in states are refreshed before the loop below reads them. The first signed-in connector
    // in list order is chosen, and none is chosen when no connector is signed in.
    m_wizard->refreshAuthStatuses();
    for (const Connector &connector : connectors) {
        if (m_wizard->isConnectorAuthenticated(connector.command)) {
            m_wizard->setConnector(connector.command);
            return;
        }
    }
}
