// The wizard's connector operations: its own detection, the saved API connectors, the sign-in
// states of the tools that need the application's own sign-in, and starting that sign-in.
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/TimeFormat.h"
#include "connectors/ConnectorProbe.h"
#include "connectors/SandboxManager.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/DetectionRows.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include <QPointer>

#include <vector>

COLLOQUIN_DECLARE_LOG(lcAgentCreationWizardVM)

namespace {

const QString kGemini = QStringLiteral("gemini");
const QString kCodex = QStringLiteral("codex");

bool needsOwnSignIn(const QString &command)
{
    return command == kGemini || command == kCodex;
}

} // namespace

const Connector *AgentCreationWizardViewModel::offered(const QString &command) const
{
    for (const Connector &connector : m_detectedConnectors) {
        if (connector.command == command)
            return &connector;
    }
    return nullptr;
}

bool AgentCreationWizardViewModel::hasStoredRow(const QString &command) const
{
    return DetectionRows::isStored(storage().connectors(), command, lcAgentCreationWizardVM());
}

void AgentCreationWizardViewModel::setRowStatus(const QString &id, const DetectionStatus &status)
{
    if (DetectionRows::setStatus(m_detectionResults, id, status))
        Q_EMIT detectionResultsChanged();
}

void AgentCreationWizardViewModel::startConnectorDetection()
{
    if (!m_detectedConnectors.isEmpty() || m_isDetecting)
        return;
    setIsDetecting(true);
    QList<ConnectorDetectionResult> rows;
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        rows.append({tool.command, CLIDetector::displayName(tool.command), DetectionStatus::pending()});
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        rows.append({server.id, server.name, DetectionStatus::pending()});
    setDetectionResults(rows);
    detach(runDetection(), lcAgentCreationWizardVM(), QStringLiteral("Detecting connectors"));
}

QCoro::Task<> AgentCreationWizardViewModel::runDetection()
{
    QPointer<AgentCreationWizardViewModel> self(this);
    // The probes of one phase run side by side, each applying its own result as it ends; the
    // phase ends when the last has.
    std::vector<QCoro::Task<>> tools;
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        tools.push_back(detectTool(tool));
    for (QCoro::Task<> &tool : tools)
        co_await std::move(tool);
    if (!self)
        co_return;
    std::vector<QCoro::Task<>> servers;
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        servers.push_back(probeServer(server));
    for (QCoro::Task<> &server : servers)
        co_await std::move(server);
    if (!self)
        co_return;
    finishDetection();
}

QCoro::Task<> AgentCreationWizardViewModel::detectTool(ConnectorTemplate tool)
{
    QPointer<AgentCreationWizardViewModel> self(this);
    setRowStatus(tool.command, DetectionStatus::detecting());
    QCoro::Task<std::optional<Connector>> call = DetectionRows::detect(m_services.probe, tool, lcAgentCreationWizardVM());
    const std::optional<Connector> found = co_await std::move(call);
    if (!self)
        co_return;
    // The stored row is only tested: the offer carries what this detection found.
    if (found && hasStoredRow(tool.command)) {
        setRowStatus(tool.command, DetectionStatus::found(*found));
        m_detectedConnectors.append(*found);
        Q_EMIT detectedConnectorsChanged();
    } else {
        setRowStatus(tool.command, DetectionStatus::notFound());
    }
}

QCoro::Task<> AgentCreationWizardViewModel::probeServer(CLIDetector::LocalAPIServer server)
{
    QPointer<AgentCreationWizardViewModel> self(this);
    setRowStatus(server.id, DetectionStatus::detecting());
    QCoro::Task<std::optional<qint64>> call = DetectionRows::probeServer(m_services.probe, server, lcAgentCreationWizardVM());
    const std::optional<qint64> models = co_await std::move(call);
    if (!self)
        co_return;
    if (!models || !hasStoredRow(server.id)) {
        setRowStatus(server.id, DetectionStatus::notFound());
        co_return;
    }
    const Connector connector = DetectionRows::localServerConnector(server, m_services.clock->now());
    setRowStatus(server.id, DetectionStatus::found(connector));
    m_detectedConnectors.append(connector);
    Q_EMIT detectedConnectorsChanged();
}

void AgentCreationWizardViewModel::finishDetection()
{
    appendSavedAPIConnectors();
    setIsDetecting(false);
    refreshAuthStatuses();
    for (const Connector &connector : m_detectedConnectors) {
        if (connector.command != QLatin1String("apple-intelligence")
            && isConnectorAuthenticated(connector.command)) {
            setConnector(connector.command);
            return;
        }
    }
    setConnector(QStringLiteral("claude"));
}

void AgentCreationWizardViewModel::appendSavedAPIConnectors()
{
    if (DetectionRows::appendStoredAPIConnectors(
            storage().connectors(), m_detectedConnectors, m_detectionResults, lcAgentCreationWizardVM())) {
        Q_EMIT detectedConnectorsChanged();
        Q_EMIT detectionResultsChanged();
    }
}

void AgentCreationWizardViewModel::refreshAuthStatuses()
{
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    for (const QString &command : {kGemini, kCodex}) {
        const Connector *connector = offered(command);
        const ConnectorType type = connector ? connector->connectorType : ConnectorType::cli;
        statuses.insert(command,
            SandboxManager::isAuthenticated(command, type) ? ConnectorAuthStatus::authenticated()
                                                           : ConnectorAuthStatus::notAuthenticated());
    }
    setConnectorAuthStatuses(statuses);
}

bool AgentCreationWizardViewModel::isConnectorAuthenticated(const QString &command) const
{
    if (const Connector *connector = offered(command);
        connector && connector->connectorType == ConnectorType::api)
        return true;
    if (!needsOwnSignIn(command))
        return true;
    return ConnectorAuthStatusLookup::isSignedIn(m_connectorAuthStatuses, command);
}

QStringList AgentCreationWizardViewModel::availableConnectors() const
{
    QStringList commands;
    for (const Connector &connector : m_detectedConnectors) {
        if (isConnectorAuthenticated(connector.command))
            commands.append(connector.command);
    }
    return commands;
}

void AgentCreationWizardViewModel::setAuthStatus(const QString &command, const ConnectorAuthStatus &status)
{
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    statuses.insert(command, status);
    setConnectorAuthStatuses(statuses);
}

void AgentCreationWizardViewModel::startAuthentication(const QString &command)
{
    std::optional<Connector> row;
    try {
        row = storage().connectors().fetch(command);
    } catch (const std::exception &error) {
        qCDebug(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Connector lookup for %1 failed: %2").arg(command, Error::describe(error));
    }
    if (!row) {
        setAuthStatus(command, ConnectorAuthStatus::error(tr("コネクタ未検出: ") + command));
        return;
    }
    try {
        const AuthScript script = m_services.sandbox->openAuthTerminal(row->executablePath(), command);
        if (script.openedInTerminal) {
            setAuthStatus(command, ConnectorAuthStatus::inProgress());
            return;
        }
        setAuthStatus(command,
            ConnectorAuthStatus::error(
                tr("ターミナルを開けませんでした。ターミナルで次を実行してください: %1")
                    .arg(script.command)));
    } catch (const std::exception &error) {
        const QString description = Error::describe(error);
        qCWarning(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Failed to start sign-in for %1: %2").arg(command, description);
        setAuthStatus(command, ConnectorAuthStatus::error(description));
    }
}
