#pragma once

#include "app/AnalyticsManager.h"
#include "app/ConnectorSetupServices.h"
#include "clients/ChatGPTAccountConfig.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/KeychainStore.h"
#include "connectors/CLIDetector.h"
#include "connectors/SandboxManager.h"
#include "platform/MemorySecretStore.h"
#include "platform/TerminalLauncher.h"
#include "storage/DatabaseManager.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingTerminal.h"
#include "support/RunTask.h"
#include "support/ScriptedBrowser.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"
#include "ui/SessionTestDoubles.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// Everything a connector set-up view model works with, real but private to the test: a
// database file, an in-memory secret store, a sandbox with a recording terminal, an account
// sign-in against a local server and a scripted browser, fake tools on a private search path,
// and local "servers" (a FakeHttpServer each, or a closed port).
struct ConnectorSetupFixture
{
    StorageFixture storage;
    MemorySecretStore secrets;
    KeychainStore keychain {secrets};
    QNetworkAccessManager network;
    FakeHttpServer api; // the vendors' endpoints and compatible servers
    RecordingAnalyticsClient analyticsClient;
    std::unique_ptr<AnalyticsManager> analytics;
    std::shared_ptr<RecordingTerminal> terminal = std::make_shared<RecordingTerminal>();
    std::unique_ptr<SandboxManager> sandbox;
    ScriptedBrowser browser;
    ManualClock clock;
    std::unique_ptr<ChatGPTOAuthManager> account;
    QTemporaryDir tools;
    QList<CLIDetector::LocalAPIServer> localServers;
    std::chrono::milliseconds versionLimit {5000};

    ConnectorSetupFixture()
    {
        terminal->answer = true;
        api.listen();
        analytics = std::make_unique<AnalyticsManager>(storage.manager().settings(), analyticsClient);
        sandbox = std::make_unique<SandboxManager>(terminal);
        ChatGPTAccountConfig config = ChatGPTAccountConfig::standard();
        config.authorizeUrl = api.url(QStringLiteral("/oauth/authorize"));
        config.tokenUrl = api.url(QStringLiteral("/oauth/token"));
        config.callbackPort = 0;
        config.callbackTimeout = std::chrono::seconds(5);
        config.tokenRequestTimeout = std::chrono::seconds(5);
        account = std::make_unique<ChatGPTOAuthManager>(config, network, keychain, browser, clock);
        localServers = CLIDetector::localServers(closedPort(), closedPort());
    }

    DatabaseManager &db() { return storage.manager(); }

    ConnectorSetupServices services()
    {
        ConnectorSetupServices s;
        s.storage = &storage.manager();
        s.api.secrets = &secrets;
        s.api.network = &network;
        s.api.account = account.get();
        s.api.endpoints.openAI = api.url(QStringLiteral("/openai/v1"));
        s.api.endpoints.anthropic = api.url(QStringLiteral("/anthropic/v1"));
        s.api.endpoints.googleAI = api.urlText(QStringLiteral("/google/v1beta"));
        s.account = account.get();
        s.sandbox = sandbox.get();
        s.analytics = analytics.get();
        s.detection.searchPath = {tools.path()};
        s.detection.versionLimit = std::chrono::milliseconds(3000);
        s.localServers = localServers;
        s.versionProbeLimit = versionLimit;
        return s;
    }

    std::unique_ptr<ConnectorSetupViewModel> viewModel()
    {
        return std::make_unique<ConnectorSetupViewModel>(services());
    }

    // A sheet opened window-modal over `window`, as its openers do.
    std::unique_ptr<ConnectorSetupSheet> openSheet(
        ConnectorSetupSheet::InitialMode mode, QWidget *window, bool firstLaunch = false)
    {
        auto sheet = std::make_unique<ConnectorSetupSheet>(services(), mode, firstLaunch, window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        return sheet;
    }

    // A bash script at `folder`/`name` (the tools folder when `folder` is empty).
    QString writeTool(
        const QString &name, const QByteArray &body, bool executable = true, QString folder = {})
    {
        if (folder.isEmpty())
            folder = tools.path();
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("#!/bin/bash\n" + body + "\n");
        file.close();
        QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Writes (or removes) the tool's credential file in the agents home.
    void setSignedIn(const QString &command, bool signedIn)
    {
        const QString file = sandbox->ensureAgentsHome()
            + (command == QLatin1String("codex") ? QStringLiteral("/.codex/auth.json")
                                                 : QStringLiteral("/.gemini/oauth_creds.json"));
        QDir().mkpath(QFileInfo(file).path());
        if (!signedIn) {
            QFile::remove(file);
            return;
        }
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write("{\"token\":\"signed-in\"}");
    }

    // The stored connectors' commands, sorted.
    QStringList storedCommands()
    {
        QStringList out;
        for (const Connector &c : db().connectors().fetchAll())
            out.append(c.command);
        out.sort();
        return out;
    }

    std::optional<QString> storedKey(const QString &ref) { return runTask(keychain.loadAPIKey(ref)); }
    std::optional<OAuthTokenData> storedToken(const QString &ref)
    {
        return runTask(keychain.loadOAuthToken(ref));
    }

    // A stored tool as detection records it.
    static Connector cliConnector(const QString &command, std::optional<QString> version = std::nullopt)
    {
        Connector c;
        c.command = command;
        c.path = QStringLiteral("/opt/tools/") + command;
        c.version = std::move(version);
        c.detectedAt = QStringLiteral("2026-02-01T00:00:00Z");
        return c;
    }

    // A saved API connector under its own key reference.
    static Connector apiConnector(const QString &command, std::optional<APIConnectorType> type,
        std::optional<QString> url = std::nullopt, std::optional<AuthMethod> method = std::nullopt)
    {
        Connector c;
        c.command = command;
        c.detectedAt = QStringLiteral("2026-02-01T00:00:00Z");
        c.connectorType = ConnectorType::api;
        c.apiConnectorType = type;
        c.apiBaseURL = std::move(url);
        c.apiKeyRef = QStringLiteral("api-") + command;
        c.authMethod = method;
        return c;
    }

    // A port nothing listens on (it was free a moment ago).
    static int closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }
};

// A row of the connector set-up list, as detection leaves it.
inline ConnectorSetupViewModel::ConnectorRow setupRow(const QString &id,
    ConnectorSetupViewModel::DetectionStatus status,
    ConnectorSetupViewModel::ConnectorRowKind kind = ConnectorSetupViewModel::ConnectorRowKind::cli(),
    bool enabled = false)
{
    return {id, CLIDetector::displayName(id), std::move(status), enabled, std::move(kind)};
}

// Rows and sign-in states as test data.
Q_DECLARE_METATYPE(ConnectorSetupViewModel::ConnectorRow)
Q_DECLARE_METATYPE(std::optional<ConnectorAuthStatus>)
