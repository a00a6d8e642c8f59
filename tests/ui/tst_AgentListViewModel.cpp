/*
 * Exercises AgentListViewModel against a real SQLite store and ProcessManager: load order, update
 * and create with write errors, vacation toggling, and deletion that stops running processes. It
 * also covers the confirmation text, connector detection and the editor flag. makeModel() wires
 * the fixture, the process manager and the RecordingRunner, plus a deletion callback that counts
 * calls, and limits detection to the temporary tools directory. Tests arrange rows through the
 * fixture and raw SQL, including triggers that force writes to fail, then check both the model's
 * lists and the tables. The runner, counter and directory outlive each test, so init() resets
 * them.
 */
#include "connectors/ProcessManager.h"
#include "runner/AgentTurnRunner.h"
#include "storage/SQLiteDatabase.h"
#include "support/ProcessProbe.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"
#include "ui/agents/AgentListViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the sessions whose notes file the list model asks for.
class RecordingRunner : public AgentTurnRunner
{
public:
    QStringList notesFor;

    // Turns yield no messages, and status() reports idle for any agent.
    QCoro::Task<QList<Message>> executeAgent(Agent, QString, QString, MessageRole, std::optional<QString>,
        std::optional<QString>, QStringList, std::optional<std::chrono::milliseconds>) override
    {
        co_return {};
    }
    // Appends each session id it is asked for, letting tests check which sessions had their notes
    // file ensured.
    QCoro::Task<> ensureNotesFile(QString sessionId) override
    {
        notesFor.append(sessionId);
        co_return;
    }
    AgentStatus status(const QString &) const override { return AgentStatus::idle; }
};

// Writes body as an owner-executable /bin/sh script and reports failure as false instead of
// asserting, so callers wrap it in QVERIFY.
bool writeTool(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs sql and returns its "n" column as an int, or -1 when that value is not an integer; each
// query must alias its count as n.
int count(SQLiteDatabase &db, const QString &sql)
{
    return int(db.queryFirst(sql)->value(QStringLiteral("n")).asInteger().value_or(-1));
}

// Runs a child under `id` until it ends, then sets `*finished`.
QCoro::Task<> runUntilEnd(
    ProcessManager *processes, QString id, QString script, QString argument, bool *finished)
{
    // The task resumes and sets *finished only after spawn completes for the child; both output
    // streams are discarded.
    const QStringList args {argument};
    const ProcessManager::OutputCallback ignore = [](const QString &) {};
    co_await processes->spawn(id, script, args, std::nullopt, std::nullopt, ignore, ignore);
    *finished = true;
}

} // namespace

class TestAgentListViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    std::unique_ptr<ProcessManager> m_processes;
    RecordingRunner m_runner;
    // Counts calls to the deletion callback handed to the list model.
    int m_deletionsRecorded = 0;
    QTemporaryDir m_tools;

    // Detection searches only m_tools and gives each version probe 3000 ms; the callback adds one
    // to m_deletionsRecorded per recorded deletion.
    std::unique_ptr<AgentListViewModel> makeModel()
    {
        CLIDetector::Context context;
        context.searchPath = {m_tools.path()};
        context.versionLimit = std::chrono::milliseconds(3000);
        return std::make_unique<AgentListViewModel>(
            m_storage->manager(), *m_processes, m_runner, [this] { ++m_deletionsRecorded; }, context);
    }

    // Inserts a session_agents row directly, with active stored as 1 or 0; the ids are formatted
    // into the SQL as they are, so they must not contain quotes.
    void addMember(const QString &sessionId, const QString &agentId, bool active = true)
    {
        m_storage->db().execute(QStringLiteral(
            "INSERT INTO session_agents (session_id, agent_id, is_active) VALUES ('%1', '%2', %3)")
                                    .arg(sessionId, agentId)
                                    .arg(active ? 1 : 0));
    }

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        m_processes = std::make_unique<ProcessManager>(std::chrono::milliseconds(500));
        m_runner.notesFor.clear();
        m_deletionsRecorded = 0;
        // Removes scripts left by earlier tests, so detection only finds what the current test
        // writes.
        for (const QString &name : QDir(m_tools.path()).entryList(QDir::Files))
            QFile::remove(m_tools.path() + QLatin1Char('/') + name);
    }
    void cleanup()
    {
        m_processes->stopAll();
        m_processes.reset();
        m_storage.reset();
    }

    // Agents come back with the oldest createdAt first whatever the insert order, and connectors
    // with the newest detectedAt first. The spy counts one agentsChanged: the first load emits it
    // and the second, over unchanged data, does not.
    void loadReadsAgentsOldestFirstAndConnectorsNewestFirst()
    {
        m_storage->addAgent(
            QStringLiteral("B"), QStringLiteral("Second"), QStringLiteral("2026-01-02T00:00:00Z"));
        m_storage->addAgent(
            QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("2026-01-01T00:00:00Z"));
        Connector older;
        older.command = QStringLiteral("claude");
        older.path = QStringLiteral("/bin/claude");
        older.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        Connector newer;
        newer.command = QStringLiteral("claude-api");
        newer.path = QString();
        newer.detectedAt = QStringLiteral("2026-02-01T00:00:00Z");
        newer.connectorType = ConnectorType::api;
        m_storage->manager().connectors().upsert(older);
        m_storage->manager().connectors().upsert(newer);

        auto model = makeModel();
        QSignalSpy agentsSpy(model.get(), &AgentListViewModel::agentsChanged);
        model->loadAgents();
        QCOMPARE(model->agents().size(), 2);
        QCOMPARE(model->agents().at(0).name, QStringLiteral("First"));
        QCOMPARE(model->connectors().size(), 2); // no built-in on-device connector on this platform
        QCOMPARE(model->connectors().at(0).command, QStringLiteral("claude-api"));
        model->loadAgents();
        QCOMPARE(agentsSpy.count(), 1);
    }

    // updateAgent writes the row, reloads the list and asks the runner for notes files of each
    // active session the agent is in: S1 and S3, not the inactive S2. The notes requests arrive
    // later, hence the QTRY.
    void updateWritesReloadsAndEnsuresNotesOfActiveSessions()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        m_storage->addSession(QStringLiteral("S1"));
        m_storage->addSession(QStringLiteral("S2"));
        m_storage->addSession(QStringLiteral("S3"));
        addMember(QStringLiteral("S1"), agent.id);
        addMember(QStringLiteral("S2"), agent.id, false);
        addMember(QStringLiteral("S3"), agent.id);

        auto model = makeModel();
        agent.name = QStringLiteral("Anna");
        QCOMPARE(model->updateAgent(agent), QString());
        QCOMPARE(m_storage->manager().agents().fetchAll().at(0).name, QStringLiteral("Anna"));
        QCOMPARE(model->agents().at(0).name, QStringLiteral("Anna"));
        QTRY_COMPARE(m_runner.notesFor.size(), 2);
        QCOMPARE(QSet<QString>(m_runner.notesFor.begin(), m_runner.notesFor.end()),
            (QSet<QString> {QStringLiteral("S1"), QStringLiteral("S3")}));
    }

    // The trigger aborts every update on agents. updateAgent returns text containing the trigger's
    // message, and the list keeps the old name.
    void failedWritesReturnTheirDescriptionAndKeepTheList()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        auto model = makeModel();
        model->loadAgents();
        m_storage->db().execute(QStringLiteral("CREATE TRIGGER no_updates BEFORE UPDATE ON agents BEGIN "
                                               "SELECT RAISE(ABORT, 'agents are read-only'); END"));
        agent.name = QStringLiteral("Changed");
        const QString updateError = model->updateAgent(agent);
        QVERIFY2(updateError.contains(QStringLiteral("agents are read-only")), qPrintable(updateError));
        QCOMPARE(model->agents().at(0).name, QStringLiteral("Ann"));

        // The same id again: the insert fails and nothing is added.
        const QString createError = model->createAgent(agent);
        QVERIFY(!createError.isEmpty());
        QCOMPARE(model->agents().size(), 1);
    }

    // An empty return means success; the list is reloaded, so the new row shows up without a
    // separate loadAgents call.
    void createInsertsANewAgent()
    {
        auto model = makeModel();
        Agent agent;
        agent.id = QStringLiteral("NEW");
        agent.name = QStringLiteral("Newcomer");
        agent.connector = QStringLiteral("claude");
        agent.createdAt = QStringLiteral("2026-03-01T00:00:00Z");
        QCOMPARE(model->createAgent(agent), QString());
        QCOMPARE(model->agents().size(), 1);
        QCOMPARE(m_storage->manager().agents().fetchAll().at(0).name, QStringLiteral("Newcomer"));
    }

    // toggleVacation writes the opposite of the passed record's flag, not of the table's. Passing
    // the same stale record twice leaves the agent on vacation, and only a record already marked
    // on turns it off.
    void vacationWritesTheOppositeOfTheRecord()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        auto model = makeModel();
        model->toggleVacation(agent);
        QVERIFY(m_storage->manager().agents().fetchAll().at(0).isOnVacation);
        QVERIFY(model->agents().at(0).isOnVacation);
        // A stale record (still off) writes "on" again rather than flipping the table.
        model->toggleVacation(agent);
        QVERIFY(m_storage->manager().agents().fetchAll().at(0).isOnVacation);
        QVERIFY(m_runner.notesFor.isEmpty()); // in no session
        agent.isOnVacation = true;
        model->toggleVacation(agent);
        QVERIFY(!m_storage->manager().agents().fetchAll().at(0).isOnVacation);
    }

    // Deleting stops the agent's running child and removes the agent and its session memberships.
    // Its message stays with agent_id set to null. The callback runs once, agentDeleted fires
    // once, and the other agent remains.
    void deletionStopsRunsRemovesRowsAndRecordsTheEvent()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        Agent other = m_storage->addAgent(
            QStringLiteral("B1"), QStringLiteral("Bob"), QStringLiteral("2026-01-02T00:00:00Z"));
        m_storage->addSession(QStringLiteral("S1"));
        addMember(QStringLiteral("S1"), agent.id);
        m_storage->addMessage(QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("hi"), QStringLiteral("2026-01-01T10:00:00Z"), agent.id);

        // The script writes its pid to the file given as its argument and keeps running, so the
        // test can probe the real process.
        const QString script = QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/record-pid-and-sleep.sh");
        const QString pidFile = m_tools.path() + QStringLiteral("/pid");
        bool finished = false;
        QCoro::Task<> running
            = runUntilEnd(m_processes.get(), QStringLiteral("S1-A1-turn"), script, pidFile, &finished);
        QTRY_VERIFY(QFile::exists(pidFile));
        const qint64 pid = ProcessProbe::readPids(pidFile).value(0);
        QVERIFY(ProcessProbe::processAlive(pid));

        auto model = makeModel();
        model->loadAgents();
        QSignalSpy deleted(model.get(), &AgentListViewModel::agentDeleted);
        // deleteAgent yields true on success; the callback and signal checks below confirm it
        // completed.
        QVERIFY(runTask(model->deleteAgent(agent.id), 10000));
        QTRY_VERIFY(finished);
        QVERIFY(!ProcessProbe::processAlive(pid));
        QCOMPARE(model->agents().size(), 1);
        QCOMPARE(model->agents().at(0).id, other.id);
        QCOMPARE(
            count(m_storage->db(), QStringLiteral("SELECT COUNT(*) AS n FROM agents WHERE id = 'A1'")), 0);
        QCOMPARE(count(m_storage->db(),
                     QStringLiteral("SELECT COUNT(*) AS n FROM session_agents WHERE agent_id = 'A1'")),
            0);
        QCOMPARE(
            count(m_storage->db(),
                QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE id = 'M1' AND agent_id IS NULL")),
            1);
        QCOMPARE(m_deletionsRecorded, 1);
        QCOMPARE(deleted.count(), 1);
    }

    // The trigger aborts every delete on agents. deleteAgent returns false yet still stops the
    // test-A1 run; the row stays, agentsChanged is not emitted and the callback never runs.
    void failedDeletionStillStopsRunsButRecordsNothing()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        m_storage->db().execute(QStringLiteral(
            "CREATE TRIGGER keep_agents BEFORE DELETE ON agents BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        const QString script = QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/record-pid-and-sleep.sh");
        const QString pidFile = m_tools.path() + QStringLiteral("/pid");
        bool finished = false;
        QCoro::Task<> running
            = runUntilEnd(m_processes.get(), QStringLiteral("test-A1"), script, pidFile, &finished);
        QTRY_VERIFY(QFile::exists(pidFile));

        auto model = makeModel();
        model->loadAgents();
        QSignalSpy agentsSpy(model.get(), &AgentListViewModel::agentsChanged);
        QVERIFY(!runTask(model->deleteAgent(agent.id), 10000));
        QTRY_VERIFY(finished);
        QCOMPARE(m_storage->manager().agents().fetchAll().size(), 1);
        QCOMPARE(agentsSpy.count(), 0);
        QCOMPARE(m_deletionsRecorded, 0);
    }

    // The confirmation names the agent in quotes. Once the agent belongs to sessions, a second
    // paragraph carrying the session count, here 2, is appended after a blank line.
    void confirmationCountsActiveSessions()
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        auto model = makeModel();
        QCOMPARE(model->deleteConfirmationText(agent), QStringLiteral("「Ann」を削除しますか？"));
        m_storage->addSession(QStringLiteral("S1"));
        m_storage->addSession(QStringLiteral("S2"));
        addMember(QStringLiteral("S1"), agent.id);
        addMember(QStringLiteral("S2"), agent.id);
        QCOMPARE(model->deleteConfirmationText(agent),
            QStringLiteral("「Ann」を削除しますか？\n\nこのエージェントは2件のセッションに参加しています。"
                           "削除すると、過去のメッセージの送信者が「不明なユーザー」として表示されます。"));
    }

    // Detection adds what it found to the list; a stored API connector stays listed (the
    // editor's picker offers this list).
    void detectionStoresWhatWasFoundAndListsEveryStoredConnector()
    {
        // Each script prints a version line for the detector's version probe to read.
        QVERIFY(writeTool(m_tools.path() + QStringLiteral("/claude"), "echo '2.1.0 (Claude Code)'"));
        QVERIFY(writeTool(m_tools.path() + QStringLiteral("/codex"), "echo 'codex-cli 0.50.0'"));
        Connector api;
        api.command = QStringLiteral("claude-api");
        api.path = QString();
        api.connectorType = ConnectorType::api;
        api.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_storage->manager().connectors().upsert(api);

        auto model = makeModel();
        model->loadAgents();
        // Before detection, only the stored API connector is listed.
        QCOMPARE(model->connectors().size(), 1);
        QSignalSpy detecting(model.get(), &AgentListViewModel::isDetectingConnectorsChanged);
        model->detectConnectors();
        QVERIFY(model->isDetectingConnectors());
        model->detectConnectors(); // ignored while running
        QTRY_VERIFY_WITH_TIMEOUT(!model->isDetectingConnectors(), 20000);
        // One signal when detection starts and one when it ends; the ignored second call adds
        // none.
        QCOMPARE(detecting.count(), 2);
        QStringList commands;
        for (const Connector &c : model->connectors())
            commands << c.command;
        QCOMPARE(commands.size(), 3);
        QCOMPARE(QSet<QString>(commands.begin(), commands.end()),
            (QSet<QString> {
                QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("claude-api")}));
        QCOMPARE(commands.last(), QStringLiteral("claude-api")); // newest detection first
        // After detection, the model's list matches the table row for row, including the two tools
        // it stored.
        QCOMPARE(m_storage->manager().connectors().fetchAll(), model->connectors());
    }

    // Editing a second agent while the editor is already shown switches the edited agent but does
    // not emit showingAgentEditorChanged again.
    void editAgentShowsTheEditorOnce()
    {
        auto model = makeModel();
        QSignalSpy showing(model.get(), &AgentListViewModel::showingAgentEditorChanged);
        Agent a;
        a.id = QStringLiteral("A");
        Agent b;
        b.id = QStringLiteral("B");
        model->editAgent(a);
        model->editAgent(b);
        QCOMPARE(model->editingAgent()->id, QStringLiteral("B"));
        QVERIFY(model->showingAgentEditor());
        QCOMPARE(showing.count(), 1);
    }
};

QTEST_MAIN(TestAgentListViewModel)
#include "tst_AgentListViewModel.moc"
