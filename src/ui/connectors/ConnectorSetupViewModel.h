#pragma once

#include "app/ConnectorSetupServices.h"
#include "model/Connector.h"
#include "model/ConnectorAuthStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class AbortableNetwork;

// The state of one connector set-up sheet (or of the settings window's connectors tab): the
// detected rows with their switches, the tools' sign-in states, the saved API connectors, which
// screen and wizard step shows, the form that adds a tool by its path and the form that tests,
// saves, edits and deletes an API connector. Keeps nothing of its own between instances: what
// lasts is in the connectors table and the Secret Service.
//
// GUI thread only. Every setter notifies only when the value changes, except for `rows`,
// `savedAPIConnectors`, `availableAPIModels` and `apiFormMode`, which notify on every
// assignment. Nothing waits on the GUI thread: detection, the version probe, the connection
// test, the account sign-in and every Secret Service access run as coroutines, and each checks
// that the view model still exists before it touches it again.
//
// A connection test's result belongs to the values it tested: any change of the provider, the
// key, the base URL or the sign-in method drops it (a test still running then ends unheard),
// and the save button stores only values that passed one. The tests go through a network
// access manager of the view model's own, aborted when it is abandoned or destroyed, so that
// a closed sheet leaves no request running out its time limit.
//
// A stored connector that agents use is never removed by switching its row off: the removal
// is refused with the same alert as a refused delete, and the row is switched on again.
class ConnectorSetupViewModel : public QObject
{
    Q_OBJECT

public:
    enum class SheetMode { list, cliWizard, apiWizard };
    enum class CLIWizardStep { pathInput, adapterDetected };
    enum class APIWizardStep { selectProvider, credentials };

    // Adding a new API connector, or editing a saved one.
    struct APIFormMode
    {
        std::optional<Connector> editing;

        static APIFormMode adding() { return {}; }
        static APIFormMode editingConnector(const Connector &connector) { return {connector}; }
        bool isEditing() const { return editing.has_value(); }
    };

    struct ConnectorRowKind
    {
        enum class Case { localAPI, cli, remoteAPI, builtin };

        Case kind = Case::cli;
        qint64 modelCount = 0; // localAPI: what the server listed when last probed

        static ConnectorRowKind localAPI(qint64 modelCount) { return {Case::localAPI, modelCount}; }
        static ConnectorRowKind cli() { return {Case::cli, 0}; }
        static ConnectorRowKind builtin() { return {Case::builtin, 0}; }
    };

    struct DetectionStatus
    {
        enum class Case { found, outdated, pending, detecting, notFound };

        Case kind = Case::pending;
        std::optional<Connector> connector; // found and outdated
        QString minimumVersion; // outdated

        static DetectionStatus found(const Connector &connector) { return {Case::found, connector, {}}; }
        static DetectionStatus outdated(const Connector &connector, const QString &minimum)
        {
            return {Case::outdated, connector, minimum};
        }
        static DetectionStatus pending() { return {Case::pending, std::nullopt, {}}; }
        static DetectionStatus detecting() { return {Case::detecting, std::nullopt, {}}; }
        static DetectionStatus notFound() { return {Case::notFound, std::nullopt, {}}; }
        // Only a found connector is usable: switched, saved, counted.
        bool isFound() const { return kind == Case::found; }
    };

    // One detected connector. `id` is always the command of the connector its status carries.
    struct ConnectorRow
    {
        QString id;
        QString displayName;
        DetectionStatus status;
        bool isEnabled = false;
        ConnectorRowKind kind;
    };

    explicit ConnectorSetupViewModel(ConnectorSetupServices services, QObject *parent = nullptr);
    // Aborts the connection test still running.
    ~ConnectorSetupViewModel() override;

    // The sheet that shows this view model closed: a connection test still running is aborted
    // and any later one fails at once.
    void abandonNetworkWork();

    // The tools whose sign-in is tracked and required before they may be saved switched on.
    static const QSet<QString> &authRequiredCommands();
    // The commands an API connector may not take from its display name.
    static const QSet<QString> &reservedCommands();
    // The OpenAI API base URL, as the form starts with it.
    QString openAIBaseURL() const;

    // --- Fields -------------------------------------------------------------------------

    const QList<ConnectorRow> &rows() const { return m_rows; }
    void setRows(const QList<ConnectorRow> &rows);
    const ConnectorAuthStatuses &connectorAuthStatuses() const { return m_connectorAuthStatuses; }
    void setConnectorAuthStatuses(const ConnectorAuthStatuses &statuses);
    std::optional<ConnectorAuthStatus> authStatus(const QString &command) const;
    bool isDetecting() const { return m_isDetecting; }
    void setIsDetecting(bool detecting);
    const QList<Connector> &savedAPIConnectors() const { return m_savedAPIConnectors; }
    void setSavedAPIConnectors(const QList<Connector> &connectors);
    // The saved API connectors a list shows as API rows, in their order: a local server stored
    // by detection already shows as its own row and is left out.
    QList<Connector> remoteAPIConnectors() const;

    SheetMode sheetMode() const { return m_sheetMode; }
    void setSheetMode(SheetMode mode);
    CLIWizardStep cliWizardStep() const { return m_cliWizardStep; }
    void setCLIWizardStep(CLIWizardStep step);
    APIWizardStep apiWizardStep() const { return m_apiWizardStep; }
    void setAPIWizardStep(APIWizardStep step);

    const QString &manualCLIPath() const { return m_manualCLIPath; }
    void setManualCLIPath(const QString &path);
    const std::optional<AdapterType> &detectedAdapterType() const { return m_detectedAdapterType; }
    void setDetectedAdapterType(const std::optional<AdapterType> &type);
    const std::optional<QString> &manualCLIValidationError() const { return m_manualCLIValidationError; }
    void setManualCLIValidationError(const std::optional<QString> &error);
    // The second step's options: shown and edited there, stored nowhere.
    const QString &manualCLIModel() const { return m_manualCLIModel; }
    void setManualCLIModel(const QString &model);
    const QString &manualCLIEffort() const { return m_manualCLIEffort; }
    void setManualCLIEffort(const QString &effort);
    bool manualCLIWebSearch() const { return m_manualCLIWebSearch; }
    void setManualCLIWebSearch(bool enabled);
    bool manualCLIBashTool() const { return m_manualCLIBashTool; }
    void setManualCLIBashTool(bool enabled);
    const QString &manualCLICodexSandboxMode() const { return m_manualCLICodexSandboxMode; }
    void setManualCLICodexSandboxMode(const QString &mode);
    // A tool added by its path is being probed and stored.
    bool isAddingCLI() const { return m_isAddingCLI; }

    APIConnectorType apiConnectorType() const { return m_apiConnectorType; }
    void setAPIConnectorType(APIConnectorType type);
    const QString &apiKey() const { return m_apiKey; }
    void setAPIKey(const QString &key);
    const QString &apiBaseURL() const { return m_apiBaseURL; }
    void setAPIBaseURL(const QString &url);
    // Every change of the name also clears `apiDisplayNameError`.
    const QString &apiDisplayName() const { return m_apiDisplayName; }
    void setAPIDisplayName(const QString &name);
    bool isTestingConnection() const { return m_isTestingConnection; }
    void setIsTestingConnection(bool testing);
    // The last connection test passed, and with the values the form holds now.
    bool isConnectionSuccessful() const { return m_isConnectionSuccessful; }
    void setIsConnectionSuccessful(bool successful);
    const std::optional<QString> &connectionTestResult() const { return m_connectionTestResult; }
    void setConnectionTestResult(const std::optional<QString> &result);
    // The result line holds a failed save's "保存失敗: …" (after a passing test, which still
    // holds: saving again needs no new test).
    bool hasSaveFailed() const { return m_hasSaveFailed; }
    // Whether the result line reads as a success (green, the check mark).
    bool isResultSuccessful() const { return m_isConnectionSuccessful && !m_hasSaveFailed; }
    // The key may stay empty only for the OpenAI-compatible kind, whose local servers (Ollama,
    // LM Studio) need none.
    bool isKeyRequired() const;
    // The test button's rule: a key where one is required, no test running, no save running.
    bool canTestAPIConnection() const;
    const QList<ConnectorModel> &availableAPIModels() const { return m_availableAPIModels; }
    void setAvailableAPIModels(const QList<ConnectorModel> &models);
    const APIFormMode &apiFormMode() const { return m_apiFormMode; }
    void setAPIFormMode(const APIFormMode &mode);
    const std::optional<QString> &apiURLDuplicateError() const { return m_apiURLDuplicateError; }
    void setAPIURLDuplicateError(const std::optional<QString> &error);
    // Why the display name was refused: its command belongs to another connector.
    const std::optional<QString> &apiDisplayNameError() const { return m_apiDisplayNameError; }
    void setAPIDisplayNameError(const std::optional<QString> &error);
    AuthMethod authMethod() const { return m_authMethod; }
    void setAuthMethod(AuthMethod method);
    bool isOAuthInProgress() const { return m_isOAuthInProgress; }
    void setIsOAuthInProgress(bool inProgress);
    const std::optional<QString> &oauthError() const { return m_oauthError; }
    void setOAuthError(const std::optional<QString> &error);
    bool isOAuthAuthenticated() const { return m_isOAuthAuthenticated; }
    void setIsOAuthAuthenticated(bool authenticated);
    const std::optional<QString> &oauthTokenRef() const { return m_oauthTokenRef; }
    void setOAuthTokenRef(const std::optional<QString> &ref);
    // Whether the sign-in method may not change: computed when the form opens and after a
    // sign-in, a logout, a save and a provider change (editing asks the Secret Service).
    bool isAuthMethodLocked() const { return m_isAuthMethodLocked; }
    // An API connector is being saved.
    bool isSavingAPIConnector() const { return m_isSavingAPIConnector; }

    bool deleteBlockedAlert() const { return m_deleteBlockedAlert; }
    void setDeleteBlockedAlert(bool shown);
    const QStringList &deleteBlockedAgentNames() const { return m_deleteBlockedAgentNames; }
    void setDeleteBlockedAgentNames(const QStringList &names);
    bool didSave() const { return m_didSave; }
    void setDidSave(bool saved);

    // --- Detection and the list -------------------------------------------------------------

    // Rebuilds the rows (every one detecting) and starts a detection pass: the tools on a
    // worker, then both local servers at once, each applied as it answers. An answering server
    // is stored at once, also when this view model is gone by then.
    void startDetection();
    // Re-reads the sign-in of the tools that need the app's own; a signed-in found row is
    // switched on.
    void refreshAuthStatuses();
    // Every found row's switch shows whether the connectors table holds its command, so that a
    // later flip and save change only that row (the settings tab, after each detection).
    void adoptStoredState();

    // At the first launch a saved API connector (other than a local server, which has its row)
    // also counts as an enabled connector, so a user with only an API key can finish the sheet.
    void setIsFirstLaunch(bool firstLaunch);
    bool isFirstLaunch() const { return m_isFirstLaunch; }

    std::optional<QString> validationMessage() const;
    bool canSave() const;
    // Stores every found row switched on and removes every found row switched off. Refused as
    // a whole, storing nothing, while a stored row switched off is used by agents: those rows
    // are switched on again and the delete-blocked alert names the agents. Answers whether it
    // stored.
    bool save();
    // The same rule for the one row `id` alone (nothing for a row not found or no row): the
    // settings tab's switch, which must leave every other stored connector as it is. Afterwards
    // every switch shows what the connectors table holds, a refused or failed change included.
    void saveConnector(const QString &id);
    void toggleConnector(const QString &id);

    // --- Adding a tool by its path -----------------------------------------------------------

    void openCLIWizard();
    void detectManualCLIAdapter();
    // Probes the tool's version (on a worker, up to the limit), stores it and goes back to the
    // list; a failed store leaves the wizard with "保存失敗: …". Does nothing while running.
    QCoro::Task<> addManualCLI();
    void cliWizardBack();
    // The tool's trimmed standard output for "--version", run on a worker; nothing when it
    // cannot start, outlives `limit`, prints nothing or prints text that is not UTF-8.
    static QCoro::Task<std::optional<QString>> readCLIVersionOutput(
        QString path, std::chrono::milliseconds limit);
    // "~" and "~/…" under the home folder, "~name…" under that user's home; otherwise as given.
    static QString expandTilde(const QString &path);

    // --- The API connector form --------------------------------------------------------------

    void startAddingAPIConnector();
    void startEditingAPIConnector(const Connector &connector);
    void apiWizardBack();
    // The provider page's choice: presets the URL and method for the OpenAI kinds.
    void selectProvider(APIConnectorType type);
    // The wizard's cancel: back to the list with the form reset; the step stays.
    void cancelAPIWizard();
    // The base URL field changed: takes the text and clears the duplicate-URL message.
    void editAPIBaseURL(const QString &url);
    // The method picker changed: discards the test result and the account sign-in state.
    void chooseAuthMethod(AuthMethod method);

    // Lists the models with the typed key (held in memory only, never stored); while editing
    // with the key field empty, with the connector's stored key. Without a key (allowed for the
    // OpenAI-compatible kind) no credential is sent.
    QCoro::Task<> testAPIConnection();
    bool checkDuplicateAPIURL();
    static std::optional<QString> normalizeURL(const QString &text);
    // The command the form would save under.
    QString derivedCommand() const;
    // Throws KeychainError or DatabaseError (nothing kept then); a refused URL or display name
    // returns without saving and sets its message.
    QCoro::Task<> saveAPIConnector();
    // The save button: the refusals of saveAPIConnector first; then, unless the values passed
    // a test already, a connection test (adding; editing with a new key or base URL), whose
    // failure stores nothing and shows why; then saveAPIConnector, a failure shown as
    // "保存失敗: …" in the result line. The sign-in method needs no test. Does nothing while a
    // save or a test runs.
    QCoro::Task<> submitAPIConnector();
    // Whether the save button must first test the form's values.
    bool needsConnectionTest() const;
    QCoro::Task<> deleteAPIConnector(QString command);

    QCoro::Task<> startChatGPTOAuth();
    QCoro::Task<> logoutOpenAIConnector();
    // Writes the tool's sign-in script and opens it in a terminal; when no terminal starts, the
    // state is an error and `terminalUnavailable` hands the command to run by hand.
    void openAuthTerminal(const QString &command);

    // --- Resets and navigation ------------------------------------------------------------------

    void resetManualCLIForm();
    void resetAPIForm();
    void backToList();
    void loadSavedAPIConnectors();

Q_SIGNALS:
    void rowsChanged();
    void connectorAuthStatusesChanged();
    void isDetectingChanged();
    void savedAPIConnectorsChanged();
    void sheetModeChanged();
    void cliWizardStepChanged();
    void apiWizardStepChanged();
    void manualCLIPathChanged();
    void detectedAdapterTypeChanged();
    void manualCLIValidationErrorChanged();
    void manualCLIOptionsChanged();
    void isAddingCLIChanged();
    void apiConnectorTypeChanged();
    void apiKeyChanged();
    void apiBaseURLChanged();
    void apiDisplayNameChanged();
    void isTestingConnectionChanged();
    void isConnectionSuccessfulChanged();
    void connectionTestResultChanged();
    void hasSaveFailedChanged();
    void availableAPIModelsChanged();
    void apiFormModeChanged();
    void apiURLDuplicateErrorChanged();
    void apiDisplayNameErrorChanged();
    void authMethodChanged();
    void isOAuthInProgressChanged();
    void oauthErrorChanged();
    void isOAuthAuthenticatedChanged();
    void oauthTokenRefChanged();
    void isAuthMethodLockedChanged();
    void isSavingAPIConnectorChanged();
    void deleteBlockedAlertChanged();
    void deleteBlockedAgentNamesChanged();
    void didSaveChanged();
    // A detection pass has ended (after its sign-in refresh).
    void detectionFinished();
    // The sign-in script of `tool` was written but no terminal could run it.
    void terminalUnavailable(const QString &tool, const QString &command);

private:
    struct DetectionPass;

    static QCoro::Task<> runDetection(
        QPointer<ConnectorSetupViewModel> self, ConnectorSetupServices services);
    static QCoro::Task<> probeServer(QPointer<ConnectorSetupViewModel> self, ConnectorSetupServices services,
        CLIDetector::LocalAPIServer server, std::shared_ptr<DetectionPass> pass);
    void applyToolResults(const QList<Connector> &found);
    void applyProbe(const CLIDetector::LocalAPIServer &server, const std::optional<Connector> &connector,
        qint64 modelCount);
    void finishDetection();
    ConnectorRow *row(const QString &id);
    void replaceRow(const ConnectorRow &row);
    // Upserts a found row switched on, removes one switched off; a failure is logged and the
    // row keeps the user's choice.
    void storeRow(const ConnectorRow &row);
    // The agents whose removal of `row` must refuse: those that use it while it is a found,
    // stored row switched off. A failed read refuses too, naming nobody.
    std::optional<QStringList> removalBlockers(const ConnectorRow &row) const;
    // Switches `ids` on again and shows the delete-blocked alert with `agentNames`.
    void refuseRemoval(const QSet<QString> &ids, const QStringList &agentNames);
    void logSavedList() const;

    void setIsAddingCLI(bool adding);
    void setIsSavingAPIConnector(bool saving);
    void setIsAuthMethodLocked(bool locked);
    // Recomputes the lock; editing asks the Secret Service and applies the answer only when
    // the form is still the one asked about.
    void refreshAuthMethodLock();
    QCoro::Task<> readAuthMethodLock(quint64 generation, QString keyRef);
    Connector apiConnectorRecord(const QString &command) const;
    void setHasSaveFailed(bool failed);
    // The form's connection values changed: the test result no longer speaks for them.
    void discardConnectionTest();
    // The key as it would be sent and stored: trimmed, nothing when empty.
    std::optional<QString> typedKey() const;
    // The refusal of a display name that takes another connector's command; sets its message.
    bool checkDisplayName();

    ConnectorSetupServices m_services;
    // The connection tests' own: aborted when the view model is abandoned or destroyed.
    AbortableNetwork *m_network = nullptr;

    QList<ConnectorRow> m_rows;
    ConnectorAuthStatuses m_connectorAuthStatuses;
    bool m_isDetecting = false;
    QList<Connector> m_savedAPIConnectors;
    SheetMode m_sheetMode = SheetMode::list;
    CLIWizardStep m_cliWizardStep = CLIWizardStep::pathInput;
    APIWizardStep m_apiWizardStep = APIWizardStep::selectProvider;
    QString m_manualCLIPath;
    std::optional<AdapterType> m_detectedAdapterType;
    std::optional<QString> m_manualCLIValidationError;
    QString m_manualCLIModel;
    QString m_manualCLIEffort;
    bool m_manualCLIWebSearch = false;
    bool m_manualCLIBashTool = false;
    QString m_manualCLICodexSandboxMode = QStringLiteral("workspace-write");
    bool m_isAddingCLI = false;
    APIConnectorType m_apiConnectorType = APIConnectorType::openaiCompatible;
    QString m_apiKey;
    QString m_apiBaseURL;
    QString m_apiDisplayName;
    bool m_isTestingConnection = false;
    bool m_isConnectionSuccessful = false;
    std::optional<QString> m_connectionTestResult;
    bool m_hasSaveFailed = false;
    // Counts the changes of the tested values: a test whose count moved on ends unheard.
    quint64 m_testGeneration = 0;
    QList<ConnectorModel> m_availableAPIModels;
    APIFormMode m_apiFormMode;
    std::optional<QString> m_apiURLDuplicateError;
    std::optional<QString> m_apiDisplayNameError;
    AuthMethod m_authMethod = AuthMethod::apiKey;
    bool m_isOAuthInProgress = false;
    std::optional<QString> m_oauthError;
    bool m_isOAuthAuthenticated = false;
    std::optional<QString> m_oauthTokenRef;
    bool m_isAuthMethodLocked = false;
    quint64 m_lockGeneration = 0;
    bool m_isSavingAPIConnector = false;
    bool m_deleteBlockedAlert = false;
    QStringList m_deleteBlockedAgentNames;
    bool m_didSave = false;
    bool m_isFirstLaunch = false;
};
