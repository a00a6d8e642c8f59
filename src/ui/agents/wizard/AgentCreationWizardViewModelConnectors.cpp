// The wizard's connector operations: its own detection (the shared runner, every find appended),
// the sign-in states of the tools that need the application's own sign-in, and starting that sign-in.
#include "common/Error.h"
#include "common/Logging.h"
#include "connectors/SandboxManager.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/connectors/ConnectorDetectionRunner.h"

COLLOQUIN_DECLARE_LOG(lcAgentCreationWizardVM)

namespace {

// Returns true only for a command listed as a CLITool whose needsSignIn() is set; an unlisted
// command yields false, so isConnectorAuthenticated counts it as signed in.
bool needsOwnSignIn(const QString &command)
{
    const CLITool *tool = CLITool::find(command);
    return tool && tool->needsSignIn();
}

} // namespace

// Scans the detected connectors in order and returns the first whose command matches exactly, or
// nullptr when none does.
const Connector *AgentCreationWizardViewModel::offered(const QString &command) const
{
    for (const Connector &connector : detectedConnectors()) {
        if (connector.command == command)
            return &connector;
    }
    return nullptr;
}

void AgentCreationWizardViewModel::startConnectorDetection()
{
    // Detection starts at most once: a filled list or a run already under way returns without
    // starting another.
    if (!detectedConnectors().isEmpty() || m_isDetecting)
        return;
    // The flag goes up before the runner starts; finishDetection is what lowers it again.
    setIsDetecting(true);
    m_detection->start();
}

void AgentCreationWizardViewModel::followDetectionInProgress(std::shared_ptr<ConnectorDetectionRunner> source)
{
    m_detection->followRunInProgress(std::move(source));
}

void AgentCreationWizardViewModel::finishDetection()
{
    // Sign-in states are refreshed before the choice below, because isConnectorAuthenticated reads
    // them.
    setIsDetecting(false);
    refreshAuthStatuses();
    // Picks the first detected connector, other than the on-device one, that counts as signed in;
    // with detected [apple-intelligence, X] and X signed in, X is chosen. With no such connector
    // the preferred CLITool is chosen.
    for (const Connector &connector : detectedConnectors()) {
        if (connector.command != QLatin1String("apple-intelligence")
            && isConnectorAuthenticated(connector.command)) {
            setConnector(connector.command);
            return;
        }
    }
    setConnector(CLITool::preferred().command);
}

void AgentCreationWizardViewModel::refreshAuthStatuses()
{
    // Works on a copy of the current map: entries of commands outside the loop are kept, each
    // sign-in tool's entry is replaced, and the whole map is set in one call.
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    for (const CLITool &tool : CLITool::all()) {
        if (!tool.needsSignIn())
            continue;
        const QString &command = tool.command;
        const Connector *connector = offered(command);
        // A tool that was not detected is checked as a CLI connector.
        const ConnectorType type = connector ? connector->connectorType : ConnectorType::cli;
        statuses.insert(command,
            SandboxManager::isAuthenticated(command, type) ? ConnectorAuthStatus::authenticated()
                                                           : ConnectorAuthStatus::notAuthenticated());
    }
    setConnectorAuthStatuses(statuses);
}

bool AgentCreationWizardViewModel::isConnectorAuthenticated(const QString &command) const
{
    // An API connector on offer counts as signed in whatever the map says, and so does any command
    // without its own sign-in; only the rest read the stored status.
    if (const Connector *connector = offered(command);
        connector && connector->connectorType == ConnectorType::api)
        return true;
    if (!needsOwnSignIn(command))
        return true;
    return ConnectorAuthStatusLookup::isSignedIn(m_connectorAuthStatuses, command);
}

QStringList AgentCreationWizardViewModel::availableConnectors() const
{
    // Keeps detection order, dropping connectors that do not count as signed in.
    QStringList commands;
    for (const Connector &connector : detectedConnectors()) {
        if (isConnectorAuthenticated(connector.command))
            commands.append(connector.command);
    }
    return commands;
}

void AgentCreationWizardViewModel::setAuthStatus(const QString &command, const ConnectorAuthStatus &status)
{
    // Replaces any earlier status of the command and sets the whole map again.
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    statuses.insert(command, status);
    setConnectorAuthStatuses(statuses);
}

void AgentCreationWizardViewModel::startAuthentication(const QString &command)
{
    std::optional<Connector> row;
    // A lookup that throws is only logged at debug level and then handled like a missing row.
    try {
        row = storage().connectors().fetch(command);
    } catch (const std::exception &error) {
        qCDebug(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Connector lookup for %1 failed: %2").arg(command, Error::describe(error));
    }
    // Without a stored row there is no executable path to sign in with, so the status becomes an
    // error naming the command.
    if (!row) {
        setAuthStatus(command, ConnectorAuthStatus::error(tr("コネクタ未検出: ") + command));
        return;
    }
    try {
        const AuthScript script = m_services.sandbox->openAuthTerminal(row->executablePath(), command);
        // In progress only when a terminal actually opened; otherwise the error carries
        // script.command so the user can run it by hand.
        if (script.openedInTerminal) {
            setAuthStatus(command, ConnectorAuthStatus::inProgress());
            return;
        }
        setAuthStatus(command,
            ConnectorAuthStatus::error(
                tr("ターミナルを開けませんでした。ターミナルで次を実行してください: %1")
                    .arg(script.command)));
    } catch (const std::exception &error) {
        // An exception's description is both logged as a warning and shown as the command's error
        // status.
        const QString description = Error::describe(error);
        qCWarning(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Failed to start sign-in for %1: %2").arg(command, description);
        setAuthStatus(command, ConnectorAuthStatus::error(description));
    }
}
