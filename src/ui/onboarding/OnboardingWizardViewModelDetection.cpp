// The onboarding's connector operations: detection of what is both present now and kept in the
// connector setup (the shared runner, with the on-device row and one offer per command), the
// tools' sign-in states and the usable rule.
#include "common/Error.h"
#include "common/Logging.h"
#include "connectors/SandboxManager.h"
#include "model/CLITool.h"
#include "platform/OnDeviceModel.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/ConnectorDetectionRunner.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

COLLOQUIN_DECLARE_LOG(lcOnboardingWizardVM)

namespace {

// The on-device model's connector command. isUsable always refuses it, and fallbackCommand returns
// it when the model is available.
const QString kOnDevice = QStringLiteral("apple-intelligence");

} // namespace

bool OnboardingWizardViewModel::onDeviceAvailable() const
{
    // A missing model counts as unavailable, so isAvailable is only called on a model that is
    // present.
    return m_services.onDeviceModel && m_services.onDeviceModel->isAvailable();
}

bool OnboardingWizardViewModel::isUsable(const Connector &connector) const
{
    if (connector.command == kOnDevice)
        return false;
    // The answer comes from the stored status map, so it is only as fresh as the last
    // refreshAuthStatuses.
    if (const CLITool *tool = CLITool::find(connector.command); tool && tool->needsSignIn())
        return ConnectorAuthStatusLookup::isSignedIn(m_connectorAuthStatuses, connector.command);
    return true;
}

QString OnboardingWizardViewModel::fallbackCommand() const
{
    // With no on-device model, or one reporting unavailable, new agents get the preferred CLI
    // tool's command.
    return onDeviceAvailable() ? kOnDevice : CLITool::preferred().command;
}

QList<Connector> OnboardingWizardViewModel::usableStoredConnectors() const
{
    QList<Connector> stored;
    try {
        // A read failure is caught and gives an empty list, so callers go on to use the fallback
        // command.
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
    // The copy starts from the current map, so it keeps entries for commands not overwritten
    // below. Writing it back once means observers are notified at most once, and only if a status
    // changed.
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    for (const CLITool &tool : CLITool::all()) {
        if (tool.needsSignIn())
            statuses.insert(tool.command,
                SandboxManager::isAuthenticated(tool.command, ConnectorType::cli)
                    ? ConnectorAuthStatus::authenticated()
                    : ConnectorAuthStatus::notAuthenticated());
    }
    setConnectorAuthStatuses(statuses);
}

void OnboardingWizardViewModel::startDetection()
{
    // The shared runner carries out the run and drops the answers of stale runs. This call returns
    // at once.
    m_detection->start();
}

void OnboardingWizardViewModel::finishDetection()
{
    // The sign-in states are reread before detectionFinished is sent, so anyone waiting for that
    // signal sees them already updated.
    refreshAuthStatuses();
    qCInfo(lcOnboardingWizardVM).noquote()
        << QStringLiteral("Async detection complete. Found %1 connectors").arg(detectedConnectors().size());
    Q_EMIT detectionFinished();
}
