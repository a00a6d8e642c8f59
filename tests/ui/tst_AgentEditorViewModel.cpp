/*
 * Exercises AgentEditorViewModel, the editor state behind creating and editing an agent. The tests
 * cover building an Agent from a fresh or loaded record, setter signals, presets, the save rule,
 * connection tests, model listings and avatar uploads. init() gives each test a new
 * StorageFixture, ProcessManager and SandboxManager, and cleanup() stops every process before
 * tearing them down. makeTest() wires these into the AgentConnectionTest the editor runs.
 * storeTool() registers a shell script as the "codex" connector, so a test decides what that run
 * prints or how long it lasts. Model listings go through scriptedListing, whose answer depends on
 * the connector command.
 */
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "model/PersonaPresets.h"
#include "platform/TerminalLauncher.h"
#include "runner/AgentConnectionTest.h"
#include "runner/AgentTurnRunner.h"
#include "runner/MessageSender.h"
#include "support/QuietTurnRunner.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AvatarFiles.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sender handed to the connection test: send() yields a default APIMessageResult without waiting,
// so no message leaves the process.
class NoSender : public MessageSender
{
public:
    QCoro::Task<APIMessageResult> send(
        Connector, QString, std::optional<QString>, QString, MessageConnectorOptions) override
    {
        co_return APIMessageResult {};
    }
};

// A one-entry list whose two fields both hold id, used both to script listings and to compare
// against dynamicModels().
QList<ConnectorModel> modelList(const QString &id)
{
    return {ConnectorModel {id, id}};
}

// Resolves to models only after waiting ms milliseconds on the event loop, so the caller sees the
// answer arrive later than its request.
QCoro::Task<QList<ConnectorModel>> modelsAfter(int ms, QList<ConnectorModel> models)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return models;
}

// How many late answers "slow-api" has given: a test waits for one before it checks that
// the answer was dropped.
int slowAnswersGiven = 0;

// Answers after 300 ms and bumps slowAnswersGiven on each answer, which lets a test wait until a
// dropped answer has really landed before checking it changed nothing.
QCoro::Task<QList<ConnectorModel>> slowListing()
{
    QList<ConnectorModel> models = co_await modelsAfter(300, modelList(QStringLiteral("slow-model")));
    ++slowAnswersGiven;
    co_return models;
}

// Throws after a 1 ms wait, so the failure surfaces when the task is awaited rather than when it
// is created.
QCoro::Task<QList<ConnectorModel>> failingListing()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("listing failed");
}

// "slow-api" answers late, "fast-api" at once, "claude-api" fails.
QCoro::Task<QList<ConnectorModel>> scriptedListing(Connector connector)
{
    if (connector.command == QLatin1String("slow-api"))
        return slowListing();
    if (connector.command == QLatin1String("fast-api"))
        return modelsAfter(1, modelList(QStringLiteral("fast-model")));
    // Any other command, claude-api and codex included, takes the failing path.
    return failingListing();
}

Connector connectorOf(const QString &command, ConnectorType type)
{
    Connector connector;
    connector.command = command;
    connector.connectorType = type;
    return connector;
}

// Sets every field to a non-default value, so a load-then-build round trip shows any field that
// gets lost. The name keeps its surrounding spaces to show that build does not trim it, and
// presetId names no known preset.
Agent fullAgent()
{
    Agent agent;
    agent.id = QStringLiteral("A1");
    agent.name = QStringLiteral(" Ann ");
    agent.connector = QStringLiteral("codex");
    agent.persona = QStringLiteral("curious");
    agent.isFacilitator = true;
    agent.traits.tone = ToneTrait::frank;
    agent.avatar = AgentAvatar::custom(QStringLiteral("X.png"));
    agent.model = QStringLiteral("gpt-5.3-codex");
    agent.webSearchEnabled = true;
    agent.bashToolEnabled = true;
    agent.codexSandboxMode = QStringLiteral("read-only");
    agent.geminiApprovalMode = QStringLiteral("default");
    agent.effort = QStringLiteral("high");
    agent.isMuted = true;
    agent.memoryEnabled = false;
    agent.showIntermediateMessages = true;
    agent.isOnVacation = true;
    agent.personaName = QStringLiteral("Thinker");
    agent.introduction = QStringLiteral("Hello");
    agent.presetId = QStringLiteral("no-such-preset");
    agent.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    return agent;
}

} // namespace

class TestAgentEditorViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    // Recreated in every init(), so runningIds() reflects only the current test's runs.
    std::unique_ptr<ProcessManager> m_processes;
    std::unique_ptr<SandboxManager> m_sandbox;
    NoSender m_sender;
    // One directory for the whole test object; storeTool overwrites the same codex-tool file each
    // time, and avatar images are written here too.
    QTemporaryDir m_tools;

    // Builds a fresh AgentConnectionTest over the current fixtures with a 20-second limit; it
    // dereferences m_storage, so it is only valid between init() and cleanup().
    std::shared_ptr<AgentConnectionTest> makeTest()
    {
        AgentConnectionTest::Services services;
        services.connectors = &m_storage->manager().connectors();
        services.launcher = m_processes.get();
        services.sender = &m_sender;
        services.sandbox = m_sandbox.get();
        return std::make_shared<AgentConnectionTest>(services, std::chrono::seconds(20));
    }

    // Writes body as a /bin/sh script, makes it owner-executable and upserts it as the "codex"
    // connector's path. A failing QVERIFY here returns from this helper only, not from the calling
    // test.
    void storeTool(const QByteArray &body)
    {
        const QString path = m_tools.path() + QStringLiteral("/codex-tool");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        QVERIFY(
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        Connector connector;
        connector.command = QStringLiteral("codex");
        connector.path = path;
        connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_storage->manager().connectors().upsert(connector);
    }

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        m_processes = std::make_unique<ProcessManager>(std::chrono::milliseconds(300));
        m_sandbox = std::make_unique<SandboxManager>(std::make_shared<TerminalLauncher>());
    }
    // Processes are stopped while their manager still exists; the sandbox is released first, then
    // the process manager, then storage.
    void cleanup()
    {
        m_processes->stopAll();
        m_sandbox.reset();
        m_processes.reset();
        m_storage.reset();
    }

    // A fresh editor fills defaults: the claude connector, workspace-write sandbox, yolo approval,
    // memory on, and no model or effort. The id is 36 characters of uppercase hex and dashes, and
    // each buildAgent() call yields a new id.
    void freshModelBuildsANewAgent()
    {
        AgentEditorViewModel model(makeTest());
        const Agent first = model.buildAgent();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(first.id).hasMatch());
        QVERIFY(model.buildAgent().id != first.id);
        QCOMPARE(first.name, QString());
        QCOMPARE(first.connector, QStringLiteral("claude"));
        QCOMPARE(first.avatar, AgentAvatar());
        QCOMPARE(first.model, std::nullopt);
        QCOMPARE(first.effort, std::nullopt);
        QVERIFY(first.memoryEnabled);
        QCOMPARE(first.codexSandboxMode, QStringLiteral("workspace-write"));
        QCOMPARE(first.geminiApprovalMode, QStringLiteral("yolo"));
        QCOMPARE(first.traits, TraitSelection());
        QVERIFY(!first.isOnVacation);
        QVERIFY(!first.isFacilitator);
        QVERIFY(first.createdAt.endsWith(QLatin1Char('Z')));
    }

    // Loading switches to edit mode and keeps the id. The built agent equals the loaded one once
    // isMuted and createdAt are copied across. Loading nullopt returns to create mode with
    // defaults.
    void loadThenBuildKeepsEveryFieldAndTheFlags()
    {
        AgentEditorViewModel model(makeTest());
        const Agent agent = fullAgent();
        model.load(agent);
        QVERIFY(model.isEditing());
        Agent built = model.buildAgent();
        QCOMPARE(built.id, agent.id);
        QVERIFY(built.isOnVacation);
        QVERIFY(built.isFacilitator);
        // The built agent is unmuted although the loaded record was muted, so the whole-record
        // comparison below must copy that flag back first.
        QVERIFY(!built.isMuted);
        built.isMuted = agent.isMuted;
        built.createdAt = agent.createdAt;
        QCOMPARE(built, agent);

        model.load(std::nullopt);
        QVERIFY(!model.isEditing());
        QCOMPARE(model.editingId(), std::nullopt);
        const Agent fresh = model.buildAgent();
        QVERIFY(!fresh.isOnVacation);
        QVERIFY(!fresh.isFacilitator);
        QCOMPARE(fresh.connector, QStringLiteral("claude"));
    }

    // Each row feeds a model, an effort and a persona name. An empty string becomes nullopt, a
    // blank model of two spaces is kept as is, and only the persona name is trimmed, so " Sage\n"
    // builds "Sage".
    void buildTrimsOnlyThePersonaName_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("effort");
        QTest::addColumn<QString>("personaName");
        QTest::addColumn<std::optional<QString>>("builtModel");
        QTest::addColumn<std::optional<QString>>("builtEffort");
        QTest::addColumn<QString>("builtPersonaName");
        QTest::newRow("empty model and effort are none")
            << ""
            << ""
            << "P" << std::optional<QString>() << std::optional<QString>() << "P";
        QTest::newRow("blank model kept as is") << "  "
                                                << "low"
                                                << "P" << std::optional<QString>(QStringLiteral("  "))
                                                << std::optional<QString>(QStringLiteral("low")) << "P";
        QTest::newRow("persona name trimmed")
            << "m"
            << ""
            << " Sage\n"
            << std::optional<QString>(QStringLiteral("m")) << std::optional<QString>() << "Sage";
    }
    void buildTrimsOnlyThePersonaName()
    {
        QFETCH(QString, model);
        QFETCH(QString, effort);
        QFETCH(QString, personaName);
        QFETCH(std::optional<QString>, builtModel);
        QFETCH(std::optional<QString>, builtEffort);
        QFETCH(QString, builtPersonaName);
        AgentEditorViewModel vm(makeTest());
        vm.setName(QStringLiteral("  spaced  "));
        vm.setModel(model);
        vm.setEffort(effort);
        vm.setPersonaName(personaName);
        const Agent built = vm.buildAgent();
        QCOMPARE(built.model, builtModel);
        QCOMPARE(built.effort, builtEffort);
        QCOMPARE(built.personaName, builtPersonaName);
        // The agent name keeps its spaces in the same build that trims the persona name.
        QCOMPARE(built.name, QStringLiteral("  spaced  "));
    }

    // Setting the value already held emits nothing, and repeating a change emits once.
    // setTestResult emits on every call, here twice for two nullopts.
    void settersNotifyOnlyOnChangeButTestResultAlways()
    {
        AgentEditorViewModel model(makeTest());
        QSignalSpy traits(&model, &AgentEditorViewModel::traitsChanged);
        QSignalSpy name(&model, &AgentEditorViewModel::nameChanged);
        QSignalSpy result(&model, &AgentEditorViewModel::testResultChanged);
        model.setTraits(TraitSelection());
        model.setName(QString());
        QCOMPARE(traits.count(), 0);
        QCOMPARE(name.count(), 0);
        TraitSelection frank;
        frank.tone = ToneTrait::frank;
        model.setTraits(frank);
        model.setTraits(frank);
        QCOMPARE(traits.count(), 1);
        model.setTestResult(std::nullopt);
        model.setTestResult(std::nullopt);
        QCOMPARE(result.count(), 2);
    }

    // applyPreset copies the preset's label into the name, along with its id, traits and persona,
    // and the display name then follows the label. A name already set, even a single space, is
    // kept. With an unknown preset id, the display name falls back to the persona name.
    void presetsAndDisplayName()
    {
        const TraitPreset preset = PersonaPresets::all().first();
        AgentEditorViewModel model(makeTest());
        model.applyPreset(preset);
        QCOMPARE(model.name(), preset.label);
        QCOMPARE(model.presetId(), std::optional<QString>(preset.id));
        QCOMPARE(model.traits(), preset.traits);
        QCOMPARE(model.persona(), preset.persona);
        QCOMPARE(model.personaDisplayName(), preset.label);

        AgentEditorViewModel blank(makeTest());
        blank.setName(QStringLiteral(" "));
        blank.applyPreset(preset);
        QCOMPARE(blank.name(), QStringLiteral(" "));
        blank.setPresetId(QStringLiteral("unknown"));
        blank.setPersonaName(QStringLiteral("Own"));
        QCOMPARE(blank.personaDisplayName(), QStringLiteral("Own"));
    }

    // Saving needs a name with at least one non-space character and a successful test. Spaces and
    // tabs alone fail while a lone line break passes, and a missing or failed test blocks saving.
    void canSaveNeedsANameAndASuccessfulTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome"); // 0 none, 1 success, 2 failure
        QTest::addColumn<bool>("canSave");
        QTest::newRow("name and success") << "Ann" << 1 << true;
        QTest::newRow("blanks and success") << " \t " << 1 << false;
        QTest::newRow("line break counts") << "\n" << 1 << true;
        QTest::newRow("no test") << "Ann" << 0 << false;
        QTest::newRow("failed test") << "Ann" << 2 << false;
    }
    void canSaveNeedsANameAndASuccessfulTest()
    {
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(bool, canSave);
        AgentEditorViewModel model(makeTest());
        model.setName(name);
        if (outcome == 1)
            model.setTestResult(AgentTestResult::succeeded(QStringLiteral("OK"), 5));
        if (outcome == 2)
            model.setTestResult(AgentTestResult::failed(QStringLiteral("no")));
        QCOMPARE(model.canSave(), canSave);
    }

    // Starting a test clears the earlier result and sets isTesting at once, so canSave stays false
    // until the run ends. The run uses the editor's unsaved connector, and the tool's output
    // becomes the result. isTestingChanged fires once on start and once on finish.
    void testConnectionRunsOnTheWorkingCopy()
    {
        storeTool("echo OK");
        AgentEditorViewModel model(makeTest());
        model.setName(QStringLiteral("Ann"));
        model.setConnector(QStringLiteral("codex"));
        model.setTestResult(AgentTestResult::failed(QStringLiteral("old")));
        QSignalSpy testing(&model, &AgentEditorViewModel::isTestingChanged);
        QCoro::Task<> task = model.testConnection();
        QVERIFY(model.isTesting());
        QCOMPARE(model.testResult(), std::nullopt);
        QVERIFY(!model.canSave());
        runTask(std::move(task), 20000);
        QVERIFY(!model.isTesting());
        QVERIFY(model.testResult() && model.testResult()->success);
        QCOMPARE(model.testResult()->output, QStringLiteral("OK"));
        QVERIFY(model.canSave());
        QCOMPARE(testing.count(), 2);
    }

    void abandonedTestStopsTheRunAndWritesNothing()
    {
        // The tool sleeps for 30 seconds, so the run is still alive when it is abandoned.
        storeTool("exec sleep 30");
        auto model = std::make_unique<AgentEditorViewModel>(makeTest());
        model->setConnector(QStringLiteral("codex"));
        QCoro::Task<> task = model->testConnection();
        // Waits until the process manager lists the spawned run before abandoning it; abandoning
        // earlier would have no process to stop.
        QTRY_VERIFY(!m_processes->runningIds().isEmpty());
        // abandonTest clears isTesting immediately; the task then completes without storing a
        // result, and no process is left running.
        model->abandonTest();
        QVERIFY(!model->isTesting());
        runTask(std::move(task), 10000);
        QCOMPARE(model->testResult(), std::nullopt);
        QVERIFY(m_processes->runningIds().isEmpty());

        // Closing the editor mid-test stops the run as well.
        QCoro::Task<> second = model->testConnection();
        QTRY_VERIFY(!m_processes->runningIds().isEmpty());
        // Destroying the view model while the second run is active also stops its process; the
        // task is still awaited afterwards so it can finish.
        model.reset();
        runTask(std::move(second), 10000);
        QVERIFY(m_processes->runningIds().isEmpty());
    }

    // Each loadModels call supersedes the one before it. The slow answer for an earlier connector
    // arrives after the fast one and must not overwrite the fast list.
    void staleModelFetchesAreDropped()
    {
        const QList<Connector> connectors {connectorOf(QStringLiteral("slow-api"), ConnectorType::api),
            connectorOf(QStringLiteral("fast-api"), ConnectorType::api),
            connectorOf(QStringLiteral("codex"), ConnectorType::cli),
            connectorOf(QStringLiteral("claude-api"), ConnectorType::api)};
        // The second constructor argument replaces the model listing with scriptedListing. The
        // counter is reset here because it is a global shared across tests.
        AgentEditorViewModel model(makeTest(), scriptedListing);
        slowAnswersGiven = 0;

        model.setConnector(QStringLiteral("slow-api"));
        model.loadModels(connectors);
        QVERIFY(model.isFetchingModels());
        model.setConnector(QStringLiteral("fast-api"));
        model.loadModels(connectors);
        QTRY_VERIFY(!model.isFetchingModels());
        QCOMPARE(model.dynamicModels(), modelList(QStringLiteral("fast-model")));
        QTRY_COMPARE(slowAnswersGiven, 1); // the slow answer arrives and is dropped
        QCOMPARE(model.dynamicModels(), modelList(QStringLiteral("fast-model")));

        // A command-line connector ends the fetch in progress; its late answer is dropped.
        model.setConnector(QStringLiteral("slow-api"));
        model.loadModels(connectors);
        model.setConnector(QStringLiteral("codex"));
        // Switching to a command-line connector ends fetching at once without any listing.
        // dynamicModels stays empty even after the slow answer lands.
        model.loadModels(connectors);
        QVERIFY(!model.isFetchingModels());
        QTRY_COMPARE(slowAnswersGiven, 2);
        QVERIFY(model.dynamicModels().isEmpty());

        // A failed listing offers the built-in list; a model not in it is custom.
        model.setConnector(QStringLiteral("claude-api"));
        model.setModel(QStringLiteral("my-own-model"));
        model.loadModels(connectors);
        QTRY_VERIFY(!model.isFetchingModels());
        QCOMPARE(model.dynamicModels(), Connector::defaultModels(QStringLiteral("claude-api")));
        QVERIFY(model.isCustomModel());
    }

    // The third constructor argument is the import function. A valid PNG whose name has an
    // uppercase extension is stored under a lowercase .png name and becomes the custom avatar, and
    // the upload returns an empty warning.
    void uploadedImageBecomesTheAvatarOnlyOnSuccess()
    {
        AgentEditorViewModel model(makeTest(), {}, AvatarFiles::importCustomImageAsync);
        const QString good = m_tools.path() + QStringLiteral("/face.PNG");
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(good, "png"));
        QCOMPARE(runTask(model.uploadAvatarImage(good), 10000), QString());
        QVERIFY(model.avatar().isCustom());
        QVERIFY(model.avatar().source().value.endsWith(QLatin1String(".png")));
        QVERIFY(QFile::exists(AvatarFiles::customImagePath(model.avatar().source().value)));

        const AgentAvatar before = model.avatar();
        // PNG data under a .gif name fails to import. The upload returns a warning starting with a
        // fixed prefix, and the avatar stays as it was.
        const QString bad = m_tools.path() + QStringLiteral("/face.gif");
        QVERIFY(image.save(bad, "png"));
        const QString warning = runTask(model.uploadAvatarImage(bad), 10000);
        QVERIFY(warning.startsWith(QStringLiteral("画像を読み込めませんでした")));
        QCOMPARE(model.avatar(), before);
    }

    // The editor's built agent is saved through AgentListViewModel::updateAgent. The stored row
    // takes the new name but keeps its vacation flag and creation time, and createAgent from a
    // fresh editor adds a second row.
    void savingFromTheEditorKeepsTheVacationInTheTable()
    {
        QuietTurnRunner runner;
        AgentListViewModel list(m_storage->manager(), *m_processes, runner, {}, CLIDetector::Context());
        Agent stored = m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        // Vacation is switched through the list model, so the table holds it; the record is then
        // reread so the editor loads the updated flag.
        list.toggleVacation(stored);
        stored = m_storage->manager().agents().fetchAll().at(0);
        QVERIFY(stored.isOnVacation);

        AgentEditorViewModel model(makeTest());
        model.load(stored);
        model.setName(QStringLiteral("Anna"));
        QCOMPARE(list.updateAgent(model.buildAgent()), QString());
        const Agent saved = m_storage->manager().agents().fetchAll().at(0);
        QCOMPARE(saved.name, QStringLiteral("Anna"));
        QVERIFY(saved.isOnVacation);
        QCOMPARE(saved.createdAt, stored.createdAt);

        AgentEditorViewModel creating(makeTest());
        creating.setName(QStringLiteral("Newbie"));
        QCOMPARE(list.createAgent(creating.buildAgent()), QString());
        QCOMPARE(m_storage->manager().agents().fetchAll().size(), 2);
    }
};

QTEST_MAIN(TestAgentEditorViewModel)
#include "tst_AgentEditorViewModel.moc"
