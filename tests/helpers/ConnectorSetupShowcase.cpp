// The connector set-up sheet over a temporary database, fake tools and a fake local server, for
// looking at it on a real display:
//   colloquin_connector_setup_showcase [dark|light] [list|credentials|openai|cli|first|settings]
// "settings" shows the settings window on its connectors tab instead.
#include "app/SettingsNotifier.h"
#include "app/UpdateManager.h"
#include "ui/ConnectorSetupFixture.h"
#include "ui/common/ThemeManager.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/settings/ConnectorSettingsTab.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/SettingsWindow.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

// The second argument picks the screen, "list" when missing; any value not handled below also
// opens the list.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);
    const QString screen = app.arguments().value(2, QStringLiteral("list"));

    ConnectorSetupFixture fx;
    // Three tools are written into the fixture, each printing a version line in its own format.
    fx.writeTool(QStringLiteral("claude"), "echo '2.1.3 (Claude Code)'");
    fx.writeTool(QStringLiteral("gemini"), "echo 0.9.1");
    fx.writeTool(QStringLiteral("codex"), "echo 'codex-cli 0.46.0'");
    // Only the third tool is marked as signed in.
    fx.setSignedIn(QStringLiteral("codex"), true);
    FakeHttpServer ollama;
    ollama.listen();
    // Every request to the local HTTP server gets the same JSON list of three model ids.
    ollama.setDefaultReply(
        FakeHttpReply::json(200, R"({"data":[{"id":"qwen3"},{"id":"llama3.2"},{"id":"gemma3"}]})"));
    // The local servers are built from the test server's port and a port the fixture reports as
    // closed, so only the first one answers.
    fx.localServers = CLIDetector::localServers(ollama.port(), ConnectorSetupFixture::closedPort());
    Connector claudeAPI;
    claudeAPI.command = QStringLiteral("claude-api");
    claudeAPI.connectorType = ConnectorType::api;
    claudeAPI.apiConnectorType = APIConnectorType::anthropic;
    claudeAPI.apiKeyRef = QStringLiteral("api-claude-api");
    claudeAPI.detectedAt = QStringLiteral("2026-03-01T00:00:00Z");
    // Stored so it shows in the list; the "openai" screen also opens it for editing, and later
    // code copies it.
    fx.db().connectors().upsert(claudeAPI);
    // Starts as a copy, so connectorType and detectedAt carry over until they are overwritten;
    // command, provider type, base URL and key ref are changed below.
    Connector groq = claudeAPI;
    groq.command = QStringLiteral("my-groq");
    groq.apiConnectorType = APIConnectorType::openaiCompatible;
    groq.apiBaseURL = QStringLiteral("https://api.groq.com/openai/v1");
    groq.apiKeyRef = QStringLiteral("api-my-groq");
    groq.detectedAt = QStringLiteral("2026-03-02T00:00:00Z");
    fx.db().connectors().upsert(groq);

    // The settings screen returns from here; notifier and updates stay on main's stack while
    // app.exec() runs.
    if (screen == QLatin1String("settings")) {
        SettingsNotifier notifier;
        UpdateManager updates;
        SettingsView::Dependencies dependencies;
        dependencies.settings = &fx.db().settings();
        dependencies.notifier = &notifier;
        dependencies.analytics = fx.analytics.get();
        dependencies.updates = &updates;
        dependencies.systemLanguages = [] { return QStringList {QStringLiteral("ja-JP")}; };
        dependencies.quit = [] {};
        // The services are captured by value, so the lambda keeps its own copy for whenever the
        // tab is built.
        dependencies.connectorsTab = [services = fx.services()](QWidget *parent) {
            return new ConnectorSettingsTab(services, parent);
        };
        auto *view = new SettingsView(std::move(dependencies));
        view->tabs()->setCurrentIndex(SettingsView::Connectors);
        auto *window = new SettingsWindow(view); // deleted when closed
        window->resize(640, 720);
        window->show();
        return app.exec();
    }

    using Mode = ConnectorSetupSheet::InitialMode;
    // "cli", "credentials" and "openai" get their own modes; "first", "list" and anything else
    // start on the list, and only "first" sets the sheet's third argument to true.
    const Mode mode = screen == QLatin1String("cli") ? Mode::addCLI()
        : screen == QLatin1String("credentials")     ? Mode::addAPI()
        : screen == QLatin1String("openai")          ? Mode::editAPI(claudeAPI)
                                                     : Mode::list();
    ConnectorSetupSheet sheet(fx.services(), mode, screen == QLatin1String("first"));
    sheet.show();
    ConnectorSetupViewModel &vm = sheet.viewModel();
    // The form is filled, and then a duplicate-URL error and a successful test result are set
    // straight on the view model, without running a connection test.
    if (screen == QLatin1String("credentials")) {
        vm.selectProvider(APIConnectorType::openaiCompatible);
        vm.setAPIDisplayName(QStringLiteral("社内 サーバー"));
        vm.editAPIBaseURL(QStringLiteral("http://127.0.0.1:11434/v1/"));
        vm.setAPIKey(QStringLiteral("sk-local"));
        vm.setAPIURLDuplicateError(QStringLiteral("このURLは既に「ollama」で使用されています"));
        vm.setIsConnectionSuccessful(true);
        vm.setConnectionTestResult(QStringLiteral("接続成功: 3モデル検出"));
    } else if (screen == QLatin1String("openai")) {
        Connector openAI = claudeAPI;
        openAI.command = QStringLiteral("chatgpt-api");
        openAI.apiConnectorType = APIConnectorType::openai;
        openAI.apiKeyRef = QStringLiteral("api-chatgpt-api");
        // The key is saved under the same ref that the edited connector carries, before editing
        // starts.
        runTask(fx.keychain.saveAPIKey(QStringLiteral("sk-x"), QStringLiteral("api-chatgpt-api")));
        // This connector was never upserted; it is a changed copy of the first one.
        vm.startEditingAPIConnector(openAI);
        vm.setAuthMethod(AuthMethod::chatgptOAuth);
        vm.setOAuthError(QStringLiteral("OAuth flow timed out (120s)"));
    } else if (screen == QLatin1String("cli")) {
        // Points the manual path at the first tool's script, runs detection on it, then sets the
        // wizard to its adapter-detected step.
        vm.setManualCLIPath(fx.tools.path() + QStringLiteral("/claude"));
        vm.detectManualCLIAdapter();
        vm.setCLIWizardStep(ConnectorSetupViewModel::CLIWizardStep::adapterDetected);
    }
    return app.exec();
}
