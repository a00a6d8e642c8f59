/*
 * Tests the API connector form of ConnectorSetupViewModel against a fresh ConnectorSetupFixture
 * that init builds and cleanup drops, so no test sees another test's database rows, secret-store
 * items or HTTP replies. Each test drives the view model through the calls a sheet would make:
 * start adding or editing, select a provider, type a name, URL and key, then test, save, submit,
 * delete or sign in. It then checks the outcome in three places: the view model's own state, the
 * connector and agent rows read back through the fixture's database, and the items in its secret
 * store. Data-driven tests pair a _data method that adds named rows with a body that fetches those
 * columns by name and type. The fixture's HTTP server answers every request with its default
 * reply; init sets that reply to a one-model list, and single tests replace it when they need
 * another answer.
 */
#include "clients/KeychainError.h"
#include "platform/KeychainSecretStore.h"
#include "support/LogCapture.h"
#include "ui/ConnectorSetupFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using VM = ConnectorSetupViewModel;

namespace {

// Builds token data with only the access token set; the tests compare nothing but that field after
// a save, rename or sign-in.
OAuthTokenData token(const QString &access)
{
    OAuthTokenData data;
    data.accessToken = access;
    return data;
}

// The log category the view model writes to; LogCapture filters on it so the checks ignore
// messages from other categories.
const QString kCategory = QStringLiteral("colloquin.ConnectorSetupVM");

} // namespace

// The API connector form: commands and key references, the connection test per kind, the
// refusals, saving, renaming and deleting with their items, the method lock and the ChatGPT
// account sign-in.
class TestConnectorSetupAPIForm : public QObject
{
    Q_OBJECT

private:
    // Owned per test: init replaces it and cleanup resets it, so each test starts with an empty
    // database, an empty secret store and the default reply.
    std::unique_ptr<ConnectorSetupFixture> m_fx;

    // An OpenAI-compatible form adding a connector named `name` at `url`.
    std::unique_ptr<VM> compatibleForm(const QString &name, const QString &url)
    {
        // The add path needs startAddingAPIConnector before selectProvider, and the kind must be
        // chosen before the URL is typed, because several tests show that changing the kind or URL
        // clears an earlier test result.
        auto vm = m_fx->viewModel();
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openaiCompatible);
        vm->setAPIDisplayName(name);
        vm->editAPIBaseURL(url);
        return vm;
    }

    // A base URL no server answers on.
    static QString deadURL()
    {
        // The port comes from the fixture and nothing listens on it, so a connection attempt is
        // refused instead of left waiting; the /v1 path matches the shape of the other compatible
        // URLs.
        return QStringLiteral("http://127.0.0.1:%1/v1").arg(ConnectorSetupFixture::closedPort());
    }

    // "my-server" stored with a key and a token, used by agent アリス; it answers with one model.
    Connector storeMyServer()
    {
        // The command "my-server" yields the reference "api-my-server" that the key and token
        // below are saved under; the tests later read that same reference back to check the items
        // were kept or moved.
        const Connector stored = ConnectorSetupFixture::apiConnector(QStringLiteral("my-server"),
            APIConnectorType::openaiCompatible, m_fx->api.urlText(QStringLiteral("/my/v1")));
        m_fx->db().connectors().upsert(stored);
        // The key and the token are both saved, so a rename or delete must carry or remove two
        // items; this is why several tests expect a secret count of 2.
        runTask(m_fx->keychain.saveAPIKey(QStringLiteral("sk-old"), QStringLiteral("api-my-server")));
        runTask(
            m_fx->keychain.saveOAuthToken(token(QStringLiteral("t-old")), QStringLiteral("api-my-server")));
        // The agent's connector must be set and written back with update, so the connector is in
        // use; the delete tests rely on this to block or allow removal.
        Agent agent = m_fx->storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("アリス"), QStringLiteral("2026-01-01"));
        agent.connector = QStringLiteral("my-server");
        m_fx->db().agents().update(agent);
        return stored;
    }

private Q_SLOTS:
    void init()
    {
        // The fixture is created before the default reply is set, because the reply is set on the
        // fixture's own server.
        m_fx = std::make_unique<ConnectorSetupFixture>();
        // Every compatible server of these tests lists one model, unless a test says otherwise.
        m_fx->api.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"m"}]})"));
    }
    // Destroying the fixture here also ends any view model or connection it still holds, so the
    // next test starts clean.
    void cleanup() { m_fx.reset(); }

    void commands_data()
    {
        // Columns: the connector kind, the command of the connector being edited (empty when
        // adding), the typed display name, and the command the form should derive from them.
        QTest::addColumn<APIConnectorType>("type");
        QTest::addColumn<QString>("editing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        const auto compatible = APIConnectorType::openaiCompatible;
        // For a compatible connector the name is lower-cased and each space becomes a hyphen, as
        // "My Server" gives "my-server".
        QTest::newRow("named") << compatible << QString() << "My Server"
                               << "my-server";
        // No trimming or collapsing takes place: the leading space and the double space each
        // become their own hyphen, giving "-my--server".
        QTest::newRow("leading space") << compatible << QString() << " My  Server"
                                       << "-my--server";
        // Only spaces are replaced; the tab stays in the command unchanged.
        QTest::newRow("tab kept") << compatible << QString() << "a\tb"
                                  << "a\tb";
        // An empty name falls back to the kind's default command, "openai-compatible".
        QTest::newRow("empty name") << compatible << QString() << ""
                                    << "openai-compatible";
        // When editing, the form opens with the connector's command as its display name, so
        // leaving it as is derives the same command.
        QTest::newRow("edit, name untouched") << compatible << "groq-fast"
                                              << "groq-fast"
                                              << "groq-fast";
        // An emptied name while editing keeps the command of the connector being edited instead of
        // falling back to the kind's default.
        QTest::newRow("edit, name emptied") << compatible << "groq-fast"
                                            << ""
                                            << "groq-fast";
        // A rename while editing derives the command from the new name, like a new connector
        // would.
        QTest::newRow("edit, renamed") << compatible << "groq-fast"
                                       << "Groq Slow"
                                       << "groq-slow";
        // The fixed kinds ignore the name entirely; each always derives its own fixed command.
        QTest::newRow("openai") << APIConnectorType::openai << QString() << "whatever"
                                << "chatgpt-api";
        QTest::newRow("anthropic") << APIConnectorType::anthropic << QString() << "x"
                                   << "claude-api";
        QTest::newRow("google") << APIConnectorType::googleAI << QString() << "x"
                                << "gemini-api";
    }

    void commands()
    {
        QFETCH(APIConnectorType, type);
        QFETCH(QString, editing);
        QFETCH(QString, name);
        QFETCH(QString, command);
        auto vm = m_fx->viewModel();
        // An empty editing column means the add path; otherwise the form is opened on a
        // stored-shaped connector, and the check below confirms the name field starts as its
        // command.
        if (editing.isEmpty()) {
            vm->startAddingAPIConnector();
            vm->selectProvider(type);
        } else {
            vm->startEditingAPIConnector(
                ConnectorSetupFixture::apiConnector(editing, type, QStringLiteral("http://h/v1")));
            QCOMPARE(vm->apiDisplayName(), editing);
        }
        vm->setAPIDisplayName(name);
        QCOMPARE(vm->derivedCommand(), command);
    }

    // Each row normalizes two URLs and states whether the results must be equal.
    void normalizeURL_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("trailing slash") << "http://127.0.0.1:11434/v1/"
                                        << "http://127.0.0.1:11434/v1" << true;
        QTest::newRow("case of scheme and host") << "HTTP://Example.COM/v1"
                                                 << "http://example.com/v1" << true;
        // An explicit default port is dropped, so ":443" for https and ":80" for http compare
        // equal to no port.
        QTest::newRow("default https port") << "https://h.io:443/v1"
                                            << "https://h.io/v1" << true;
        QTest::newRow("default http port") << "http://h.io:80/v1"
                                           << "http://h.io/v1" << true;
        QTest::newRow("localhost is not 127.0.0.1") << "http://localhost:1234/v1"
                                                    << "http://127.0.0.1:1234/v1" << false;
        QTest::newRow("other path") << "http://h/v1"
                                    << "http://h/v2" << false;
        // Only the scheme and host are lower-cased; the path keeps its case, so "/V1" and "/v1"
        // differ.
        QTest::newRow("path case kept") << "http://h/V1"
                                        << "http://h/v1" << false;
        QTest::newRow("other port") << "http://h:8080/v1"
                                    << "http://h:8081/v1" << false;
    }

    void normalizeURL()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Both URLs must normalize at all before their values are compared; the dereference on the
        // next line depends on this.
        QVERIFY(VM::normalizeURL(a) && VM::normalizeURL(b));
        QCOMPARE(*VM::normalizeURL(a) == *VM::normalizeURL(b), same);
        // Text without a scheme and host normalizes to nullopt, which is what the form treats as
        // no URL.
        QCOMPARE(VM::normalizeURL(QStringLiteral("no host")), std::nullopt);
    }

    void connectionTest_data()
    {
        QTest::addColumn<APIConnectorType>("type");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("models");

        // Per kind: the enum value, a row-name prefix, a reply with a model list, a reply with an
        // empty list, and the model count expected from the first reply. The openai row expects
        // two of its three ids, so that kind's count leaves some entries out.
        const QList<std::tuple<APIConnectorType, const char *, QByteArray, QByteArray, int>> kinds {
            {APIConnectorType::openai, "openai",
                R"({"data":[{"id":"gpt-4o"},{"id":"gpt-4.1"},{"id":"whisper-1"}]})", R"({"data":[]})", 2},
            {APIConnectorType::openaiCompatible, "compatible",
                R"({"data":[{"id":"a"},{"id":"b"},{"id":"c"}]})", R"({"data":[]})", 3},
            {APIConnectorType::anthropic, "anthropic", R"({"data":[{"id":"claude-x","display_name":"X"}]})",
                R"({"data":[]})", 1},
            {APIConnectorType::googleAI, "google",
                R"({"models":[{"name":"models/gemini-x","supportedGenerationMethods":["generateContent"]}]})",
                R"({"models":[]})", 1},
        };
        // Seven rows per kind; the answer column either holds a JSON body or one of the markers
        // "page", "401" or "closed", which connectionTest turns into a reply or an unreachable
        // endpoint.
        for (const auto &[type, name, list, empty, count] : kinds) {
            const QString kind = QString::fromLatin1(name);
            // The expected result is matched by prefix, so for failures only the failure prefix is
            // given, because the cause text after it varies.
            QTest::newRow(qPrintable(kind + " list"))
                << type << QString::fromUtf8(list) << QStringLiteral("接続成功: %1モデル検出").arg(count)
                << count;
            QTest::newRow(qPrintable(kind + " empty list"))
                << type << QString::fromUtf8(empty)
                << QStringLiteral("接続成功（利用可能なモデルはAPIから取得されません）") << 0;
            // A JSON object with no model list must fail rather than count as an empty list.
            QTest::newRow(qPrintable(kind + " not a list")) << type << "{\"object\":\"error\"}"
                                                            << "接続失敗: " << 0;
            // The body holds both "data" and "models" with empty entries, so one reply reaches
            // every kind's parser and each of them must reject entries without an id.
            QTest::newRow(qPrintable(kind + " entries without id"))
                << type << "{\"data\":[{}],\"models\":[{}]}"
                << "接続失敗: " << 0;
            // A 200 answer that is an HTML page is a failure, so a status code alone is not enough
            // for success.
            QTest::newRow(qPrintable(kind + " web page")) << type << "page"
                                                          << "接続失敗: " << 0;
            QTest::newRow(qPrintable(kind + " 401")) << type << "401"
                                                     << "接続失敗: " << 0;
            QTest::newRow(qPrintable(kind + " closed port")) << type << "closed"
                                                             << "接続失敗: " << 0;
        }
    }

    // The typed key is tried from memory against each kind's endpoint; nothing is written to
    // the secret store, and only a real model list is a success.
    void connectionTest()
    {
        QFETCH(APIConnectorType, type);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QFETCH(int, models);
        // The markers choose the reply: an HTML page, a 401 with an error body, or, for any other
        // value, the column used as a 200 JSON body.
        if (answer == QLatin1String("page"))
            m_fx->api.setDefaultReply(
                FakeHttpReply::text(200, "<html><body>Welcome</body></html>", "text/html"));
        else if (answer == QLatin1String("401"))
            m_fx->api.setDefaultReply(FakeHttpReply::json(401, R"({"error":{"message":"bad key"}})"));
        else
            m_fx->api.setDefaultReply(FakeHttpReply::json(200, answer.toUtf8()));
        // A copy of the fixture's services, so the endpoint changes below affect only this view
        // model.
        ConnectorSetupServices services = m_fx->services();
        QString compatibleURL = m_fx->api.urlText(QStringLiteral("/compat/v1"));
        // For the closed row, all three fixed endpoints and the compatible URL point at the closed
        // port, so every kind fails by refused connection rather than by its reply.
        if (answer == QLatin1String("closed")) {
            const QString closed
                = QStringLiteral("http://127.0.0.1:%1").arg(ConnectorSetupFixture::closedPort());
            services.api.endpoints.openAI = QUrl(closed + QStringLiteral("/v1"));
            services.api.endpoints.anthropic = QUrl(closed + QStringLiteral("/v1"));
            services.api.endpoints.googleAI = closed + QStringLiteral("/v1beta");
            compatibleURL = closed + QStringLiteral("/v1");
        }
        VM vm(services);
        vm.startAddingAPIConnector();
        vm.selectProvider(type);
        vm.editAPIBaseURL(compatibleURL);
        // The key has a leading space and a trailing newline; the header check at the end only
        // proves the trailing newline is gone, because it tests the end of the header.
        vm.setAPIKey(QStringLiteral(" sk-typed\n"));

        // The coroutine has already run to its first suspension, so the testing flag is set before
        // the event loop turns.
        QCoro::Task<> testing = vm.testAPIConnection();
        QVERIFY(vm.isTestingConnection());
        runTask(std::move(testing), 15000);

        QVERIFY(!vm.isTestingConnection());
        QVERIFY2(vm.connectionTestResult()->startsWith(result), qPrintable(*vm.connectionTestResult()));
        // Success is exactly the case where the result does not begin with the failure prefix,
        // empty-list success included.
        QCOMPARE(vm.isConnectionSuccessful(), !result.startsWith(QStringLiteral("接続失敗")));
        QCOMPARE(vm.availableAPIModels().size(), models);
        // The typed key is used from memory; the store stays empty even after a successful test.
        QCOMPARE(m_fx->secrets.size(), 0);
        // The closed row never reaches the server, so there is no request to inspect.
        if (answer != QLatin1String("closed")) {
            const RecordedRequest request = m_fx->api.lastRequest();
            // Each kind sends its key in a different header; joining all three works because only
            // one of them is set per request.
            const QByteArray credential = request.header("Authorization") + request.header("x-api-key")
                + request.header("x-goog-api-key");
            QVERIFY(credential.endsWith("sk-typed"));
        }
    }

    void savesANewConnectorWithItsKeyOnlyInTheStore()
    {
        LogCapture log;
        const QString url = m_fx->api.urlText(QStringLiteral("/v1"));
        auto vm = compatibleForm(QStringLiteral("My Server"), url);
        vm->setAPIKey(QStringLiteral("sk-secret"));
        // Submitting runs the connection test first when none has passed, and the default reply
        // lets it pass here.
        runTask(vm->submitAPIConnector());

        const std::optional<Connector> stored = m_fx->db().connectors().fetch(QStringLiteral("my-server"));
        QVERIFY(stored);
        QCOMPARE(stored->apiBaseURL, std::optional(url));
        // The row stores only the reference "api-" plus the command, never the key itself.
        QCOMPARE(stored->apiKeyRef, std::optional(QStringLiteral("api-my-server")));
        QCOMPARE(stored->apiConnectorType, std::optional(APIConnectorType::openaiCompatible));
        // Adding without choosing a method leaves authMethod unset.
        QVERIFY(!stored->authMethod);
        QCOMPARE(
            m_fx->storedKey(QStringLiteral("api-my-server")), std::optional(QStringLiteral("sk-secret")));
        // A direct query shows the secret appears neither as the stored reference nor anywhere in
        // the stored base URL.
        QVERIFY(!m_fx->db().db().queryFirst(
            QStringLiteral("SELECT * FROM connectors WHERE api_key_ref = 'sk-secret' "
                           "OR api_base_url LIKE '%sk-secret%'")));
        QVERIFY(vm->didSave());
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        // After a save the form is cleared: the key field is empty and the form leaves editing
        // mode.
        QVERIFY(vm->apiKey().isEmpty() && !vm->apiFormMode().isEditing());
        QCOMPARE(vm->savedAPIConnectors().size(), 1);
        QVERIFY(log.messages(kCategory).contains(
            QStringLiteral("API connector saved: my-server (openaiCompatible)")));
    }

    void fixedKindsIgnoreTheFormURL()
    {
        auto vm = m_fx->viewModel();
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openai);
        vm->editAPIBaseURL(QStringLiteral("http://elsewhere/v1"));
        // The openai kind is stored with the view model's own openAIBaseURL, whatever URL was
        // typed.
        runTask(vm->saveAPIConnector());
        QCOMPARE(m_fx->db().connectors().fetch(QStringLiteral("chatgpt-api"))->apiBaseURL,
            std::optional(vm->openAIBaseURL()));
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::anthropic);
        runTask(vm->saveAPIConnector());
        // The anthropic kind is stored with no base URL at all.
        QCOMPARE(m_fx->db().connectors().fetch(QStringLiteral("claude-api"))->apiBaseURL, std::nullopt);
        QCOMPARE(m_fx->secrets.size(), 0); // no key typed: none stored
    }

    // Opened straight on the wizard, the form still compares with the stored connectors.
    void duplicateURLIsRefused()
    {
        // Stored without going through a form, so the duplicate check must read the database and
        // not only a list the view model loaded.
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(QStringLiteral("ollama"),
            APIConnectorType::openaiCompatible, QStringLiteral("http://127.0.0.1:11434/v1")));
        // The upper-case scheme and trailing slash normalize to the stored URL, so this counts as
        // the same address.
        auto vm = compatibleForm(QString(), QStringLiteral("HTTP://127.0.0.1:11434/v1/"));
        vm->setAPIKey(QStringLiteral("k"));
        runTask(vm->saveAPIConnector());
        QCOMPARE(vm->apiURLDuplicateError(),
            std::optional(QStringLiteral("このURLは既に「ollama」で使用されています")));
        QCOMPARE(vm->sheetMode(), VM::SheetMode::apiWizard);
        // A refused save writes no row and stores no key, even though a key was typed.
        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("ollama")});
        QCOMPARE(m_fx->secrets.size(), 0);
        // The error is recomputed on each URL edit; a different path clears it with no new save.
        vm->editAPIBaseURL(QStringLiteral("http://127.0.0.1:11434/v2"));
        QCOMPARE(vm->apiURLDuplicateError(), std::nullopt);

        // Editing compares with the others only.
        vm->startEditingAPIConnector(*m_fx->db().connectors().fetch(QStringLiteral("ollama")));
        // Only ollama is stored and it is the one being edited, so true here means the check
        // passed.
        QVERIFY(vm->checkDuplicateAPIURL());
    }

    void nameTakingAnotherCommandIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refused");
        // Each row types a name whose derived command is already taken by a tool, a local server,
        // a fixed kind or a stored connector; refused is that command, or empty when the save must
        // go through.
        QTest::newRow("a tool") << "Claude"
                                << "claude";
        QTest::newRow("a local server") << "LMStudio"
                                        << "lmstudio";
        QTest::newRow("a fixed API") << "chatgpt api"
                                     << "chatgpt-api";
        QTest::newRow("another stored connector") << "Groq"
                                                  << "groq";
        // An empty name derives "openai-compatible", which is stored in the body, yet the test
        // expects no name error and a save that returns to the list.
        QTest::newRow("the default name is no refusal") << "" << QString();
        // Typing "my-server" while editing my-server derives the connector's own command, which
        // must not count as taken.
        QTest::newRow("its own name") << "my-server" << QString();
    }

    void nameTakingAnotherCommandIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, refused);
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(
            QStringLiteral("groq"), APIConnectorType::openaiCompatible, QStringLiteral("http://g/v1")));
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("openai-compatible"),
                APIConnectorType::openaiCompatible, QStringLiteral("http://o/v1")));
        // Three connectors are stored in all, which is the list the refusal check below expects
        // unchanged.
        const Connector mine = storeMyServer();
        auto vm = m_fx->viewModel();
        // Only the own-name row edits; every other row adds a compatible connector at a new URL,
        // so no duplicate-URL error can mask the name error.
        if (name == QLatin1String("my-server")) {
            vm->startEditingAPIConnector(mine);
        } else {
            vm->startAddingAPIConnector();
            vm->selectProvider(APIConnectorType::openaiCompatible);
            vm->editAPIBaseURL(QStringLiteral("http://new/v1"));
        }
        vm->setAPIDisplayName(name);
        runTask(vm->saveAPIConnector());
        if (refused.isEmpty()) {
            QCOMPARE(vm->apiDisplayNameError(), std::nullopt);
            QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
            return;
        }
        QCOMPARE(vm->apiDisplayNameError(),
            std::optional(QStringLiteral("「%1」は他のコネクタと重複するため使用できません").arg(refused)));
        QCOMPARE(vm->sheetMode(), VM::SheetMode::apiWizard);
        // A refused name leaves the stored commands as they were: nothing added and nothing
        // renamed.
        QCOMPARE(m_fx->storedCommands(), (QStringList {"groq", "my-server", "openai-compatible"}));
        // The name error is recomputed on each name change; adding "2" derives a command that
        // nothing uses.
        vm->setAPIDisplayName(name + QStringLiteral("2"));
        QCOMPARE(vm->apiDisplayNameError(), std::nullopt);
    }

    void renameMovesAgentsAndItems()
    {
        const Connector mine = storeMyServer();
        auto vm = m_fx->viewModel();
        vm->startEditingAPIConnector(mine);
        vm->setAPIDisplayName(QStringLiteral("Team Server"));
        // A name-only change while editing is saved without a connection test, as
        // anEditTestsANewKeyOrAddress shows.
        runTask(vm->submitAPIConnector());

        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("team-server")});
        QCOMPARE(m_fx->db().agents().fetchAll().first().connector, QStringLiteral("team-server"));
        // The key moves from "api-my-server" to the new command's reference with its value kept.
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-team-server")), std::optional(QStringLiteral("sk-old")));
        QCOMPARE(m_fx->storedToken(QStringLiteral("api-team-server"))->accessToken, QStringLiteral("t-old"));
        // Still two items after the move, so the items under the old reference were removed and
        // not copied.
        QCOMPARE(m_fx->secrets.size(), 2);
        // The renamed row must not keep the fixed detectedAt value this check compares with.
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("team-server"))->detectedAt
            != QStringLiteral("2026-02-01T00:00:00Z"));
    }

    void failedSaveShowsItsCauseAndChangesNothing_data()
    {
        QTest::addColumn<bool>("withTrigger");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a refused row") << true << "refused";
        // Two separate causes: the database refuses the insert of the renamed row, or the secret
        // store is unavailable.
        QTest::newRow("no Secret Service") << false << "no Secret Service is running";
    }

    void failedSaveShowsItsCauseAndChangesNothing()
    {
        QFETCH(bool, withTrigger);
        QFETCH(QString, cause);
        const Connector mine = storeMyServer();
        // A rename writes a new row, so a trigger that aborts every insert makes the database step
        // fail with the message "refused".
        if (withTrigger)
            m_fx->db().db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON connectors "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto vm = m_fx->viewModel();
        vm->startEditingAPIConnector(mine);
        vm->setAPIDisplayName(QStringLiteral("Team Server"));
        vm->setAPIKey(QStringLiteral("sk-new"));
        // Only the row without the trigger makes the store unavailable, so each row has exactly
        // one cause of failure.
        m_fx->secrets.setUnavailable(!withTrigger);
        runTask(vm->submitAPIConnector());
        // The store is made available again before the checks, so they can read the items that are
        // still there.
        m_fx->secrets.setUnavailable(false);

        QVERIFY(vm->connectionTestResult()->startsWith(QStringLiteral("保存失敗: ")));
        QVERIFY2(vm->connectionTestResult()->contains(cause), qPrintable(*vm->connectionTestResult()));
        QCOMPARE(vm->sheetMode(), VM::SheetMode::apiWizard);
        QCOMPARE(vm->apiDisplayName(), QStringLiteral("Team Server"));
        // The form stays open with its values, and neither the saving flag nor didSave is left
        // set.
        QVERIFY(!vm->isSavingAPIConnector() && !vm->didSave());
        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("my-server")});
        QCOMPARE(m_fx->db().agents().fetchAll().first().connector, QStringLiteral("my-server"));
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-my-server")), std::optional(QStringLiteral("sk-old")));
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-team-server")), std::nullopt);
        // Two items, neither the old ones removed nor any new ones added, so the failed save made
        // no change to the store or the database.
        QCOMPARE(m_fx->secrets.size(), 2);
    }

    void newConnectorWithoutSecretServiceIsNotStored()
    {
        auto vm = compatibleForm(QStringLiteral("x"), m_fx->api.urlText(QStringLiteral("/v1")));
        vm->setAPIKey(QStringLiteral("sk"));
        m_fx->secrets.setUnavailable(true);
        runTask(vm->submitAPIConnector());
        // The whole result must equal the save-failure prefix followed by the keychain error's
        // description, with nothing else added.
        QCOMPARE(vm->connectionTestResult(),
            std::optional(
                QStringLiteral("保存失敗: ") + KeychainError::secretServiceUnavailable(5).description()));
        // A new connector whose key cannot be stored gets no row either.
        QVERIFY(m_fx->db().connectors().fetchAll().isEmpty());
    }

    void editWithEmptyKeyKeepsTheStoredKey()
    {
        const Connector mine = storeMyServer();
        auto vm = m_fx->viewModel();
        vm->startEditingAPIConnector(mine);
        // The edit form never loads the stored key into the field.
        QVERIFY(vm->apiKey().isEmpty());
        const QString moved = m_fx->api.urlText(QStringLiteral("/moved/v1"));
        vm->editAPIBaseURL(moved);
        runTask(vm->submitAPIConnector());
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-my-server")), std::optional(QStringLiteral("sk-old")));
        QCOMPARE(
            m_fx->db().connectors().fetch(QStringLiteral("my-server"))->apiBaseURL, std::optional(moved));
        // The new address was tried with the key the connector keeps.
        QCOMPARE(m_fx->api.lastRequest().path, QStringLiteral("/moved/v1/models"));
        // The moved URL was tested with the key read from the store, since the field was empty.
        QCOMPARE(m_fx->api.lastRequest().header("Authorization"), QByteArray("Bearer sk-old"));
    }

    void deleteIsRefusedWhileAgentsUseIt()
    {
        storeMyServer();
        Agent second = m_fx->storage.addAgent(
            QStringLiteral("A2"), QStringLiteral("Bob"), QStringLiteral("2026-01-02"));
        second.connector = QStringLiteral("my-server");
        m_fx->db().agents().update(second);
        auto vm = m_fx->viewModel();
        runTask(vm->deleteAPIConnector(QStringLiteral("my-server")));
        // The delete is blocked because two agents still use the connector, and the alert names
        // both, アリス before Bob.
        QVERIFY(vm->deleteBlockedAlert());
        QCOMPARE(
            vm->deleteBlockedAgentNames(), (QStringList {QStringLiteral("アリス"), QStringLiteral("Bob")}));
        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("my-server")});
        QCOMPARE(m_fx->secrets.size(), 2);
    }

    // With the only agent removed, nothing uses the connector, so the delete proceeds.
    void deleteRemovesRowAndBothItems()
    {
        storeMyServer();
        m_fx->db().agents().remove(QStringLiteral("A1"));
        auto vm = m_fx->viewModel();
        // The saved list must be loaded explicitly; the check below confirms it holds the stored
        // connector before the delete.
        vm->loadSavedAPIConnectors();
        QCOMPARE(vm->savedAPIConnectors().size(), 1);
        runTask(vm->deleteAPIConnector(QStringLiteral("my-server")));
        QVERIFY(!vm->deleteBlockedAlert());
        QVERIFY(m_fx->db().connectors().fetchAll().isEmpty() && vm->savedAPIConnectors().isEmpty());
        // Zero items: the delete removed both the key and the token stored under the connector's
        // reference.
        QCOMPARE(m_fx->secrets.size(), 0);
    }

    void failedDeleteKeepsTheItems()
    {
        LogCapture log;
        storeMyServer();
        m_fx->db().agents().remove(QStringLiteral("A1"));
        // A trigger that aborts every delete from connectors makes the row removal fail.
        m_fx->db().db().execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE DELETE ON connectors BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto vm = m_fx->viewModel();
        runTask(vm->deleteAPIConnector(QStringLiteral("my-server")));
        // Both items survive when the row cannot be deleted.
        QCOMPARE(m_fx->secrets.size(), 2);
        const QStringList messages = log.messages(kCategory);
        QVERIFY(std::any_of(messages.cbegin(), messages.cend(), [](const QString &m) {
            return m.startsWith(QStringLiteral("Failed to delete API connector: "));
        }));
    }

    void methodLock_data()
    {
        QTest::addColumn<APIConnectorType>("type");
        // The stored column names the credential saved under the connector's reference before the
        // edit opens.
        QTest::addColumn<QString>("stored"); // "key", "token" or nothing
        QTest::addColumn<bool>("locked");
        QTest::newRow("openai with a key") << APIConnectorType::openai << "key" << true;
        QTest::newRow("openai with a token") << APIConnectorType::openai << "token" << true;
        QTest::newRow("openai without credentials") << APIConnectorType::openai << "" << false;
        QTest::newRow("other kind with a key") << APIConnectorType::anthropic << "key" << false;
    }

    void methodLock()
    {
        QFETCH(APIConnectorType, type);
        QFETCH(QString, stored);
        QFETCH(bool, locked);
        const Connector connector = ConnectorSetupFixture::apiConnector(QStringLiteral("chatgpt-api"), type);
        if (stored == QLatin1String("key"))
            runTask(m_fx->keychain.saveAPIKey(QStringLiteral("k"), QStringLiteral("api-chatgpt-api")));
        if (stored == QLatin1String("token"))
            runTask(
                m_fx->keychain.saveOAuthToken(token(QStringLiteral("t")), QStringLiteral("api-chatgpt-api")));
        auto vm = m_fx->viewModel();
        // A stale authenticated flag from an earlier form; the lock must follow the store, not
        // this flag.
        vm->setIsOAuthAuthenticated(true); // what a form left before: an edit reads the store
        vm->startEditingAPIConnector(connector);
        // The lock is settled after reading the store, so the test waits for it, then waits 50 ms
        // and checks it did not change.
        QTRY_COMPARE(vm->isAuthMethodLocked(), locked);
        QTest::qWait(50);
        QCOMPARE(vm->isAuthMethodLocked(), locked);
    }

    void logoutRemovesTheCredentials()
    {
        LogCapture log;
        runTask(m_fx->keychain.saveAPIKey(QStringLiteral("k"), QStringLiteral("api-chatgpt-api")));
        runTask(m_fx->keychain.saveOAuthToken(token(QStringLiteral("t")), QStringLiteral("api-chatgpt-api")));
        auto vm = m_fx->viewModel();
        // While adding there is no stored connector, so logout deletes neither item.
        runTask(vm->logoutOpenAIConnector()); // adding: nothing happens
        QCOMPARE(m_fx->secrets.size(), 2);

        vm->startEditingAPIConnector(ConnectorSetupFixture::apiConnector(
            QStringLiteral("chatgpt-api"), APIConnectorType::openai, std::nullopt, AuthMethod::chatgptOAuth));
        // The lock is settled after reading the store, so the test waits for it before logging
        // out.
        QTRY_VERIFY(vm->isAuthMethodLocked());
        // An earlier sign-in error, which logout must clear.
        vm->setOAuthError(QStringLiteral("old failure"));
        runTask(vm->logoutOpenAIConnector());
        QCOMPARE(m_fx->secrets.size(), 0);
        QVERIFY(!vm->isOAuthAuthenticated());
        // Logout puts the method back to key authentication and removes both the key and the
        // token.
        QCOMPARE(vm->authMethod(), AuthMethod::apiKey);
        QCOMPARE(vm->oauthError(), std::nullopt);
        QTRY_VERIFY(!vm->isAuthMethodLocked());
        QVERIFY(log.messages(kCategory).contains(QStringLiteral("OpenAI connector logged out: chatgpt-api")));
    }

    // The real account sign-in against a local token endpoint, then the save moves the token
    // under the connector's own reference.
    void chatGPTSignInAndSave()
    {
        // The default reply has the shape of a token answer, so the fixture's server plays the
        // token endpoint for the sign-in.
        LogCapture log;
        m_fx->api.setDefaultReply(FakeHttpReply::json(200,
            QJsonDocument(QJsonObject {{QStringLiteral("access_token"), QStringLiteral("acc")},
                              {QStringLiteral("refresh_token"), QStringLiteral("ref")},
                              {QStringLiteral("expires_in"), 3600}})
                .toJson(QJsonDocument::Compact)));
        auto vm = m_fx->viewModel();
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openai);
        vm->chooseAuthMethod(AuthMethod::chatgptOAuth);
        // A typed URL, which the sign-in must replace with openAIBaseURL.
        vm->editAPIBaseURL(QStringLiteral("http://typed/v1"));

        // Like a test, the sign-in flag is already set when the task is first suspended.
        QCoro::Task<> signingIn = vm->startChatGPTOAuth();
        QVERIFY(vm->isOAuthInProgress());
        runTask(std::move(signingIn), 15000);
        QVERIFY2(!vm->oauthError(), qPrintable(vm->oauthError().value_or(QString())));
        QVERIFY(vm->isOAuthAuthenticated() && !vm->isOAuthInProgress());
        // Before a connector exists the token is saved under a temporary reference of its own.
        QCOMPARE(vm->oauthTokenRef(), std::optional(QStringLiteral("api-chatgpt-oauth")));
        QCOMPARE(vm->apiBaseURL(), vm->openAIBaseURL());
        QVERIFY(vm->isAuthMethodLocked());
        QCOMPARE(m_fx->storedToken(QStringLiteral("api-chatgpt-oauth"))->accessToken, QStringLiteral("acc"));
        QVERIFY(
            log.messages(kCategory).contains(QStringLiteral("ChatGPT OAuth successful for chatgpt-oauth")));

        // The submit stores the connector under chatgpt-api and moves the token to its reference,
        // removing the temporary item, so one item remains.
        runTask(vm->submitAPIConnector());
        const std::optional<Connector> stored = m_fx->db().connectors().fetch(QStringLiteral("chatgpt-api"));
        QVERIFY(stored);
        QCOMPARE(stored->authMethod, std::optional(AuthMethod::chatgptOAuth));
        QCOMPARE(m_fx->storedToken(QStringLiteral("api-chatgpt-api"))->accessToken, QStringLiteral("acc"));
        QCOMPARE(m_fx->storedToken(QStringLiteral("api-chatgpt-oauth")), std::nullopt);
        QCOMPARE(m_fx->secrets.size(), 1);
    }

    void refusedSignInStoresNothing()
    {
        // The scripted browser denies the sign-in, so no token request is made.
        m_fx->browser.answer = ScriptedBrowser::Answer::Deny;
        auto vm = m_fx->viewModel();
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openai);
        // A reference from before the sign-in, which a refused sign-in must leave as it was.
        vm->setOAuthTokenRef(QStringLiteral("api-earlier"));
        runTask(vm->startChatGPTOAuth(), 15000);
        QVERIFY(vm->oauthError().has_value());
        QVERIFY(!vm->isOAuthAuthenticated() && !vm->isOAuthInProgress());
        QCOMPARE(vm->oauthTokenRef(), std::optional(QStringLiteral("api-earlier")));
        QCOMPARE(m_fx->secrets.size(), 0);
        // The browser side must finish too, so nothing is still waiting after the test ends.
        QTRY_VERIFY(m_fx->browser.idle());
    }

    // A passing test speaks for the values it tested: changing one of them takes it back (the
    // save then tests again); the display name is no connection value.
    void aPassingTestIsForTheValuesTested_data()
    {
        // Each row changes one value after a passing test; kept says whether the result should
        // survive the change.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the key") << "key" << false;
        QTest::newRow("the base URL") << "url" << false;
        QTest::newRow("the provider") << "provider" << false;
        QTest::newRow("the sign-in method") << "method" << false;
        QTest::newRow("the display name") << "name" << true;
    }

    void aPassingTestIsForTheValuesTested()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        auto vm = compatibleForm(QStringLiteral("Local"), m_fx->api.urlText(QStringLiteral("/v1")));
        vm->setAPIKey(QStringLiteral("k"));
        runTask(vm->testAPIConnection());
        // After a passing test the form no longer needs a test before saving.
        QVERIFY(vm->isConnectionSuccessful() && !vm->needsConnectionTest());
        if (change == QLatin1String("key"))
            vm->setAPIKey(QStringLiteral("k2"));
        else if (change == QLatin1String("url"))
            vm->editAPIBaseURL(m_fx->api.urlText(QStringLiteral("/v2")));
        else if (change == QLatin1String("provider"))
            vm->selectProvider(APIConnectorType::anthropic);
        else if (change == QLatin1String("method"))
            vm->chooseAuthMethod(AuthMethod::chatgptOAuth);
        else
            vm->setAPIDisplayName(QStringLiteral("Local 2"));
        // The model count is 1 when the result is kept, from the default one-model reply.
        QCOMPARE(vm->isConnectionSuccessful(), kept);
        QCOMPARE(vm->connectionTestResult().has_value(), kept);
        QCOMPARE(vm->availableAPIModels().size(), kept ? 1 : 0);
        // An account sign-in is no connection test.
        QCOMPARE(vm->needsConnectionTest(), !kept && change != QLatin1String("method"));
    }

    // Tested at a working address, then moved to a dead one: the save tests again, fails, says
    // why and stores nothing.
    void aChangedAddressIsNotSavedUntested()
    {
        // No key is typed; the compatible kind needs none.
        auto vm = compatibleForm(QStringLiteral("Local"), m_fx->api.urlText(QStringLiteral("/v1")));
        runTask(vm->testAPIConnection());
        QVERIFY(vm->isConnectionSuccessful());
        vm->editAPIBaseURL(deadURL());
        // The edited URL drops the passing result, so the submit tests again, and that test fails
        // at the closed port.
        runTask(vm->submitAPIConnector(), 15000);
        QVERIFY2(vm->connectionTestResult()->startsWith(QStringLiteral("接続失敗: ")),
            qPrintable(*vm->connectionTestResult()));
        QVERIFY(!vm->isResultSuccessful() && !vm->isTestingConnection());
        QCOMPARE(vm->sheetMode(), VM::SheetMode::apiWizard);
        QVERIFY(!vm->didSave());
        QVERIFY(m_fx->db().connectors().fetchAll().isEmpty());
    }

    // A test outrun by a change of the values ends unheard: its answer was for values no longer
    // shown.
    void aTestOutrunByAChangeEndsUnheard()
    {
        // The reply is held for 300 ms, long enough to change the URL while the test waits for it.
        m_fx->api.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"m"}]})").delayed(300));
        auto vm = compatibleForm(QStringLiteral("Local"), m_fx->api.urlText(QStringLiteral("/v1")));
        QCoro::Task<> testing = vm->testAPIConnection();
        // Waiting for the request to arrive ensures the change below lands while the test is in
        // flight.
        QTRY_COMPARE(m_fx->api.requests().size(), 1);
        vm->editAPIBaseURL(m_fx->api.urlText(QStringLiteral("/v2")));
        // The testing flag drops as soon as the URL changes, not when the request ends.
        QVERIFY(!vm->isTestingConnection());
        runTask(std::move(testing), 15000);
        QVERIFY(!vm->isConnectionSuccessful() && !vm->isTestingConnection());
        // The late answer leaves no result and no models behind.
        QCOMPARE(vm->connectionTestResult(), std::nullopt);
        QVERIFY(vm->availableAPIModels().isEmpty());
    }

    // Editing: a new key or base URL is tested before it is stored (the URL with the key the
    // connector keeps); a failed test stores nothing and says why. A new name alone reaches
    // what it reached and is stored untested.
    void anEditTestsANewKeyOrAddress_data()
    {
        // The columns are the URL case, the typed key (empty keeps the stored one), the new name
        // (empty keeps it), the reply status, whether the edit should be saved, and the
        // Authorization header the test should send.
        QTest::addColumn<QString>("url"); // "same", "moved" (answering) or "dead"
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("credential"); // what the test sent; empty: no test
        // A rename alone sends no request; the body checks that none was made.
        QTest::newRow("a new name alone") << "same"
                                          << ""
                                          << "Team" << 200 << true << QByteArray();
        QTest::newRow("a new address that answers") << "moved"
                                                    << ""
                                                    << "" << 200 << true << QByteArray("Bearer sk-old");
        // The dead URL is never reached, so no header can be checked; the failure comes from the
        // refused connection.
        QTest::newRow("a new address that does not answer") << "dead"
                                                            << ""
                                                            << "" << 200 << false << QByteArray();
        QTest::newRow("a new key the server refuses") << "same"
                                                      << "sk-bad"
                                                      << "" << 401 << false << QByteArray("Bearer sk-bad");
        QTest::newRow("a new key the server takes") << "same"
                                                    << "sk-new"
                                                    << "" << 200 << true << QByteArray("Bearer sk-new");
    }

    void anEditTestsANewKeyOrAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, stored);
        QFETCH(QByteArray, credential);
        const Connector mine = storeMyServer();
        // Only the refusing row replaces the default one-model reply, with a 401.
        if (status != 200)
            m_fx->api.setDefaultReply(FakeHttpReply::json(status, R"({"error":{"message":"no"}})"));
        auto vm = m_fx->viewModel();
        vm->startEditingAPIConnector(mine);
        // Starts from the stored URL, so "same" types it back unchanged.
        QString newURL = *mine.apiBaseURL;
        if (url == QLatin1String("moved"))
            newURL = m_fx->api.urlText(QStringLiteral("/moved/v1"));
        else if (url == QLatin1String("dead"))
            newURL = deadURL();
        vm->editAPIBaseURL(newURL);
        vm->setAPIKey(key);
        if (!name.isEmpty())
            vm->setAPIDisplayName(name);
        runTask(vm->submitAPIConnector(), 15000);

        QCOMPARE(vm->didSave(), stored);
        // With no new key or URL, and the URL unchanged, no request may be made at all.
        if (credential.isEmpty() && url == QLatin1String("same"))
            QVERIFY(m_fx->api.requests().isEmpty());
        else if (!credential.isEmpty())
            QCOMPARE(m_fx->api.lastRequest().header("Authorization"), credential);
        // Only a saved rename changes the command: "Team" derives "team".
        const QString command
            = stored && !name.isEmpty() ? QStringLiteral("team") : QStringLiteral("my-server");
        QCOMPARE(m_fx->storedCommands(), QStringList {command});
        const Connector now = *m_fx->db().connectors().fetch(command);
        QCOMPARE(now.apiBaseURL, std::optional(stored ? newURL : *mine.apiBaseURL));
        // The stored key changes only when the edit was saved with a new key; otherwise "sk-old"
        // stays under the current command's reference.
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-") + command),
            std::optional(stored && !key.isEmpty() ? key : QStringLiteral("sk-old")));
        if (!stored) {
            QVERIFY2(vm->connectionTestResult()->startsWith(QStringLiteral("接続失敗: ")),
                qPrintable(vm->connectionTestResult().value_or(QString())));
            QCOMPARE(vm->sheetMode(), VM::SheetMode::apiWizard);
        }
    }

    // A save that fails after a passing test reads as a failure; the values stay tested, so
    // saving again needs no new test.
    void aFailedSaveAfterAPassingTestReadsAsAFailure()
    {
        // A working URL and a key, so the first test passes.
        auto vm = compatibleForm(QStringLiteral("Local"), m_fx->api.urlText(QStringLiteral("/v1")));
        vm->setAPIKey(QStringLiteral("k"));
        runTask(vm->testAPIConnection());
        QVERIFY(vm->isResultSuccessful());
        // The store is unavailable only for the first submit.
        m_fx->secrets.setUnavailable(true);
        runTask(vm->submitAPIConnector());
        QVERIFY(vm->connectionTestResult()->startsWith(QStringLiteral("保存失敗: ")));
        QVERIFY(vm->hasSaveFailed() && !vm->isResultSuccessful());
        // The save failure does not undo the passing test: the values count as tested and need no
        // new test.
        QVERIFY(vm->isConnectionSuccessful() && !vm->needsConnectionTest());

        m_fx->secrets.setUnavailable(false);
        const qsizetype requests = m_fx->api.requests().size();
        runTask(vm->submitAPIConnector());
        QVERIFY(vm->didSave());
        // No new request: the second submit reuses the passing test.
        QCOMPARE(m_fx->api.requests().size(), requests);
        QCOMPARE(m_fx->storedKey(QStringLiteral("api-local")), std::optional(QStringLiteral("k")));
    }

    // The compatible kind may go without a key (local servers need none): the test and the
    // save send and store none, as the real Secret Service shows. The other kinds need one.
    void aKeylessCompatibleServer()
    {
        // This test uses the platform's own secret store and not the fixture's, so a keyless save
        // is shown to write nothing there.
        KeychainSecretStore secretService;
        KeychainStore keychain(secretService);
        // Removes any key left under this reference beforehand, so the empty loads at the end come
        // from this save.
        runTask(keychain.deleteAPIKey(QStringLiteral("api-keyless-local")));
        ConnectorSetupServices services = m_fx->services();
        // Only the API part uses this store; the rest of the services stay the fixture's.
        services.api.secrets = &secretService;
        VM vm(services);
        vm.startAddingAPIConnector();
        vm.selectProvider(APIConnectorType::anthropic);
        // The anthropic kind needs a key, so with none typed it cannot be tested.
        QVERIFY(vm.isKeyRequired() && !vm.canTestAPIConnection());
        vm.selectProvider(APIConnectorType::openaiCompatible);
        QVERIFY(!vm.isKeyRequired() && vm.canTestAPIConnection());
        vm.setAPIDisplayName(QStringLiteral("Keyless Local"));
        vm.editAPIBaseURL(m_fx->api.urlText(QStringLiteral("/v1")));
        // A key made only of spaces counts as no key.
        vm.setAPIKey(QStringLiteral("  ")); // blank is no key

        runTask(vm.submitAPIConnector(), 15000);
        QVERIFY2(vm.didSave(), qPrintable(vm.connectionTestResult().value_or(QString())));
        // One request, which is the test the save ran, sent without an Authorization header.
        QCOMPARE(m_fx->api.requests().size(), 1);
        QVERIFY(!m_fx->api.lastRequest().hasHeader("Authorization"));
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("keyless-local")));
        QCOMPARE(runTask(keychain.loadAPIKey(QStringLiteral("api-keyless-local"))), std::nullopt);
        QCOMPARE(runTask(keychain.loadOAuthToken(QStringLiteral("api-keyless-local"))), std::nullopt);
    }

    // A test whose form is abandoned (its sheet closed) or destroyed is aborted at once: the
    // server sees the connection closed instead of held for the time limit.
    void anAbandonedTestIsAborted_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("the sheet closed") << false;
        QTest::newRow("the view model destroyed") << true;
    }

    void anAbandonedTestIsAborted()
    {
        QFETCH(bool, destroyed);
        // A silent reply holds the connection open, so only an abort can close it.
        m_fx->api.setDefaultReply(FakeHttpReply::silent());
        ConnectorSetupServices services = m_fx->services();
        // A five-minute list timeout ensures the closure below comes from the abort and not the
        // time limit.
        services.api.timeouts.list = std::chrono::minutes(5);
        auto vm = std::make_unique<VM>(services);
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openaiCompatible);
        vm->editAPIBaseURL(m_fx->api.urlText(QStringLiteral("/v1")));
        QCoro::Task<> testing = vm->testAPIConnection();
        // The test's request must be open before the form is abandoned.
        QTRY_COMPARE(m_fx->api.openConnections(), 1);
        // Either the view model is destroyed, or its network work is abandoned and the view model
        // kept.
        if (destroyed)
            vm.reset();
        else
            vm->abandonNetworkWork();
        // The server sees the connection closed without waiting for the timeout.
        QTRY_COMPARE(m_fx->api.openConnections(), 0);
        // The task still finishes even after the view model that started it is gone.
        runTask(std::move(testing), 5000);
        if (destroyed)
            return;
        QVERIFY(!vm->isTestingConnection() && !vm->isConnectionSuccessful());
        // Abandoned for good: a later test fails at once (the silent server would hold it for
        // the five minutes otherwise).
        runTask(vm->testAPIConnection(), 5000);
        QVERIFY(!vm->isConnectionSuccessful() && !vm->isTestingConnection());
        QTRY_COMPARE(m_fx->api.openConnections(), 0);
    }

    void navigation()
    {
        auto vm = m_fx->viewModel();
        vm->startAddingAPIConnector();
        vm->selectProvider(APIConnectorType::openaiCompatible);
        vm->setAPIKey(QStringLiteral("typed"));
        // Going back from the credentials step clears the typed key and returns to provider
        // selection; going back again closes the wizard.
        vm->apiWizardBack();
        QCOMPARE(vm->apiWizardStep(), VM::APIWizardStep::selectProvider);
        QVERIFY(vm->apiKey().isEmpty());
        vm->apiWizardBack();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);

        // An edit opens straight on the credentials step, with no provider step before it.
        vm->startEditingAPIConnector(
            ConnectorSetupFixture::apiConnector(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        QCOMPARE(vm->apiWizardStep(), VM::APIWizardStep::credentials);
        // For this anthropic connector the form shows openAIBaseURL as its base URL, and the
        // display name starts empty.
        QCOMPARE(vm->apiBaseURL(), vm->openAIBaseURL());
        QVERIFY(vm->apiDisplayName().isEmpty());
        vm->cancelAPIWizard();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        // Cancelling leaves the wizard step where it was but ends the editing mode.
        QCOMPARE(vm->apiWizardStep(), VM::APIWizardStep::credentials);
        QVERIFY(!vm->apiFormMode().isEditing());

        vm->startEditingAPIConnector(
            ConnectorSetupFixture::apiConnector(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        // From an edit, one back goes straight to the list, since the edit skipped the provider
        // step.
        vm->apiWizardBack();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
    }
};

// Runs the tests with a non-GUI application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConnectorSetupAPIForm)
#include "tst_ConnectorSetupAPIForm.moc"
