// The ChatGPT account sign-in of the API form and the command-line tools' terminal sign-in.

#include "clients/ChatGPTOAuthManager.h"
#include "clients/KeychainStore.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "connectors/SandboxError.h"
#include "connectors/SandboxManager.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <exception>

// Uses the category defined with COLLOQUIN_LOG in the view model's main file, so both files log
// under one name.
COLLOQUIN_DECLARE_LOG(lcConnectorSetupVM)

QCoro::Task<> ConnectorSetupViewModel::startChatGPTOAuth()
{
    // Clears any earlier outcome before the flow starts, so the form shows only this attempt's
    // result.
    setIsOAuthInProgress(true);
    setOAuthError(std::nullopt);
    setIsOAuthAuthenticated(false);
    // The coroutine suspends twice; the guard tells whether the view model was destroyed
    // meanwhile, since members must not be touched after that.
    QPointer<ConnectorSetupViewModel> self(this);
    ChatGPTOAuthManager *account = m_services.account;
    SecretStore *secrets = m_services.api.secrets;

    std::optional<QString> failure;
    QString name;
    try {
        QCoro::Task<OAuthTokens> flow = account->startOAuthFlow();
        const OAuthTokens tokens = co_await std::move(flow);
        if (!self)
            co_return; // the form is gone: nothing would ever move the tokens
        name = m_apiDisplayName.isEmpty() ? QStringLiteral("chatgpt-oauth") : m_apiDisplayName;
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        KeychainStore keychain(*secrets);
        QCoro::Task<> storing
            = keychain.saveOAuthToken(account->storedForm(tokens), QStringLiteral("api-") + name);
        co_await std::move(storing);
    } catch (const std::exception &error) {
        failure = Error::describe(error);
    }
    // The failure path also suspended, so the guard is checked again before any state is written.
    if (!self)
        co_return;
    if (failure) {
        setOAuthError(failure);
        qCCritical(lcConnectorSetupVM, "ChatGPT OAuth failed: %s", qUtf8Printable(*failure));
    } else {
        setOAuthTokenRef(QStringLiteral("api-") + name);
        setIsOAuthAuthenticated(true);
        // Points the form at the OpenAI endpoint; if the URL changes, the setter drops any earlier
        // connection test.
        setAPIBaseURL(openAIBaseURL());
        qCInfo(lcConnectorSetupVM, "ChatGPT OAuth successful for %s", qUtf8Printable(name));
        refreshAuthMethodLock();
    }
    // Runs on success and on failure, but not when the view model is gone.
    setIsOAuthInProgress(false);
}

QCoro::Task<> ConnectorSetupViewModel::logoutOpenAIConnector()
{
    // Only a connector being edited and holding a key reference can be logged out.
    if (!m_apiFormMode.isEditing() || !m_apiFormMode.editing->apiKeyRef)
        co_return;
    // Copied before the awaits, because the form mode may change while the coroutine is suspended.
    const QString ref = *m_apiFormMode.editing->apiKeyRef;
    const QString command = m_apiFormMode.editing->command;
    QPointer<ConnectorSetupViewModel> self(this);
    KeychainStore keychain(*m_services.api.secrets);
    // The API key and the OAuth token are stored under the same reference, so both are deleted,
    // one after the other.
    QCoro::Task<> removeKey = keychain.deleteAPIKey(ref);
    co_await std::move(removeKey);
    QCoro::Task<> removeToken = keychain.deleteOAuthToken(ref);
    co_await std::move(removeToken);
    if (!self)
        co_return;
    // Read before setAuthMethod overwrites it; the error is cleared only when the method really
    // changes.
    const bool methodChanged = m_authMethod != AuthMethod::apiKey;
    setIsOAuthAuthenticated(false);
    setAuthMethod(AuthMethod::apiKey);
    setAPIKey(QString());
    setConnectionTestResult(std::nullopt);
    setIsConnectionSuccessful(false);
    // The form's reaction to a change of method.
    if (methodChanged)
        setOAuthError(std::nullopt);
    qCInfo(lcConnectorSetupVM, "OpenAI connector logged out: %s", qUtf8Printable(command));
    refreshAuthMethodLock();
}

void ConnectorSetupViewModel::openAuthTerminal(const QString &command)
{
    // Does nothing for an unknown command or a row whose tool was not found.
    const ConnectorRow *target = row(command);
    if (!target || !target->status.isFound())
        return;
    const QString path = target->status.connector->executablePath();
    // Edits a copy and assigns it whole, so the setter's comparison emits a single change.
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    try {
        const AuthScript script = m_services.sandbox->openAuthTerminal(path, command);
        if (script.openedInTerminal) {
            statuses.insert(command, ConnectorAuthStatus::inProgress());
            setConnectorAuthStatuses(statuses);
            return;
        }
        const QString text = tr("ターミナルを開けませんでした");
        statuses.insert(command, ConnectorAuthStatus::error(text));
        setConnectorAuthStatuses(statuses);
        qCCritical(lcConnectorSetupVM, "Failed to open auth terminal for %s: %s", qUtf8Printable(command),
            qUtf8Printable(text));
        // The script's command goes out with the signal so the sheet can show it for manual use.
        Q_EMIT terminalUnavailable(command, script.command);
    } catch (const SandboxError &error) {
        statuses.insert(command, ConnectorAuthStatus::error(error.description()));
        setConnectorAuthStatuses(statuses);
        qCCritical(lcConnectorSetupVM, "Failed to open auth terminal for %s: %s", qUtf8Printable(command),
            qUtf8Printable(error.description()));
    }
}
