/*
 * Exercises ConnectorSetupViewModel through a new ConnectorSetupFixture for each test function.
 * The fixture supplies the view model, its database, an API server URL, a terminal object, an
 * analytics recorder and tool scripts on disk. Some tests run real detection against scripts and
 * HTTP servers the test starts. Others set rows, auth statuses and wizard fields directly, then
 * check the derived save rules, the list save and the single-row save, the switches, the
 * add-by-path wizard and terminal sign-in. Async work is awaited with a QSignalSpy on
 * detectionFinished, with QTRY polling, or with runTask on the coroutine that adding a tool
 * returns.
 */
#include "connectors/SandboxError.h"
#include "support/LogCapture.h"
#include "ui/ConnectorSetupFixture.h"

#include <QSignalSpy>
#include <QTest>

using VM = ConnectorSetupViewModel;
using SetupRow = VM::ConnectorRow;
using Status = VM::DetectionStatus;
using namespace std::chrono_literals;

// Registers the two types so QTest::addColumn and QFETCH can carry them through the data-driven
// tests; without this the columns in saveRules_data would not compile.
Q_DECLARE_METATYPE(QList<ConnectorSetupViewModel::ConnectorRow>)
Q_DECLARE_METATYPE(ConnectorAuthStatuses)

namespace {

// Builds a row whose status holds the fixture's CLI connector for this id. The kind defaults to a
// CLI row; server rows pass ConnectorRowKind::localAPI with their model count.
SetupRow foundRow(const QString &id, bool enabled, VM::ConnectorRowKind kind = VM::ConnectorRowKind::cli())
{
    return {id, CLIDetector::displayName(id), Status::found(ConnectorSetupFixture::cliConnector(id)), enabled,
        kind};
}

// Defaults to off. saveRules passes true to show that an enabled row counts even when nothing was
// found.
SetupRow notFoundRow(const QString &id, bool enabled = false)
{
    return {id, CLIDetector::displayName(id), Status::notFound(), enabled, VM::ConnectorRowKind::cli()};
}

// Reduces rows to their ids in list order, so one QStringList comparison checks both which rows
// exist and how they are ordered.
QStringList ids(const QList<SetupRow> &rows)
{
    QStringList out;
    for (const SetupRow &row : rows)
        out.append(row.id);
    return out;
}

// The log category the view model writes to; LogCapture filters captured messages by it.
const QString kCategory = QStringLiteral("colloquin.ConnectorSetupVM");

} // namespace

// The connector set-up state, detection, the list's save rules and save, the switches, the
// wizard that adds a tool by its path and the tools' terminal sign-in.
class TestConnectorSetupViewModel : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, which QTest runs around each test function and
    // each data row, so stored connectors, tool scripts and fixture settings never carry over
    // between cases.
    std::unique_ptr<ConnectorSetupFixture> m_fx;

    // The spy is created only after startDetection has returned, so this relies on detection
    // finishing in a later event loop turn. The 15 s limit covers running each tool for its
    // version and probing both servers.
    void waitForDetection(VM &vm)
    {
        QSignalSpy finished(&vm, &VM::detectionFinished);
        QVERIFY(finished.wait(15000));
    }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<ConnectorSetupFixture>(); }
    void cleanup() { m_fx.reset(); }

    // Checks the defaults a freshly built view model exposes before any detection or wizard use.
    void initialState()
    {
        auto vm = m_fx->viewModel();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        QCOMPARE(vm->cliWizardStep(), VM::CLIWizardStep::pathInput);
        QCOMPARE(vm->apiWizardStep(), VM::APIWizardStep::selectProvider);
        QVERIFY(!vm->apiFormMode().isEditing());
        QCOMPARE(vm->apiConnectorType(), APIConnectorType::openaiCompatible);
        QCOMPARE(vm->authMethod(), AuthMethod::apiKey);
        QCOMPARE(vm->manualCLICodexSandboxMode(), QStringLiteral("workspace-write"));
        // The default API base URL is the fixture's API server URL with the /openai/v1 path
        // appended.
        QCOMPARE(vm->apiBaseURL(), m_fx->api.urlText(QStringLiteral("/openai/v1")));
        QVERIFY(vm->rows().isEmpty() && vm->savedAPIConnectors().isEmpty()
            && vm->connectorAuthStatuses().isEmpty());
        QVERIFY(vm->manualCLIPath().isEmpty() && vm->apiKey().isEmpty() && vm->apiDisplayName().isEmpty());
        QVERIFY(!vm->detectedAdapterType() && !vm->connectionTestResult() && !vm->oauthTokenRef());
        QVERIFY(
            !vm->isDetecting() && !vm->didSave() && !vm->deleteBlockedAlert() && !vm->isAuthMethodLocked());

        // setIsDetecting emits only when the value changes: two calls with true after the initial
        // false give exactly one signal.
        QSignalSpy detecting(vm.get(), &VM::isDetectingChanged);
        vm->setIsDetecting(true);
        vm->setIsDetecting(true);
        QCOMPARE(detecting.size(), 1);
    }

    // Nothing installed and no server: five rows, all not found and off.
    void detectionWithNothingThere()
    {
        // Created before the view model so that the completion line logged by detection is
        // captured.
        LogCapture log;
        auto vm = m_fx->viewModel();
        // startDetection fills the five rows synchronously, in this fixed order and each marked
        // detecting, before any probe answers.
        vm->startDetection();
        QVERIFY(vm->isDetecting());
        QCOMPARE(ids(vm->rows()), (QStringList {"claude", "gemini", "codex", "ollama", "lmstudio"}));
        for (const SetupRow &row : vm->rows())
            QCOMPARE(row.status.kind, Status::Case::detecting);
        // While detecting, saving is blocked but no validation message is shown, as in the first
        // saveRules row.
        QVERIFY(!vm->canSave() && !vm->validationMessage());
        waitForDetection(*vm);

        QVERIFY(!vm->isDetecting());
        for (const SetupRow &row : vm->rows()) {
            QCOMPARE(row.status.kind, Status::Case::notFound);
            QVERIFY(!row.isEnabled);
        }
        // The completion line reports how many rows were found; here none were.
        QVERIFY(log.messages(kCategory).contains(QStringLiteral("Connector detection complete: 0 found")));
        // After detection every row is off, so the enable-one message appears; the same text is
        // the none message in saveRules_data.
        QCOMPARE(vm->validationMessage(),
            std::optional(QStringLiteral("少なくとも1つのコネクタを有効にしてください")));
    }

    // Tools on the search path and both servers answering: each row settles, the servers are
    // stored at once, gemini stays off until it is signed in.
    void detectionFindsToolsAndServers()
    {
        // writeTool puts scripts that print a version into the fixture's tool folder. codex is
        // never written, so its row must end up not found.
        m_fx->writeTool(QStringLiteral("claude"), "echo '2.1.3 (Claude Code)'");
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.0");
        FakeHttpServer ollama;
        FakeHttpServer lmstudio;
        QVERIFY(ollama.listen() && lmstudio.listen());
        // An empty data list gives ollama a model count of 0; lmstudio's three entries give 3.
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"object":"list","data":[]})"));
        lmstudio.setDefaultReply(
            FakeHttpReply::json(200, R"({"data":[{"id":"qwen"},{"id":"llama"},{"id":"phi"}]})"));
        // Points detection at the two test servers' ports instead of the default local ports.
        m_fx->localServers = CLIDetector::localServers(ollama.port(), lmstudio.port());

        auto vm = m_fx->viewModel();
        vm->startDetection();
        waitForDetection(*vm);

        const QList<SetupRow> rows = vm->rows();
        QCOMPARE(rows.at(0).status.kind, Status::Case::found);
        QVERIFY(rows.at(0).isEnabled);
        // Here the stored version is the tool's whole output line, unlike addByPath, which keeps
        // only the number.
        QCOMPARE(rows.at(0).status.connector->version, std::optional(QStringLiteral("2.1.3 (Claude Code)")));
        QCOMPARE(rows.at(1).status.kind, Status::Case::found);
        // gemini is found but stays off because its auth status is notAuthenticated.
        QVERIFY(!rows.at(1).isEnabled);
        QCOMPARE(rows.at(2).status.kind, Status::Case::notFound);
        QCOMPARE(
            vm->authStatus(QStringLiteral("gemini")), std::optional(ConnectorAuthStatus::notAuthenticated()));
        QCOMPARE(rows.at(3).kind.kind, VM::ConnectorRowKind::Case::localAPI);
        QCOMPARE(rows.at(3).kind.modelCount, 0);
        // A server row is switched on even when it reports zero models.
        QVERIFY(rows.at(3).isEnabled);
        QCOMPARE(rows.at(4).kind.modelCount, 3);

        const std::optional<Connector> stored = m_fx->db().connectors().fetch(QStringLiteral("ollama"));
        QVERIFY(stored);
        QCOMPARE(stored->connectorType, ConnectorType::api);
        QCOMPARE(stored->apiConnectorType, std::optional(APIConnectorType::openaiCompatible));
        // The stored base URL is the loopback address with the server's port and a /v1 path, and
        // no key ref is kept.
        QCOMPARE(
            stored->apiBaseURL, std::optional(QStringLiteral("http://127.0.0.1:%1/v1").arg(ollama.port())));
        QVERIFY(!stored->apiKeyRef);
        QCOMPARE(m_fx->storedCommands(), (QStringList {"lmstudio", "ollama"}));
        // The servers are stored connectors but show as their rows.
        QCOMPARE(vm->savedAPIConnectors().size(), 2);

        // Once the fixture reports gemini as signed in, refreshAuthStatuses queries it again and
        // switches the found row on. A not-found row is never switched on.
        m_fx->setSignedIn(QStringLiteral("gemini"), true);
        vm->refreshAuthStatuses();
        QCOMPARE(
            vm->authStatus(QStringLiteral("gemini")), std::optional(ConnectorAuthStatus::authenticated()));
        QVERIFY(vm->rows().at(1).isEnabled);
        QVERIFY(!vm->rows().at(2).isEnabled); // not found: never switched on
    }

    // The sheet may close while the servers are probed: an answering server is stored anyway,
    // and a server that no longer answers keeps what an earlier pass stored.
    void answeringServerIsStoredAfterTheSheetClosed()
    {
        // An earlier lmstudio record, so the test can show that a server which no longer answers
        // does not remove what was stored before.
        Connector earlier;
        earlier.command = QStringLiteral("lmstudio");
        earlier.connectorType = ConnectorType::api;
        earlier.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_fx->db().connectors().upsert(earlier);
        FakeHttpServer ollama;
        QVERIFY(ollama.listen());
        // The 300 ms delay makes the reply arrive after the view model is gone.
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"m"}]})").delayed(300));
        // lmstudio gets a port with nothing listening, so its probe fails.
        m_fx->localServers = CLIDetector::localServers(ollama.port(), ConnectorSetupFixture::closedPort());

        auto vm = m_fx->viewModel();
        vm->startDetection();
        // Destroys the view model while the ollama probe is still pending; storing must not depend
        // on the view model surviving.
        vm.reset();
        // Polls for up to 15 s until the late answer has been stored.
        QTRY_VERIFY_WITH_TIMEOUT(m_fx->db().connectors().fetch(QStringLiteral("ollama")).has_value(), 15000);
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("lmstudio")).has_value());
    }

    // Each case sets rows, auth statuses and the detecting flag, and gives the expected validation
    // message. An empty message stands for none.
    void saveRules_data()
    {
        QTest::addColumn<QList<SetupRow>>("rows");
        QTest::addColumn<ConnectorAuthStatuses>("statuses");
        QTest::addColumn<bool>("detecting");
        QTest::addColumn<QString>("message");

        const QString none = QStringLiteral("少なくとも1つのコネクタを有効にしてください");
        const QString signIn = QStringLiteral("有効なコネクタの認証を完了してください");
        const ConnectorAuthStatuses noStatus;
        // Detecting hides any message even when a row is enabled; canSave is still false.
        QTest::newRow("detecting, enabled rows")
            << QList<SetupRow> {foundRow("claude", true)} << noStatus << true << QString();
        QTest::newRow("empty list") << QList<SetupRow>() << noStatus << false << none;
        QTest::newRow("all off") << QList<SetupRow> {foundRow("claude", false)} << noStatus << false << none;
        // Only the enabled flag counts toward the at-least-one rule; the row's detection status is
        // ignored.
        QTest::newRow("an enabled row of any status counts")
            << QList<SetupRow> {notFoundRow("ollama", true)} << noStatus << false << QString();
        // An enabled codex needs an authenticated status. A missing status, inProgress and error
        // all give the signIn message.
        QTest::newRow("codex on without a status")
            << QList<SetupRow> {foundRow("codex", true)} << noStatus << false << signIn;
        QTest::newRow("codex on, in progress")
            << QList<SetupRow> {foundRow("codex", true)}
            << ConnectorAuthStatuses {{"codex", ConnectorAuthStatus::inProgress()}} << false << signIn;
        QTest::newRow("codex on, error")
            << QList<SetupRow> {foundRow("codex", true)}
            << ConnectorAuthStatuses {{"codex", ConnectorAuthStatus::error("x")}} << false << signIn;
        QTest::newRow("codex on, signed in")
            << QList<SetupRow> {foundRow("codex", true)}
            << ConnectorAuthStatuses {{"codex", ConnectorAuthStatus::authenticated()}} << false << QString();
        // Rows that are off are never checked for sign-in.
        QTest::newRow("codex off does not matter")
            << QList<SetupRow> {foundRow("claude", true), foundRow("codex", false)} << noStatus << false
            << QString();
        QTest::newRow("claude never needs a sign-in")
            << QList<SetupRow> {foundRow("claude", true)} << noStatus << false << QString();
        // Several enabled tools without sign-in still give the single signIn message.
        QTest::newRow("two unsigned tools, one message") << QList<SetupRow> {foundRow("gemini", true),
            foundRow("codex", true)} << noStatus << false << signIn;
    }

    void saveRules()
    {
        QFETCH(QList<SetupRow>, rows);
        QFETCH(ConnectorAuthStatuses, statuses);
        QFETCH(bool, detecting);
        QFETCH(QString, message);
        auto vm = m_fx->viewModel();
        vm->setRows(rows);
        vm->setConnectorAuthStatuses(statuses);
        vm->setIsDetecting(detecting);
        // value_or turns "no message" into an empty string, to match the empty expected column.
        QCOMPARE(vm->validationMessage().value_or(QString()), message);
        // Saving is allowed only when not detecting and no message applies.
        QCOMPARE(vm->canSave(), !detecting && message.isEmpty());
    }

    void saveStoresFoundRowsOnly()
    {
        LogCapture log;
        ConnectorRepository &connectors = m_fx->db().connectors();
        // Pre-stored records show what save does to rows that are not found and to rows that are
        // off.
        connectors.upsert(ConnectorSetupFixture::cliConnector(QStringLiteral("gemini")));
        connectors.upsert(ConnectorSetupFixture::cliConnector(QStringLiteral("ollama")));
        auto vm = m_fx->viewModel();
        // Trace: claude is found and on, so it is stored. gemini is not found, so its earlier
        // record is left alone. codex is off and was never stored. ollama is found but off, so its
        // record is removed.
        vm->setRows({foundRow("claude", true), notFoundRow("gemini", true), foundRow("codex", false),
            foundRow("ollama", false, VM::ConnectorRowKind::localAPI(2))});
        vm->save();

        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "gemini"}));
        // Checks the detectedAt value that save wrote into claude's stored record.
        QCOMPARE(
            connectors.fetch(QStringLiteral("claude"))->detectedAt, QStringLiteral("2026-02-01T00:00:00Z"));
        // The save log lists the stored commands in the same order as storedCommands.
        QVERIFY(log.messages(kCategory).contains(QStringLiteral("Connector setup saved: claude, gemini")));
    }

    void toggleSwitchesFoundRowsAndRecordsEnabling()
    {
        auto vm = m_fx->viewModel();
        // gemini is not found and codex is found but off.
        vm->setRows({notFoundRow("gemini"), foundRow("codex", false)});
        QSignalSpy rowsChanged(vm.get(), &VM::rowsChanged);

        // Toggling a not-found row or an unknown id changes nothing, emits no rowsChanged and
        // records no analytics event.
        vm->toggleConnector(QStringLiteral("gemini"));
        vm->toggleConnector(QStringLiteral("nothing"));
        QCOMPARE(rowsChanged.size(), 0);
        QVERIFY(m_fx->analyticsClient.events.isEmpty());

        // Switching a found row on flips it, emits rowsChanged once and records connector.enabled
        // with the connector id as a parameter.
        vm->toggleConnector(QStringLiteral("codex"));
        QVERIFY(vm->rows().at(1).isEnabled);
        QCOMPARE(rowsChanged.size(), 1);
        QCOMPARE(m_fx->analyticsClient.events, QStringList {QStringLiteral("connector.enabled")});
        QCOMPARE(m_fx->analyticsClient.lastParameters,
            (QHash<QString, QString> {{QStringLiteral("connector"), QStringLiteral("codex")}}));

        // Switching it back off records no further event.
        vm->toggleConnector(QStringLiteral("codex"));
        QVERIFY(!vm->rows().at(1).isEnabled);
        QCOMPARE(m_fx->analyticsClient.events.size(), 1);
    }

    void adoptStoredStateShowsTheTable()
    {
        // Only codex is stored, so adopting the stored state should turn on codex alone among the
        // found rows.
        m_fx->db().connectors().upsert(ConnectorSetupFixture::cliConnector(QStringLiteral("codex")));
        auto vm = m_fx->viewModel();
        vm->setRows({foundRow("claude", true), foundRow("codex", false), notFoundRow("gemini", true)});
        // Each found row's switch is set to whether its command is stored: claude goes off and
        // codex goes on. The not-found gemini keeps its flag.
        vm->adoptStoredState();
        QVERIFY(!vm->rows().at(0).isEnabled);
        QVERIFY(vm->rows().at(1).isEnabled);
        QVERIFY(vm->rows().at(2).isEnabled); // not found: left alone

        // A flip and a save now change that row alone.
        vm->toggleConnector(QStringLiteral("claude"));
        vm->save();
        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "codex"}));
    }

    // One row stored by the save rules; every other record stays as it was, also where the
    // list would store it differently.
    void saveConnectorStoresThatRowAlone()
    {
        ConnectorRepository &connectors = m_fx->db().connectors();
        // Different version strings make each record distinct, so the equality checks below catch
        // any rewrite.
        const Connector claude = ConnectorSetupFixture::cliConnector(QStringLiteral("claude"), "1.0.0");
        const Connector codex = ConnectorSetupFixture::cliConnector(QStringLiteral("codex"), "0.40.0");
        connectors.upsert(claude);
        connectors.upsert(codex);
        auto vm = m_fx->viewModel();
        vm->setRows({foundRow("claude", true), foundRow("gemini", true), foundRow("codex", false),
            notFoundRow("ollama", false)});

        // Only the gemini row goes through the save rules. codex stays stored even though its row
        // is off, where a list save would remove it.
        vm->saveConnector(QStringLiteral("gemini"));
        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "codex", "gemini"}));
        QCOMPARE(*connectors.fetch(QStringLiteral("claude")), claude);
        QCOMPARE(*connectors.fetch(QStringLiteral("codex")), codex); // off in the list, kept
        // Every switch now shows the table: codex is on, as it is stored.
        QVERIFY(vm->rows().at(2).isEnabled);

        // Turning codex off and then saving that row alone removes its record. A not-found row and
        // an unknown id store nothing and remove nothing.
        vm->toggleConnector(QStringLiteral("codex"));
        vm->saveConnector(QStringLiteral("codex"));
        vm->saveConnector(QStringLiteral("ollama")); // not found: nothing
        vm->saveConnector(QStringLiteral("nothing"));
        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "gemini"}));
        // claude's record stays exactly as stored through all the single-row saves.
        QCOMPARE(*connectors.fetch(QStringLiteral("claude")), claude);
    }

    void expandTilde_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // "$HOME" stands for the home folder, which the fixture sets per test.
        QTest::newRow("alone") << "~"
                               << "$HOME";
        QTest::newRow("home folder") << "~/bin/claude"
                                     << "$HOME/bin/claude";
        // A tilde followed by a user name expands to that user's home folder from the system user
        // database; an unknown name is returned unchanged.
        QTest::newRow("another user") << "~root/bin/claude"
                                      << "/root/bin/claude";
        QTest::newRow("unknown user") << "~nobody-like-this/x"
                                      << "~nobody-like-this/x";
        QTest::newRow("absolute") << "/usr/bin/claude"
                                  << "/usr/bin/claude";
    }

    void expandTilde()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Substitutes the real home folder into the expected value before comparing.
        QCOMPARE(VM::expandTilde(path), expected.replace(QStringLiteral("$HOME"), QDir::homePath()));
    }

    void pathCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<AdapterType>>("adapter");
        QTest::addColumn<QString>("error");
        const QString missing = QStringLiteral("実行可能ファイルが見つかりません");
        // Input that is empty after trimming yields neither an adapter nor an error.
        QTest::newRow("blanks only") << " \n " << std::optional<AdapterType>() << QString();
        // The typed path is trimmed and its tilde expanded before checking; the file name claude
        // maps to the claude adapter.
        QTest::newRow("tilde, blanks and a line end") << "  ~/bin/claude \n"
                                                      << std::optional(AdapterType::claude) << QString();
        QTest::newRow("codex") << "~/bin/codex" << std::optional(AdapterType::codex) << QString();
        // The file exists but is not executable, which gives the same missing message as an absent
        // file.
        QTest::newRow("not executable") << "~/bin/gemini" << std::optional<AdapterType>() << missing;
        // An executable whose name matches no adapter gives no adapter and no error.
        QTest::newRow("other name") << "~/bin/claude-code" << std::optional<AdapterType>() << QString();
        // A folder named like a tool is refused with the missing message.
        QTest::newRow("a folder") << "~/tools/claude" << std::optional<AdapterType>() << missing;
        QTest::newRow("missing") << "/nowhere/claude" << std::optional<AdapterType>() << missing;
    }

    void pathCheck()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<AdapterType>, adapter);
        QFETCH(QString, error);
        const QString bin = QDir::homePath() + QStringLiteral("/bin");
        m_fx->writeTool(QStringLiteral("claude"), "echo 1.0", true, bin);
        m_fx->writeTool(QStringLiteral("codex"), "echo 1.0", true, bin);
        // gemini is written without the executable bit for the not-executable case.
        m_fx->writeTool(QStringLiteral("gemini"), "echo 1.0", false, bin);
        m_fx->writeTool(QStringLiteral("claude-code"), "echo 1.0", true, bin);
        // Creates a folder named claude for the folder case.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/tools/claude"));

        auto vm = m_fx->viewModel();
        vm->openCLIWizard();
        // A stale error that detection must clear whenever the typed path gives no error.
        vm->setManualCLIValidationError(QStringLiteral("earlier"));
        vm->setManualCLIPath(typed);
        vm->detectManualCLIAdapter();
        QCOMPARE(vm->detectedAdapterType(), adapter);
        QCOMPARE(vm->manualCLIValidationError().value_or(QString()), error);
        // Detection never rewrites the field, and it does not advance the wizard step.
        QCOMPARE(vm->manualCLIPath(), typed); // the field keeps what was typed
        QCOMPARE(vm->cliWizardStep(), VM::CLIWizardStep::pathInput);
    }

    void addByPath_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<std::optional<QString>>("version");
        // The version is cut to its numeric part: the output "2.1.3 (Claude Code)" gives 2.1.3.
        QTest::newRow("full version")
            << QByteArray("echo '2.1.3 (Claude Code)'") << true << std::optional(QStringLiteral("2.1.3"));
        // Two numeric parts are padded to three: 0.46 becomes 0.46.0.
        QTest::newRow("two numbers") << QByteArray("echo 'codex-cli 0.46'") << true
                                     << std::optional(QStringLiteral("0.46.0"));
        QTest::newRow("no digits") << QByteArray("echo 'dev build'") << true << std::optional<QString>();
        QTest::newRow("no output") << QByteArray("exit 0") << true << std::optional<QString>();
        // The sleep outlasts the 400 ms limit set in addByPath, so no version is stored.
        QTest::newRow("outlives the limit")
            << QByteArray("sleep 30; echo 1.2.3") << true << std::optional<QString>();
        // A script that cannot be started still gets stored, just without a version.
        QTest::newRow("cannot start") << QByteArray("echo 1.2.3") << false << std::optional<QString>();
    }

    // The tool is stored with the version it prints, also without one, and replaces the row
    // of the same command after the last tool row.
    void addByPath()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, executable);
        QFETCH(std::optional<QString>, version);
        const QString path
            = m_fx->writeTool(QStringLiteral("claude"), body, executable, m_fx->tools.path() + "/own");
        // Keeps the timeout case short; a sleeping script is given up on after 400 ms.
        m_fx->versionLimit = 400ms;
        auto vm = m_fx->viewModel();
        // claude starts as the first row, ahead of gemini and codex, so moving it after the last
        // tool row is visible in the order check.
        vm->setRows({foundRow("claude", false), foundRow("gemini", false), foundRow("codex", false),
            foundRow("ollama", true, VM::ConnectorRowKind::localAPI(1)),
            foundRow("lmstudio", false, VM::ConnectorRowKind::localAPI(0))});
        vm->openCLIWizard();
        // The trailing blank must be trimmed; the stored path is compared without it.
        vm->setManualCLIPath(path + QStringLiteral(" "));
        // Sets the adapter and step directly, skipping detection, as if detection had already
        // succeeded.
        vm->setDetectedAdapterType(AdapterType::claude);
        vm->setCLIWizardStep(VM::CLIWizardStep::adapterDetected);
        vm->setManualCLIEffort(QStringLiteral("high"));

        // The first call marks the view model as busy right away, before its task has finished.
        QCoro::Task<> adding = vm->addManualCLI();
        QVERIFY(vm->isAddingCLI());
        // A second call while busy returns a task that finishes without storing or changing
        // anything.
        runTask(vm->addManualCLI()); // a second press while it runs does nothing
        runTask(std::move(adding), 15000);

        const std::optional<Connector> stored = m_fx->db().connectors().fetch(QStringLiteral("claude"));
        QVERIFY(stored);
        QCOMPARE(stored->path, path);
        QCOMPARE(stored->version, version);
        QCOMPARE(stored->adapterType, std::optional(AdapterType::claude));
        QCOMPARE(stored->connectorType, ConnectorType::cli);
        // Trace: claude is removed from index 0 and inserted after codex, the last tool row, ahead
        // of both server rows.
        QCOMPARE(ids(vm->rows()), (QStringList {"gemini", "codex", "claude", "ollama", "lmstudio"}));
        QVERIFY(vm->rows().at(2).isEnabled);
        QCOMPARE(vm->rows().at(2).status.kind, Status::Case::found);
        // On success didSave is set, the sheet goes back to the list and the CLI form fields are
        // cleared.
        QVERIFY(vm->didSave() && !vm->isAddingCLI());
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        QVERIFY(vm->manualCLIPath().isEmpty() && vm->manualCLIEffort().isEmpty());
    }

    void addByPathWithoutToolRowsGoesFirst()
    {
        const QString path = m_fx->writeTool(QStringLiteral("codex"), "echo 0.5.0");
        auto vm = m_fx->viewModel();
        // With only a server row, the new tool row is inserted at index 0.
        vm->setRows({foundRow("ollama", true, VM::ConnectorRowKind::localAPI(1))});
        vm->openCLIWizard();
        vm->setManualCLIPath(path);
        // Detection takes the codex adapter from the file name, and addManualCLI then stores it
        // without the step being set.
        vm->detectManualCLIAdapter();
        runTask(vm->addManualCLI(), 15000);
        QCOMPARE(ids(vm->rows()), (QStringList {"codex", "ollama"}));
    }

    void failedStoreKeepsTheWizard()
    {
        // The trigger aborts every insert into connectors, so storing the tool fails with the
        // message 'refused'.
        m_fx->db().db().execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON connectors BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QString path = m_fx->writeTool(QStringLiteral("claude"), "echo 1.0.0");
        auto vm = m_fx->viewModel();
        vm->openCLIWizard();
        vm->setManualCLIPath(path);
        vm->detectManualCLIAdapter();
        vm->setCLIWizardStep(VM::CLIWizardStep::adapterDetected);
        runTask(vm->addManualCLI(), 15000);

        // The error shown in the wizard starts with the save-failed prefix and carries the
        // database message.
        QVERIFY(vm->manualCLIValidationError()->startsWith(QStringLiteral("保存失敗: ")));
        QVERIFY(vm->manualCLIValidationError()->contains(QStringLiteral("refused")));
        // On failure the wizard stays open at adapterDetected, no row is added and didSave stays
        // false.
        QCOMPARE(vm->sheetMode(), VM::SheetMode::cliWizard);
        QCOMPARE(vm->cliWizardStep(), VM::CLIWizardStep::adapterDetected);
        QVERIFY(vm->rows().isEmpty() && !vm->didSave());

        // Back from adapterDetected returns to pathInput and keeps both the path and the detected
        // adapter.
        vm->cliWizardBack();
        QCOMPARE(vm->cliWizardStep(), VM::CLIWizardStep::pathInput);
        QCOMPARE(vm->manualCLIPath(), path);
        QCOMPARE(vm->detectedAdapterType(), std::optional(AdapterType::claude));
        // Back from pathInput leaves the wizard for the list and clears the path.
        vm->cliWizardBack();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        QVERIFY(vm->manualCLIPath().isEmpty());
    }

    void backToListResetsBothForms()
    {
        auto vm = m_fx->viewModel();
        vm->openCLIWizard();
        vm->setManualCLIPath(QStringLiteral("/x/claude"));
        vm->setManualCLIWebSearch(true);
        vm->setAPIKey(QStringLiteral("sk"));
        vm->setAPIWizardStep(VM::APIWizardStep::credentials);
        vm->setAPIURLDuplicateError(QStringLiteral("dup"));
        // backToList resets the CLI form and the API wizard step, but leaves the duplicate-URL
        // error in place.
        vm->backToList();
        QCOMPARE(vm->sheetMode(), VM::SheetMode::list);
        QVERIFY(vm->manualCLIPath().isEmpty() && !vm->manualCLIWebSearch() && vm->apiKey().isEmpty());
        QCOMPARE(vm->apiWizardStep(), VM::APIWizardStep::selectProvider);
        QCOMPARE(vm->apiURLDuplicateError(), std::optional(QStringLiteral("dup")));
    }

    void terminalSignIn()
    {
        LogCapture log;
        auto vm = m_fx->viewModel();
        // claude is found and on, codex is found but off, and gemini is not found.
        vm->setRows({foundRow("claude", true), foundRow("codex", false), notFoundRow("gemini")});
        QSignalSpy unavailable(vm.get(), &VM::terminalUnavailable);

        // A not-found row or an unknown id sets no status and opens no terminal.
        vm->openAuthTerminal(QStringLiteral("gemini"));
        vm->openAuthTerminal(QStringLiteral("nothing"));
        QVERIFY(vm->connectorAuthStatuses().isEmpty());
        QVERIFY(m_fx->terminal->opened.isEmpty());

        // Opening does not require the row to be enabled. It writes an executable script, hands it
        // to the terminal and marks the status inProgress.
        vm->openAuthTerminal(QStringLiteral("codex"));
        QCOMPARE(vm->authStatus(QStringLiteral("codex")), std::optional(ConnectorAuthStatus::inProgress()));
        QCOMPARE(m_fx->terminal->opened.size(), 1);
        QVERIFY(QFileInfo(m_fx->terminal->opened.first()).isExecutable());

        // The user never signs in and comes back.
        vm->refreshAuthStatuses();
        QCOMPARE(
            vm->authStatus(QStringLiteral("codex")), std::optional(ConnectorAuthStatus::notAuthenticated()));

        // The terminal now refuses to open, giving an error status and one terminalUnavailable
        // signal with the connector id and the script path.
        m_fx->terminal->answer = false;
        vm->openAuthTerminal(QStringLiteral("codex"));
        QCOMPARE(vm->authStatus(QStringLiteral("codex")),
            std::optional(ConnectorAuthStatus::error(QStringLiteral("ターミナルを開けませんでした"))));
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.first().at(0).toString(), QStringLiteral("codex"));
        // The script file name contains the connector id.
        QVERIFY(
            unavailable.first().at(1).toString().contains(QStringLiteral("colloquin-auth-codex.command")));
        QVERIFY(log.messages(kCategory).contains(
            QStringLiteral("Failed to open auth terminal for codex: ターミナルを開けませんでした")));

        // claude does not support terminal sign-in: its status becomes the authNotSupported error
        // description and no terminal is opened.
        vm->openAuthTerminal(QStringLiteral("claude"));
        const QString refused = SandboxError::authNotSupported(QStringLiteral("claude")).description();
        QCOMPARE(
            vm->authStatus(QStringLiteral("claude")), std::optional(ConnectorAuthStatus::error(refused)));
    }
};

// Runs the tests with a non-GUI application and its event loop, which the spies, QTRY polling and
// runTask rely on. The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestConnectorSetupViewModel)
#include "tst_ConnectorSetupViewModel.moc"
