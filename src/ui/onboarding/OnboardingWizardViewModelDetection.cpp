// The onboarding's connector operations: detection of what is both present now and kept in the
// connector setup, the saved API connectors, the tools' sign-in states and the usable rule.
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/TimeFormat.h"
#include "connectors/ConnectorProbe.h"
#include "connectors/SandboxManager.h"
#include "platform/OnDeviceModel.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/DetectionRows.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QPointer>

#include <vector>

COLLOQUIN_DECLARE_LOG(lcOnboardingWizardVM)

namespace {

const QString kGemini = QStringLiteral("gemini");
const QString kCodex = QStringLiteral("codex");
const QString kOnDevice = QStringLiteral("apple-intelligence");

} // namespace

bool OnboardingWizardViewModel::onDeviceAvailable() const
{
    return m_services.onDeviceModel && m_services.onDeviceModel->isAvailable();
}

bool OnboardingWizardViewModel::isUsable(const Connector &connector) const
{
    if (connector.command == kOnDevice)
        return false;
    if (connector.command == kGemini || connector.command == kCodex)
        return ConnectorAuthStatusLookup::isSignedIn(m_connectorAuthStatuses, connector.command);
    return true;
}

QString OnboardingWizardViewModel::fallbackCommand() const
{
    return onDeviceAvailable() ? kOnDevice : QStringLiteral("claude");
}

QList<Connector> OnboardingWizardViewModel::usableStoredConnectors() const
{
    QList<Connector> stored;
    try {
        stored = dbManager().connectors().fetchAll();
    } catch (const std::exception &error) {
        // No connector then: new agents get the fallback command.
        qCWarning(lcOnboardingWizardVM).noquote()
            << QStringLiteral("Failed to load connectors: %1").arg(Error::describe(error));
        return {};
    }
    QList<Connector> usable;
    for (const Connector &connector : stored) {
        if (isUsable(connector))
            usable.append(connector);
    }
    return usable;
}

void OnboardingWizardViewModel::refreshAuthStatuses()
{
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    for (const QString &command : {kGemini, kCodex})
        statuses.insert(command,
            SandboxManager::isAuthenticated(command, ConnectorType::cli) ? ConnectorAuthStatus::authenticated()
                                                                         : ConnectorAuthStatus::notAuthenticated());
    setConnectorAuthStatuses(statuses);
}

bool OnboardingWizardViewModel::isStored(const QString &command) const
{
    return DetectionRows::isStored(dbManager().connectors(), command, lcOnboardingWizardVM());
}

void OnboardingWizardViewModel::setRowStatus(const QString &id, const DetectionStatus &status)
{
    if (DetectionRows::setStatus(m_detectionResults, id, status))
        Q_EMIT detectionResultsChanged();
}

void OnboardingWizardViewModel::keepDetected(const Connector &connector)
{
    for (Connector &kept : m_detectedConnectors) {
        if (kept.command == connector.command) {
            kept = connector;
            Q_EMIT detectedConnectorsChanged();
            return;
        }
    }
    m_detectedConnectors.append(connector);
    Q_EMIT detectedConnectorsChanged();
}

void OnboardingWizardViewModel::startDetection()
{
    const quint64 run = ++m_detectionRun;
    QList<ConnectorDetectionResult> rows;
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        rows.append({tool.command, CLIDetector::displayName(tool.command), DetectionStatus::pending()});
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        rows.append({server.id, server.name, DetectionStatus::pending()});
    if (onDeviceAvailable())
        rows.append({kOnDevice, CLIDetector::displayName(kOnDevice), DetectionStatus::pending()});
    // Earlier finds stay: a repeated detection replaces them by command.
    setDetectionResults(rows);
    detach(runDetection(run), lcOnboardingWizardVM(), QStringLiteral("Detecting connectors"));
}

QCoro::Task<> OnboardingWizardViewModel::runDetection(quint64 run)
{
    QPointer<OnboardingWizardViewModel> self(this);
    // The probes of a stage run side by side, each applying its result as it ends; a stage
    // ends when its last result is applied.
    std::vector<QCoro::Task<>> tools;
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        tools.push_back(detectTool(tool, run));
    for (QCoro::Task<> &tool : tools)
        co_await std::move(tool);
    if (!self || !isCurrentRun(run))
        co_return;
    std::vector<QCoro::Task<>> servers;
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        servers.push_back(probeServer(server, run));
    for (QCoro::Task<> &server : servers)
        co_await std::move(server);
    if (!self || !isCurrentRun(run))
        co_return;
    if (onDeviceAvailable())
        applyOnDevice();
    finishDetection();
}

QCoro::Task<> OnboardingWizardViewModel::detectTool(ConnectorTemplate tool, quint64 run)
{
    QPointer<OnboardingWizardViewModel> self(this);
    setRowStatus(tool.command, DetectionStatus::detecting());
    QCoro::Task<std::optional<Connector>> call = DetectionRows::detect(m_services.probe, tool, lcOnboardingWizardVM());
    const std::optional<Connector> found = co_await std::move(call);
    if (!self || !isCurrentRun(run))
        co_return;
    // Present now and kept in the connector setup; the find (not the stored row) is offered.
    if (found && isStored(tool.command)) {
        setRowStatus(tool.command, DetectionStatus::found(*found));
        keepDetected(*found);
    } else {
        setRowStatus(tool.command, DetectionStatus::notFound());
    }
}

QCoro::Task<> OnboardingWizardViewModel::probeServer(CLIDetector::LocalAPIServer server, quint64 run)
{
    QPointer<OnboardingWizardViewModel> self(this);
    setRowStatus(server.id, DetectionStatus::detecting());
    QCoro::Task<std::optional<qint64>> call = DetectionRows::probeServer(m_services.probe, server, lcOnboardingWizardVM());
    const std::optional<qint64> models = co_await std::move(call);
    if (!self || !isCurrentRun(run))
        co_return;
    // A count of 0 is an answer.
    if (!models || !isStored(server.id)) {
        setRowStatus(server.id, DetectionStatus::notFound());
        co_return;
    }
    const Connector connector = DetectionRows::localServerConnector(server, m_services.clock->now());
    setRowStatus(server.id, DetectionStatus::found(connector));
    keepDetected(connector);
}

void OnboardingWizardViewModel::applyOnDevice()
{
    Connector connector;
    connector.command = kOnDevice;
    connector.path = QStringLiteral("builtin");
    connector.detectedAt = TimeFormat::toIso(m_services.clock->now());
    connector.connectorType = ConnectorType::cli;
    const bool stored = isStored(kOnDevice);
    if (stored)
        keepDetected(connector);
    setRowStatus(kOnDevice, stored ? DetectionStatus::found(connector) : DetectionStatus::notFound());
}

void OnboardingWizardViewModel::finishDetection()
{
    if (DetectionRows::appendStoredAPIConnectors(
            dbManager().connectors(), m_detectedConnectors, m_detectionResults, lcOnboardingWizardVM())) {
        Q_EMIT detectedConnectorsChanged();
        Q_EMIT detectionResultsChanged();
    }
    refreshAuthStatuses();
    qCInfo(lcOnboardingWizardVM).noquote()
        << QStringLiteral("Async detection complete. Found %1 connectors").arg(m_detectedConnectors.size());
    Q_EMIT detectionFinished();
}
