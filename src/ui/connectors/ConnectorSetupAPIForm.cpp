// The API connector form: opening, testing, saving, renaming and deleting.

#include "clients/APIConnectorStore.h"
#include "clients/APIMessageConnector.h"
#include "clients/AbortableNetwork.h"
#include "clients/KeychainStore.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QUrl>

#include <exception>

COLLOQUIN_DECLARE_LOG(lcConnectorSetupVM)

namespace {

// Lower-cased, every space a "-"; nothing else changes.
QString slug(const QString &name)
{
    // For example "My Local LLM" becomes "my-local-llm". Tabs, slashes and other characters pass
    // through unchanged.
    QString result = name.toLower();
    result.replace(QLatin1Char(' '), QLatin1Char('-'));
    return result;
}

} // namespace

void ConnectorSetupViewModel::startAddingAPIConnector()
{
    // The form is cleared before the mode is set, so values from an earlier add or edit do not
    // carry into the new connector.
    resetAPIForm();
    setAPIFormMode(APIFormMode::adding());
    setSheetMode(SheetMode::apiWizard);
    setAPIWizardStep(APIWizardStep::selectProvider);
    // A sheet opened straight on the wizard has detected nothing: the duplicate check needs
    // the stored connectors.
    loadSavedAPIConnectors();
}

void ConnectorSetupViewModel::startEditingAPIConnector(const Connector &connector)
{
    // Fills the form from the stored connector instead of resetting it. The key field stays empty
    // because the stored key is not loaded into the form, which lets needsConnectionTest and
    // testAPIConnection tell a kept key from a typed one.
    setAPIFormMode(APIFormMode::editingConnector(connector));
    // A record without a type is treated as OpenAI-compatible, and one without an address gets the
    // OpenAI address.
    const APIConnectorType type = connector.apiConnectorType.value_or(APIConnectorType::openaiCompatible);
    setAPIConnectorType(type);
    setAPIKey(QString());
    setAPIBaseURL(connector.apiBaseURL.value_or(openAIBaseURL()));
    // Only the OpenAI-compatible type shows its command as the name. While that name is untouched,
    // derivedCommand returns the same command, so the edit keeps the row.
    setAPIDisplayName(type == APIConnectorType::openaiCompatible ? connector.command : QString());
    setAPIDisplayNameError(std::nullopt);
    discardConnectionTest();
    const AuthMethod method = connector.authMethod.value_or(AuthMethod::apiKey);
    setAuthMethod(method);
    // A connector stored with the ChatGPT sign-in is shown as already signed in, and
    // needsConnectionTest then skips the test for it.
    setIsOAuthAuthenticated(method == AuthMethod::chatgptOAuth);
    setIsOAuthInProgress(false);
    setOAuthError(std::nullopt);
    setSheetMode(SheetMode::apiWizard);
    setAPIWizardStep(APIWizardStep::credentials);
    loadSavedAPIConnectors();
    // Runs after the mode, the type and the sign-in flag are set, because the lock depends on all
    // three.
    refreshAuthMethodLock();
}

void ConnectorSetupViewModel::apiWizardBack()
{
    if (m_apiWizardStep == APIWizardStep::selectProvider) {
        backToList();
        return;
    }
    // An edit opens on the credentials step with no provider choice before it, so stepping back
    // leaves the wizard. An add returns to the provider step with a cleared form.
    if (m_apiFormMode.isEditing()) {
        setSheetMode(SheetMode::list);
        resetAPIForm();
    } else {
        resetAPIForm();
        setAPIWizardStep(APIWizardStep::selectProvider);
    }
}

void ConnectorSetupViewModel::selectProvider(APIConnectorType type)
{
    setAPIConnectorType(type);
    // Only the OpenAI types get the default address and the key method. Other types leave the
    // address and the method as they are.
    if (type == APIConnectorType::openai || type == APIConnectorType::openaiCompatible) {
        setAPIBaseURL(openAIBaseURL());
        setAuthMethod(AuthMethod::apiKey);
    }
    setAPIWizardStep(APIWizardStep::credentials);
    refreshAuthMethodLock();
}

void ConnectorSetupViewModel::cancelAPIWizard()
{
    setSheetMode(SheetMode::list);
    resetAPIForm();
}

void ConnectorSetupViewModel::editAPIBaseURL(const QString &url)
{
    setAPIBaseURL(url);
    // Editing the address clears any duplicate-address error; checkDuplicateAPIURL sets it again
    // at the next save if it still applies.
    setAPIURLDuplicateError(std::nullopt);
}

void ConnectorSetupViewModel::chooseAuthMethod(AuthMethod method)
{
    // Choosing the current method again keeps any test result and sign-in. A real change drops
    // both, because they were obtained with the other method.
    if (method == m_authMethod)
        return;
    setAuthMethod(method);
    setIsConnectionSuccessful(false);
    setConnectionTestResult(std::nullopt);
    setOAuthError(std::nullopt);
    setIsOAuthAuthenticated(false);
    refreshAuthMethodLock();
}

void ConnectorSetupViewModel::refreshAuthMethodLock()
{
    // Each call takes a new generation. A keychain read that ends later compares its own number,
    // finds it stale and drops its answer. The early returns below also bump the generation, so
    // they cancel a read still in flight.
    const quint64 generation = ++m_lockGeneration;
    if (m_apiConnectorType != APIConnectorType::openai) {
        setIsAuthMethodLocked(false);
        return;
    }
    if (!m_apiFormMode.isEditing()) {
        // A new OpenAI connector locks its method once signed in with OAuth. Types other than
        // OpenAI never lock.
        setIsAuthMethodLocked(m_isOAuthAuthenticated);
        return;
    }
    // When editing, the lock depends on whether a key or a token is stored under the connector's
    // reference, which needs an asynchronous keychain read.
    detach(readAuthMethodLock(generation, m_apiFormMode.editing->apiKeyRef.value_or(QString())),
        lcConnectorSetupVM(), QStringLiteral("Reading the sign-in method lock"));
}

QCoro::Task<> ConnectorSetupViewModel::readAuthMethodLock(quint64 generation, QString keyRef)
{
    // The guard detects the view model being destroyed across each await. The generation is only
    // compared after the second read, just before the result is applied.
    QPointer<ConnectorSetupViewModel> self(this);
    KeychainStore keychain(*m_services.api.secrets);
    const std::optional<QString> key = co_await keychain.loadAPIKey(keyRef);
    if (!self)
        co_return;
    const std::optional<OAuthTokenData> token = co_await keychain.loadOAuthToken(keyRef);
    if (!self || generation != m_lockGeneration)
        co_return;
    // Either stored secret locks the method.
    setIsAuthMethodLocked(key.has_value() || token.has_value());
}

Connector ConnectorSetupViewModel::apiConnectorRecord(const QString &command) const
{
    Connector connector;
    connector.command = command;
    connector.detectedAt = TimeFormat::nowIso();
    connector.connectorType = ConnectorType::api;
    connector.apiConnectorType = m_apiConnectorType;
    // OpenAI always stores the fixed address and OpenAI-compatible stores the typed one. The other
    // types store no address.
    if (m_apiConnectorType == APIConnectorType::openai)
        connector.apiBaseURL = openAIBaseURL();
    else if (m_apiConnectorType == APIConnectorType::openaiCompatible)
        connector.apiBaseURL = m_apiBaseURL;
    connector.apiKeyRef = APIConnectorStore::keyReference(command);
    if (m_authMethod == AuthMethod::chatgptOAuth)
        connector.authMethod = AuthMethod::chatgptOAuth;
    return connector;
}

void ConnectorSetupViewModel::discardConnectionTest()
{
    // Bumping the generation makes a test that is still running drop its result when it ends.
    ++m_testGeneration;
    setIsTestingConnection(false);
    setIsConnectionSuccessful(false);
    setHasSaveFailed(false);
    setConnectionTestResult(std::nullopt);
    if (!m_availableAPIModels.isEmpty())
        setAvailableAPIModels({});
}

std::optional<QString> ConnectorSetupViewModel::typedKey() const
{
    // Whitespace alone counts as no key: "  " gives nullopt.
    const QString key = Text::trimmed(m_apiKey);
    return key.isEmpty() ? std::nullopt : std::optional(key);
}

bool ConnectorSetupViewModel::isKeyRequired() const
{
    // Only OpenAI-compatible servers may be tested and saved without a key.
    return m_apiConnectorType != APIConnectorType::openaiCompatible;
}

bool ConnectorSetupViewModel::canTestAPIConnection() const
{
    // Refused while a test or a save runs, so this check never starts a second one alongside.
    return (!isKeyRequired() || typedKey()) && !m_isTestingConnection && !m_isSavingAPIConnector;
}

bool ConnectorSetupViewModel::needsConnectionTest() const
{
    // The ChatGPT sign-in is never tested here, and a test that passed is not repeated.
    if (m_authMethod == AuthMethod::chatgptOAuth || m_isConnectionSuccessful)
        return false;
    const std::optional<Connector> &edited = m_apiFormMode.editing;
    if (!edited)
        return true;
    // An edit that keeps the key and the address (a new name, say) reaches what it reached.
    if (typedKey())
        return true;
    // Other types have a fixed address or none, so without a new key nothing reachable has
    // changed.
    if (m_apiConnectorType != APIConnectorType::openaiCompatible)
        return false;
    const QString stored = edited->apiBaseURL.value_or(openAIBaseURL());
    const std::optional<QString> before = normalizeURL(stored);
    const std::optional<QString> now = normalizeURL(m_apiBaseURL);
    return before && now ? *before != *now : stored != m_apiBaseURL;
}

QCoro::Task<> ConnectorSetupViewModel::testAPIConnection()
{
    // The generation is taken before the first await. If discardConnectionTest or a newer test
    // bumps it meanwhile, this run drops its result at the check after the awaits.
    const quint64 generation = ++m_testGeneration;
    setIsTestingConnection(true);
    setIsConnectionSuccessful(false);
    setHasSaveFailed(false);
    setConnectionTestResult(std::nullopt);
    setAvailableAPIModels({});

    Connector probe;
    // The probe record exists only for this test. Its command and key reference are built from the
    // type alone.
    probe.command = rawValue(m_apiConnectorType);
    probe.promptFlag = QString();
    probe.connectorType = ConnectorType::api;
    probe.apiConnectorType = m_apiConnectorType;
    if (m_apiConnectorType == APIConnectorType::openai)
        probe.apiBaseURL = openAIBaseURL();
    else if (m_apiConnectorType == APIConnectorType::openaiCompatible)
        probe.apiBaseURL = m_apiBaseURL;
    probe.apiKeyRef = QStringLiteral("api-test-") + rawValue(m_apiConnectorType);

    QPointer<ConnectorSetupViewModel> self(this);
    std::optional<QString> key = typedKey();
    const std::optional<Connector> edited = m_apiFormMode.editing;
    // A copy of the shared dependencies with this view model's network put in.
    APIMessageConnector::Dependencies dependencies = m_services.api;
    dependencies.network = m_network;
    QList<ConnectorModel> models;
    std::optional<QString> failure;
    try {
        // No key typed while editing, so the stored key is loaded and the new address is tried
        // with it. The load can also return nothing, in which case the test runs without a key.
        if (!key && edited && edited->apiKeyRef) {
            // An edited connector's new address is tried with the key it keeps.
            KeychainStore keychain(*dependencies.secrets);
            QCoro::Task<std::optional<QString>> loading = keychain.loadAPIKey(*edited->apiKeyRef);
            key = co_await std::move(loading);
            if (!self)
                co_return; // its network went with it
        }
        // The key is tried from memory: the test never writes or removes a stored item.
        const std::unique_ptr<APIMessageConnector> connector
            = APIMessageConnector::withAPIKey(probe, dependencies, key);
        QCoro::Task<QList<ConnectorModel>> listing = connector->fetchModelsStrictly();
        models = co_await std::move(listing);
    } catch (const std::exception &error) {
        // Any failure, whether from the keychain read or the model fetch, becomes a message in the
        // test result instead of escaping the coroutine.
        failure = Error::describe(error);
    }
    // Gone, or the form's values changed meanwhile: the answer is for values no longer shown.
    if (!self || generation != m_testGeneration)
        co_return;
    if (failure) {
        setIsConnectionSuccessful(false);
        setConnectionTestResult(tr("接続失敗: %1").arg(*failure));
    } else {
        setAvailableAPIModels(models);
        setIsConnectionSuccessful(true);
        // An empty model list still counts as success: the connection worked, but the API listed
        // no models.
        setConnectionTestResult(models.isEmpty() ? tr("接続成功（利用可能なモデルはAPIから取得されません）")
                                                 : tr("接続成功: %1モデル検出").arg(models.size()));
    }
    // Only the run whose generation is current clears the testing flag. A superseded run returns
    // earlier and leaves the flag to the newer run or to discardConnectionTest.
    setIsTestingConnection(false);
}

std::optional<QString> ConnectorSetupViewModel::normalizeURL(const QString &text)
{
    // Strict parsing rejects malformed text. Text with no host, such as a bare word that parses as
    // a relative path, also yields nullopt.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    // Any scheme other than https defaults to port 80.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port) + path;
}

bool ConnectorSetupViewModel::checkDuplicateAPIURL()
{
    // Only OpenAI-compatible connectors carry a user-chosen address. An address that does not
    // parse is not compared and passes.
    if (m_apiConnectorType != APIConnectorType::openaiCompatible)
        return true;
    const std::optional<QString> own = normalizeURL(m_apiBaseURL);
    if (!own)
        return true;
    const std::optional<QString> ownCommand
        = m_apiFormMode.isEditing() ? std::optional(m_apiFormMode.editing->command) : std::nullopt;
    for (const Connector &saved : std::as_const(m_savedAPIConnectors)) {
        // The connector being edited is skipped so it is not its own duplicate, and saved
        // connectors without an address are skipped too. When adding, ownCommand is nullopt and
        // never equals a command.
        if (saved.command == ownCommand || !saved.apiBaseURL)
            continue;
        const std::optional<QString> other = normalizeURL(*saved.apiBaseURL);
        if (other && *other == *own) {
            // The first match refuses the save and names the connector already using the address.
            setAPIURLDuplicateError(tr("このURLは既に「%1」で使用されています").arg(saved.command));
            return false;
        }
    }
    setAPIURLDuplicateError(std::nullopt);
    return true;
}

QString ConnectorSetupViewModel::derivedCommand() const
{
    switch (m_apiConnectorType) {
    case APIConnectorType::openai:
        return QStringLiteral("chatgpt-api");
    case APIConnectorType::anthropic:
        return QStringLiteral("claude-api");
    case APIConnectorType::googleAI:
        return QStringLiteral("gemini-api");
    case APIConnectorType::openaiCompatible:
        break;
    }
    if (const std::optional<Connector> &edited = m_apiFormMode.editing) {
        // An edit whose name is empty or unchanged keeps its command, even one that is not a slug,
        // so the stored row is not renamed.
        if (m_apiDisplayName.isEmpty() || m_apiDisplayName == edited->command)
            return edited->command;
        return slug(m_apiDisplayName);
    }
    // A new connector with no name gets the default command, while "Local LLM" would become
    // "local-llm".
    return m_apiDisplayName.isEmpty() ? QStringLiteral("openai-compatible") : slug(m_apiDisplayName);
}

bool ConnectorSetupViewModel::checkDisplayName()
{
    // A name must not take over another connector's row (or a command reserved for one).
    const bool named
        = m_apiConnectorType == APIConnectorType::openaiCompatible && !m_apiDisplayName.isEmpty();
    const QString command = derivedCommand();
    const std::optional<Connector> &edited = m_apiFormMode.editing;
    // Keeping the edited connector's own command is not a clash.
    if (!named || (edited && command == edited->command))
        return true;
    // A stored connector of any kind under that command counts as a clash, as does a reserved
    // command. An exception thrown by the fetch is not caught here and leaves this method.
    if (reservedCommands().contains(command) || m_services.storage->connectors().fetch(command)) {
        setAPIDisplayNameError(tr("「%1」は他のコネクタと重複するため使用できません").arg(command));
        return false;
    }
    return true;
}

QCoro::Task<> ConnectorSetupViewModel::saveAPIConnector()
{
    // The checks run again here because submitAPIConnector only runs them itself when a test is
    // needed.
    if (!checkDuplicateAPIURL() || !checkDisplayName())
        co_return;
    const QString command = derivedCommand();
    const std::optional<Connector> edited = m_apiFormMode.editing;

    APIConnectorStore::Save request;
    request.connector = apiConnectorRecord(command);
    // A changed command is passed as renamedFrom, so the store receives the old command along with
    // the new record.
    if (edited && edited->command != command)
        request.renamedFrom = edited->command;
    // No key (a keyless local server) stores no item.
    if (m_authMethod == AuthMethod::apiKey)
        request.apiKey = typedKey();
    // For the ChatGPT sign-in, the token already obtained is handed over by its reference instead
    // of a key.
    if (m_authMethod == AuthMethod::chatgptOAuth)
        request.signInTokenRef = m_oauthTokenRef;

    QPointer<ConnectorSetupViewModel> self(this);
    setIsSavingAPIConnector(true);
    APIConnectorStore store(*m_services.storage, *m_services.api.secrets);
    std::optional<QString> movedTokenRef;
    // The failure is held as an exception_ptr so the saving flag can be cleared first. It is then
    // rethrown unchanged to submitAPIConnector.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> saving = store.save(request);
        movedTokenRef = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared even when the save failed, but only while the view model still exists.
    if (self)
        setIsSavingAPIConnector(false);
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return;

    // When the store returns a new reference for the sign-in token, the form takes it over.
    if (movedTokenRef)
        setOAuthTokenRef(movedTokenRef);
    setDidSave(true);
    // The sheet returns to the list, the form is cleared and the saved connectors are reloaded so
    // the new card appears.
    setSheetMode(SheetMode::list);
    resetAPIForm();
    loadSavedAPIConnectors();
    qCInfo(lcConnectorSetupVM, "API connector saved: %s (%s)", qUtf8Printable(command),
        qUtf8Printable(rawValue(request.connector.apiConnectorType.value_or(m_apiConnectorType))));
}

QCoro::Task<> ConnectorSetupViewModel::submitAPIConnector()
{
    // A press while a save or a test is running is ignored.
    if (m_isSavingAPIConnector || m_isTestingConnection)
        co_return;
    QPointer<ConnectorSetupViewModel> self(this);
    std::optional<QString> failure;
    try {
        // When a test is needed it is awaited first. The save follows within the same try, so a
        // save error is caught and reported the same way.
        if (needsConnectionTest()) {
            // The refusals come first: values that cannot be saved are not worth a test.
            if (!checkDuplicateAPIURL() || !checkDisplayName())
                co_return;
            QCoro::Task<> testing = testAPIConnection();
            co_await std::move(testing);
            // A failed test has said why; a change meanwhile left nothing tested.
            if (!self || !m_isConnectionSuccessful)
                co_return;
        }
        QCoro::Task<> saving = saveAPIConnector();
        co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = Error::describe(error);
    }
    // Nothing is reported when all went well or when the view model is gone.
    if (!failure || !self)
        co_return;
    qCCritical(lcConnectorSetupVM, "Failed to save API connector: %s", qUtf8Printable(*failure));
    setHasSaveFailed(true);
    setConnectionTestResult(tr("保存失敗: %1").arg(*failure));
}

QCoro::Task<> ConnectorSetupViewModel::deleteAPIConnector(QString command)
{
    // The agents are read synchronously. Any agent using the command blocks the delete and is
    // named in an alert instead.
    QStringList users;
    try {
        users = m_services.storage->agents().namesUsingConnector(command);
    } catch (const std::exception &error) {
        qCCritical(lcConnectorSetupVM, "Failed to check agents: %s", error.what());
        // A failure to read the agents also stops the delete; it is only logged.
        co_return;
    }
    if (!users.isEmpty()) {
        setDeleteBlockedAgentNames(users);
        setDeleteBlockedAlert(true);
        co_return;
    }
    QPointer<ConnectorSetupViewModel> self(this);
    APIConnectorStore store(*m_services.storage, *m_services.api.secrets);
    std::optional<QString> failure;
    try {
        QCoro::Task<> removing = store.remove(command);
        co_await std::move(removing);
    } catch (const std::exception &error) {
        failure = Error::describe(error);
    }
    if (failure) {
        qCCritical(lcConnectorSetupVM, "Failed to delete API connector: %s", qUtf8Printable(*failure));
        co_return;
    }
    // The list reloads only if the view model survived, while the log line is written either way.
    if (self)
        loadSavedAPIConnectors();
    qCInfo(lcConnectorSetupVM, "API connector deleted: %s", qUtf8Printable(command));
}
