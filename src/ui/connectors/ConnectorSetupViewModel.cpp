/*
 * Holds the connector set-up sheet's state as properties that the screens read and change. Most
 * setters assign through assignChanged and emit only on a real change; rows, saved connectors,
 * available models and the form mode emit on every call. Changing the API type, key, base URL or
 * auth method discards the connection test, so a result never stands for other inputs. The reset
 * methods restore both wizards' defaults, and backToList() returns to the list and clears them.
 * Network work runs through one AbortableNetwork owned here; it is aborted when the sheet closes
 * and when the model is destroyed.
 */
#include "ui/connectors/ConnectorSetupViewModel.h"

#include "clients/AbortableNetwork.h"
#include "common/AssignChanged.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "connectors/CLIDetector.h"
#include "model/CLITool.h"
#include "storage/DatabaseManager.h"

// Defines the category that the sign-in file declares.
COLLOQUIN_LOG(lcConnectorSetupVM, "ConnectorSetupVM")

ConnectorSetupViewModel::ConnectorSetupViewModel(ConnectorSetupServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(new AbortableNetwork(this))
    , m_apiBaseURL(openAIBaseURL())
{
}

// A test still waiting resumes later, from the event loop, finds the view model gone and ends.
ConnectorSetupViewModel::~ConnectorSetupViewModel()
{
    m_network->abortAll();
}

void ConnectorSetupViewModel::abandonNetworkWork()
{
    // The sheet calls this from done(), so closing stops a connection test that is still running.
    m_network->abortAll();
}

const QSet<QString> &ConnectorSetupViewModel::authRequiredCommands()
{
    // Built once, on first use, from the tool table: the commands of the tools that need a
    // sign-in.
    static const QSet<QString> commands = [] {
        QSet<QString> set;
        for (const CLITool &tool : CLITool::all()) {
            if (tool.needsSignIn())
                set.insert(tool.command);
        }
        return set;
    }();
    return commands;
}

const QSet<QString> &ConnectorSetupViewModel::reservedCommands()
{
    static const QSet<QString> commands = [] {
        // Six fixed names plus every tool's command; the QSet drops any repeats.
        QSet<QString> set {QStringLiteral("ollama"), QStringLiteral("lmstudio"),
            QStringLiteral("apple-intelligence"), QStringLiteral("chatgpt-api"), QStringLiteral("claude-api"),
            QStringLiteral("gemini-api")};
        for (const CLITool &tool : CLITool::all())
            set.insert(tool.command);
        return set;
    }();
    return commands;
}

QString ConnectorSetupViewModel::openAIBaseURL() const
{
    // Used as the starting base URL at construction and on every form reset.
    return m_services.api.endpoints.openAI.toString();
}

std::optional<ConnectorAuthStatus> ConnectorSetupViewModel::authStatus(const QString &command) const
{
    // Returns nullopt when no status was ever recorded for the command, which differs from a
    // recorded status.
    const auto it = m_connectorAuthStatuses.constFind(command);
    if (it == m_connectorAuthStatuses.cend())
        return std::nullopt;
    return *it;
}

// --- Setters -----------------------------------------------------------------------------------

void ConnectorSetupViewModel::setRows(const QList<ConnectorRow> &rows)
{
    // Emits even when the list is unchanged.
    m_rows = rows;
    Q_EMIT rowsChanged();
}

void ConnectorSetupViewModel::setConnectorAuthStatuses(const ConnectorAuthStatuses &statuses)
{
    if (assignChanged(m_connectorAuthStatuses, statuses))
        Q_EMIT connectorAuthStatusesChanged();
}

void ConnectorSetupViewModel::setIsDetecting(bool detecting)
{
    if (assignChanged(m_isDetecting, detecting))
        Q_EMIT isDetectingChanged();
}

void ConnectorSetupViewModel::setSavedAPIConnectors(const QList<Connector> &connectors)
{
    m_savedAPIConnectors = connectors;
    Q_EMIT savedAPIConnectorsChanged();
}

void ConnectorSetupViewModel::setSheetMode(SheetMode mode)
{
    if (assignChanged(m_sheetMode, mode))
        Q_EMIT sheetModeChanged();
}

void ConnectorSetupViewModel::setCLIWizardStep(CLIWizardStep step)
{
    if (assignChanged(m_cliWizardStep, step))
        Q_EMIT cliWizardStepChanged();
}

void ConnectorSetupViewModel::setAPIWizardStep(APIWizardStep step)
{
    if (assignChanged(m_apiWizardStep, step))
        Q_EMIT apiWizardStepChanged();
}

void ConnectorSetupViewModel::setManualCLIPath(const QString &path)
{
    if (assignChanged(m_manualCLIPath, path))
        Q_EMIT manualCLIPathChanged();
}

void ConnectorSetupViewModel::setDetectedAdapterType(const std::optional<AdapterType> &type)
{
    if (assignChanged(m_detectedAdapterType, type))
        Q_EMIT detectedAdapterTypeChanged();
}

void ConnectorSetupViewModel::setManualCLIValidationError(const std::optional<QString> &error)
{
    if (assignChanged(m_manualCLIValidationError, error))
        Q_EMIT manualCLIValidationErrorChanged();
}

void ConnectorSetupViewModel::setManualCLIModel(const QString &model)
{
    if (assignChanged(m_manualCLIModel, model))
        Q_EMIT manualCLIOptionsChanged();
}

void ConnectorSetupViewModel::setManualCLIEffort(const QString &effort)
{
    if (assignChanged(m_manualCLIEffort, effort))
        Q_EMIT manualCLIOptionsChanged();
}

void ConnectorSetupViewModel::setManualCLIWebSearch(bool enabled)
{
    if (assignChanged(m_manualCLIWebSearch, enabled))
        Q_EMIT manualCLIOptionsChanged();
}

void ConnectorSetupViewModel::setManualCLIBashTool(bool enabled)
{
    if (assignChanged(m_manualCLIBashTool, enabled))
        Q_EMIT manualCLIOptionsChanged();
}

void ConnectorSetupViewModel::setManualCLICodexSandboxMode(const QString &mode)
{
    if (assignChanged(m_manualCLICodexSandboxMode, mode))
        Q_EMIT manualCLIOptionsChanged();
}

void ConnectorSetupViewModel::setIsAddingCLI(bool adding)
{
    if (assignChanged(m_isAddingCLI, adding))
        Q_EMIT isAddingCLIChanged();
}

void ConnectorSetupViewModel::setAPIConnectorType(APIConnectorType type)
{
    if (!assignChanged(m_apiConnectorType, type))
        return;
    Q_EMIT apiConnectorTypeChanged();
    // The type's signal goes out first, then any test for the old type is dropped; nothing happens
    // when the type is the same.
    discardConnectionTest();
}

void ConnectorSetupViewModel::setAPIKey(const QString &key)
{
    if (!assignChanged(m_apiKey, key))
        return;
    Q_EMIT apiKeyChanged();
    discardConnectionTest();
}

void ConnectorSetupViewModel::setAPIBaseURL(const QString &url)
{
    if (!assignChanged(m_apiBaseURL, url))
        return;
    Q_EMIT apiBaseURLChanged();
    discardConnectionTest();
}

void ConnectorSetupViewModel::setAPIDisplayName(const QString &name)
{
    if (assignChanged(m_apiDisplayName, name))
        Q_EMIT apiDisplayNameChanged();
    // Clears the name error on every call, even when the name itself did not change.
    setAPIDisplayNameError(std::nullopt);
}

void ConnectorSetupViewModel::setIsTestingConnection(bool testing)
{
    if (assignChanged(m_isTestingConnection, testing))
        Q_EMIT isTestingConnectionChanged();
}

void ConnectorSetupViewModel::setIsConnectionSuccessful(bool successful)
{
    if (assignChanged(m_isConnectionSuccessful, successful))
        Q_EMIT isConnectionSuccessfulChanged();
}

void ConnectorSetupViewModel::setConnectionTestResult(const std::optional<QString> &result)
{
    if (assignChanged(m_connectionTestResult, result))
        Q_EMIT connectionTestResultChanged();
}

void ConnectorSetupViewModel::setHasSaveFailed(bool failed)
{
    if (assignChanged(m_hasSaveFailed, failed))
        Q_EMIT hasSaveFailedChanged();
}

void ConnectorSetupViewModel::setAvailableAPIModels(const QList<ConnectorModel> &models)
{
    m_availableAPIModels = models;
    Q_EMIT availableAPIModelsChanged();
}

void ConnectorSetupViewModel::setAPIFormMode(const APIFormMode &mode)
{
    // Emits on every call; modes are not compared.
    m_apiFormMode = mode;
    Q_EMIT apiFormModeChanged();
}

void ConnectorSetupViewModel::setAPIURLDuplicateError(const std::optional<QString> &error)
{
    if (assignChanged(m_apiURLDuplicateError, error))
        Q_EMIT apiURLDuplicateErrorChanged();
}

void ConnectorSetupViewModel::setAPIDisplayNameError(const std::optional<QString> &error)
{
    if (assignChanged(m_apiDisplayNameError, error))
        Q_EMIT apiDisplayNameErrorChanged();
}

void ConnectorSetupViewModel::setAuthMethod(AuthMethod method)
{
    if (!assignChanged(m_authMethod, method))
        return;
    Q_EMIT authMethodChanged();
    discardConnectionTest();
}

void ConnectorSetupViewModel::setIsOAuthInProgress(bool inProgress)
{
    if (assignChanged(m_isOAuthInProgress, inProgress))
        Q_EMIT isOAuthInProgressChanged();
}

void ConnectorSetupViewModel::setOAuthError(const std::optional<QString> &error)
{
    if (assignChanged(m_oauthError, error))
        Q_EMIT oauthErrorChanged();
}

void ConnectorSetupViewModel::setIsOAuthAuthenticated(bool authenticated)
{
    if (assignChanged(m_isOAuthAuthenticated, authenticated))
        Q_EMIT isOAuthAuthenticatedChanged();
}

void ConnectorSetupViewModel::setOAuthTokenRef(const std::optional<QString> &ref)
{
    if (assignChanged(m_oauthTokenRef, ref))
        Q_EMIT oauthTokenRefChanged();
}

void ConnectorSetupViewModel::setIsAuthMethodLocked(bool locked)
{
    if (assignChanged(m_isAuthMethodLocked, locked))
        Q_EMIT isAuthMethodLockedChanged();
}

void ConnectorSetupViewModel::setIsSavingAPIConnector(bool saving)
{
    if (assignChanged(m_isSavingAPIConnector, saving))
        Q_EMIT isSavingAPIConnectorChanged();
}

void ConnectorSetupViewModel::setDeleteBlockedAlert(bool shown)
{
    if (assignChanged(m_deleteBlockedAlert, shown))
        Q_EMIT deleteBlockedAlertChanged();
}

void ConnectorSetupViewModel::setDeleteBlockedAgentNames(const QStringList &names)
{
    if (assignChanged(m_deleteBlockedAgentNames, names))
        Q_EMIT deleteBlockedAgentNamesChanged();
}

void ConnectorSetupViewModel::setDidSave(bool saved)
{
    if (assignChanged(m_didSave, saved))
        Q_EMIT didSaveChanged();
}

// --- Resets and navigation ----------------------------------------------------------------------

void ConnectorSetupViewModel::resetManualCLIForm()
{
    // The step goes back first; the sheet re-chooses the default button on that signal.
    setCLIWizardStep(CLIWizardStep::pathInput);
    setManualCLIPath(QString());
    setDetectedAdapterType(std::nullopt);
    setManualCLIValidationError(std::nullopt);
    setManualCLIModel(QString());
    setManualCLIEffort(QString());
    setManualCLIWebSearch(false);
    setManualCLIBashTool(false);
    // The sandbox mode resets to "workspace-write" rather than to an empty string.
    setManualCLICodexSandboxMode(QStringLiteral("workspace-write"));
}

void ConnectorSetupViewModel::resetAPIForm()
{
    setAPIFormMode(APIFormMode::adding());
    setAPIConnectorType(APIConnectorType::openaiCompatible);
    setAPIKey(QString());
    setAPIBaseURL(openAIBaseURL());
    setAPIDisplayName(QString());
    setAPIDisplayNameError(std::nullopt);
    // Also when no value changed: a test still running belongs to the form left behind.
    discardConnectionTest();
    // Returning to key sign-in; the OAuth state is cleared after it.
    setAuthMethod(AuthMethod::apiKey);
    setIsOAuthInProgress(false);
    setOAuthError(std::nullopt);
    setIsOAuthAuthenticated(false);
    setOAuthTokenRef(std::nullopt);
    // Recomputed from the freshly reset fields.
    refreshAuthMethodLock();
}

void ConnectorSetupViewModel::backToList()
{
    // The mode changes first, so the sheet's reaction (showing the list or completing) runs before
    // the forms are cleared.
    setSheetMode(SheetMode::list);
    resetManualCLIForm();
    resetAPIForm();
    // resetAPIForm() leaves the wizard step alone; the return to provider selection happens here.
    setAPIWizardStep(APIWizardStep::selectProvider);
}

void ConnectorSetupViewModel::loadSavedAPIConnectors()
{
    try {
        QList<Connector> api;
        // Storage returns every connector; only those of API type are kept.
        for (const Connector &connector : m_services.storage->connectors().fetchAll()) {
            if (connector.connectorType == ConnectorType::api)
                api.append(connector);
        }
        setSavedAPIConnectors(api);
    } catch (const std::exception &error) {
        qCCritical(lcConnectorSetupVM, "Failed to load API connectors: %s", error.what());
    }
}
