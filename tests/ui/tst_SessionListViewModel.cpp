/*
 * Exercises SessionListViewModel over a real database, process manager and sandbox directory in a
 * temporary home. Creating a session writes its row, its members and its setting overrides
 * together, and a failure leaves none of them behind. Renaming and describing refresh the update
 * order and ask the runner for a notes file. Deleting stops the session's runs, removes its rows
 * and workspace, clears the app's selection if that session was selected, and reports through
 * deletionFinished. Analytics events reach the recording client only after the call has returned,
 * and never when opted out or when the operation fails.
 */
#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "platform/TerminalLauncher.h"
#include "support/ProcessProbe.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"
#include "ui/SessionTestDoubles.h"
#include "ui/sessions/SessionListViewModel.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A terminal launcher whose open always reports failure, handed to the sandbox so that no test can
// bring up a real terminal.
class NoTerminal final : public TerminalLauncher
{
public:
    bool open(const QString &) override { return false; }
};

// The list model over a real database, a real process manager and a real sandbox in the
// temporary home, with a notes-only runner and a recording analytics client.
struct ListFixture
{
    // Members are initialised in declaration order before this body runs, so storage, processes,
    // sandbox, runner and client already exist here. The opt-out is written before the
    // AnalyticsManager is built, which optedOutSendsNothing depends on when it checks that the
    // client never started. The list comes last because it takes app, analytics, processes and
    // runner by reference.
    explicit ListFixture(bool optedOut = false)
    {
        if (optedOut)
            storage.manager().settings().set(QStringLiteral("analytics.optedOut"), QStringLiteral("true"));
        // With the sandbox registered as workspace remover, deleting a session through the manager
        // also removes its directory under the sandbox base, which
        // deleteStopsRunsAndRemovesEverything checks.
        storage.manager().setSessionWorkspaceRemover(sandbox);
        analytics = std::make_unique<AnalyticsManager>(storage.manager().settings(), client);
        app = std::make_unique<AppViewModel>(storage.manager());
        list = std::make_unique<SessionListViewModel>(*app, *analytics, processes, runner);
    }

    // Returns the first column of the first row as text. SQL NULL maps to "<null>" and an empty
    // result maps to "<no row>", so a stored empty string, such as a blank description, comes back
    // as an empty QString and stays distinguishable from both.
    QString column(const QString &sql, const QString &id)
    {
        const auto row = storage.db().queryFirst(sql, {SQLiteValue::text(id)});
        return row ? row->cbegin()->asText().value_or(QStringLiteral("<null>")) : QStringLiteral("<no row>");
    }
    // A null id means the query has no placeholder. The row is dereferenced unchecked, so this is
    // used only with COUNT or SUM aggregates, which always yield one row. A non-integer result,
    // such as SUM over zero rows, gives -1.
    qint64 count(const QString &sql, const QString &id = QString())
    {
        const auto row = id.isNull() ? storage.db().queryFirst(sql)
                                     : storage.db().queryFirst(sql, {SQLiteValue::text(id)});
        return row->cbegin()->asInteger().value_or(-1);
    }

    StorageFixture storage;
    ProcessManager processes {200ms};
    std::shared_ptr<SandboxManager> sandbox = std::make_shared<SandboxManager>(
        std::make_shared<NoTerminal>(), QStringLiteral("/nonexistent/git"));
    // Declared after the sandbox because it reads sandbox->baseDir() during member initialisation,
    // so notes files land inside the sandbox tree.
    NotesOnlyRunner runner {sandbox->baseDir()};
    RecordingAnalyticsClient client;
    std::unique_ptr<AnalyticsManager> analytics;
    std::unique_ptr<AppViewModel> app;
    std::unique_ptr<SessionListViewModel> list;
};

// The fixtures macro is a string literal, so it joins "/tools/" at compile time, and the script
// name is appended at run time.
QString tool(const char *name)
{
    return QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/") + QLatin1String(name);
}

using Overrides = QHash<QString, QString>;

} // namespace

class TestSessionListViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Members are passed as A2 then A1, with A1 as facilitator, to show that insertion follows the
    // given order rather than sorted order and that only the named facilitator is flagged.
    void createWritesEverythingAtOnce()
    {
        ListFixture f;
        f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        f.storage.addAgent(
            QStringLiteral("A2"), QStringLiteral("Ben"), QStringLiteral("2026-01-01 00:00:01"));
        QSignalSpy changed(f.list.get(), &SessionListViewModel::sessionsChanged);

        const auto created = f.list->createSession(QStringLiteral("Plan"), QString(), QString(),
            {QStringLiteral("A2"), QStringLiteral("A1")}, SessionPurpose::CodeReview, ConversationStyle::Deep,
            QStringLiteral("A1"), Overrides {{QStringLiteral("cli.timeoutMs"), QStringLiteral("300000")}});
        QVERIFY(created.succeeded());
        QVERIFY(created.error.isEmpty());
        const QString id = created.sessionId;
        // Comparing the id with its upper-cased copy proves that the generated id contains no
        // lower-case letters.
        QCOMPARE(id, id.toUpper());

        QCOMPARE(
            f.column(QStringLiteral("SELECT title FROM sessions WHERE id = ?"), id), QStringLiteral("Plan"));
        // Empty texts stay empty texts, not NULL.
        QCOMPARE(f.column(QStringLiteral("SELECT description FROM sessions WHERE id = ?"), id), QString());
        QCOMPARE(f.column(QStringLiteral("SELECT user_name FROM sessions WHERE id = ?"), id), QString());
        QCOMPARE(f.column(QStringLiteral("SELECT purpose FROM sessions WHERE id = ?"), id),
            QStringLiteral("code_review"));
        QCOMPARE(f.column(QStringLiteral("SELECT conversation_style FROM sessions WHERE id = ?"), id),
            QStringLiteral("deep"));
        // Ordering by rowid makes group_concat follow insertion order, so "A2:0:1,A1:1:1" reads as
        // A2 first, not facilitator, active, then A1 as facilitator, active.
        QCOMPARE(f.column(QStringLiteral("SELECT group_concat(agent_id || ':' || is_facilitator || ':' || "
                                         "is_active, ',') FROM (SELECT * FROM session_agents WHERE "
                                         "session_id = ? ORDER BY rowid)"),
                     id),
            QStringLiteral("A2:0:1,A1:1:1"));
        QCOMPARE(f.storage.manager().sessionSettings().getAll(id),
            (Overrides {{QStringLiteral("cli.timeoutMs"), QStringLiteral("300000")}}));

        QCOMPARE(f.list->sessions().size(), 1);
        QCOMPARE(f.list->sessions().first().id, id);
        QCOMPARE(changed.size(), 1);
        // Empty right after the call and filled only once QTRY_COMPARE spins the event loop, which
        // shows the event is queued rather than sent inline.
        QVERIFY(f.client.events.isEmpty()); // sent after the call has returned
        QTRY_COMPARE(f.client.events, QStringList {QStringLiteral("session.created")});
        QVERIFY(f.client.lastParameters.isEmpty());
    }

    // The title of two spaces is kept verbatim rather than trimmed, an empty member list inserts
    // no session_agents rows, and Normal style is stored as "normal".
    void createWithoutAgentsOrFacilitator()
    {
        ListFixture f;
        f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        const auto bare = f.list->createSession(QStringLiteral("  "), QStringLiteral("d"),
            QStringLiteral("me"), {}, SessionPurpose::FreeChat, ConversationStyle::Normal, std::nullopt, {});
        QVERIFY(bare.succeeded());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM session_agents WHERE session_id = ?"),
                     bare.sessionId),
            0);
        QCOMPARE(f.column(QStringLiteral("SELECT title FROM sessions WHERE id = ?"), bare.sessionId),
            QStringLiteral("  "));
        QCOMPARE(
            f.column(QStringLiteral("SELECT conversation_style FROM sessions WHERE id = ?"), bare.sessionId),
            QStringLiteral("normal"));

        // A facilitator that is not a member flags nobody.
        const auto other
            = f.list->createSession(QStringLiteral("t"), QString(), QString(), {QStringLiteral("A1")},
                SessionPurpose::FreeChat, ConversationStyle::Normal, QStringLiteral("A9"), {});
        // A1 is a member but A9 is named as facilitator, so SUM over A1's single row is 0 and
        // nobody is flagged.
        QCOMPARE(
            f.count(QStringLiteral("SELECT SUM(is_facilitator) FROM session_agents WHERE session_id = ?"),
                other.sessionId),
            0);
    }

    // There are two routes to failure. The first is a member id with no agents row, which trips
    // the foreign key. The second is an override refused by a trigger set up in the test. The
    // refused key sits among other overrides, and hash iteration order decides how many of them
    // are written first, so the empty tables afterwards show those writes were rolled back.
    void failedCreationLeavesNothing_data()
    {
        QTest::addColumn<QStringList>("agentIds");
        QTest::addColumn<Overrides>("overrides");
        QTest::addColumn<QString>("reason");

        QTest::newRow("member without an agent row") << QStringList {QStringLiteral("A1"),
            QStringLiteral("GONE")} << Overrides {} << QStringLiteral("FOREIGN KEY");
        QTest::newRow("refused override")
            << QStringList {QStringLiteral("A1")}
            << Overrides {{QStringLiteral("cli.timeoutMs"), QStringLiteral("1")},
                   {QStringLiteral("boom"), QStringLiteral("x")},
                   {QStringLiteral("z.last"), QStringLiteral("y")}}
            << QStringLiteral("override refused");
    }

    void failedCreationLeavesNothing()
    {
        QFETCH(QStringList, agentIds);
        QFETCH(Overrides, overrides);
        QFETCH(QString, reason);
        ListFixture f(false);
        f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        // A TEMP trigger lives only on this connection and aborts any insert of the key "boom"
        // with the message the data row expects.
        f.storage.db().execute(QStringLiteral(
            "CREATE TEMP TRIGGER refuse_override BEFORE INSERT ON session_settings WHEN NEW.key = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'override refused'); END"));
        // Loaded before the spy exists, so the spy counts only what createSession emits.
        f.list->loadSessions();
        QSignalSpy changed(f.list.get(), &SessionListViewModel::sessionsChanged);

        // Declares the expected critical log so QTest does not fail on it. The pattern requires
        // the row's reason somewhere after the prefix.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to create session: .*") + reason));
        const auto created = f.list->createSession(QStringLiteral("t"), QString(), QString(), agentIds,
            SessionPurpose::FreeChat, ConversationStyle::Casual, QStringLiteral("A1"), overrides);
        QVERIFY(!created.succeeded());
        QVERIFY2(created.error.contains(reason), qPrintable(created.error));
        for (const char *table : {"sessions", "session_agents", "session_settings"})
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), 0);
        QCOMPARE(changed.size(), 0);
        // A short wait lets any queued analytics event arrive, so the following empty check would
        // catch it.
        QTest::qWait(20);
        QVERIFY(f.client.events.isEmpty());
    }

    // The list is ordered by updated_at, newest first. Rename and description updates bump that
    // time and ask the runner to write a notes file, and a refused update changes neither.
    void renameAndDescribe()
    {
        ListFixture f;
        f.storage.addSession(QStringLiteral("S1"), QStringLiteral("First"));
        f.storage.addSession(QStringLiteral("S2"), QStringLiteral("Second"));
        // Every session gets the same old time, then S2 a later one, so S2 leads only because of
        // updated_at.
        f.storage.db().execute(QStringLiteral("UPDATE sessions SET updated_at = '2020-01-01 00:00:00'"));
        f.storage.db().execute(
            QStringLiteral("UPDATE sessions SET updated_at = '2021-01-01 00:00:00' WHERE id = 'S2'"));
        f.list->loadSessions();
        QCOMPARE(f.list->sessions().first().id, QStringLiteral("S2"));

        // Even the same title refreshes the update time and moves the row up.
        f.list->renameSession(QStringLiteral("S1"), QStringLiteral("First"));
        QCOMPARE(f.list->sessions().first().id, QStringLiteral("S1"));
        // The notes file exists right after the rename, which shows the runner request is made
        // synchronously on a successful write.
        QVERIFY(QFileInfo::exists(f.runner.notesPath(QStringLiteral("S1"))));

        f.list->updateDescription(QStringLiteral("S2"), QStringLiteral(" 説明\n"));
        QCOMPARE(
            f.column(QStringLiteral("SELECT description FROM sessions WHERE id = ?"), QStringLiteral("S2")),
            QStringLiteral(" 説明\n"));
        QCOMPARE(f.runner.notesRequests, (QStringList {QStringLiteral("S1"), QStringLiteral("S2")}));
        QFile notes(f.runner.notesPath(QStringLiteral("S2")));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        // The content comes from NotesOnlyRunner, so this checks that the file the list asked for
        // was actually written.
        QCOMPARE(notes.readAll(), QByteArray("# Notes\n"));

        // A failed write reloads nothing and makes no notes file.
        f.storage.db().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_title BEFORE UPDATE OF title ON sessions "
                           "BEGIN SELECT RAISE(ABORT, 'no titles'); END"));
        // The spy is created after the earlier successful calls, so it counts only signals from
        // the refused rename.
        QSignalSpy changed(f.list.get(), &SessionListViewModel::sessionsChanged);
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to rename session: .*no titles")));
        f.list->renameSession(QStringLiteral("S2"), QStringLiteral("Other"));
        QCOMPARE(changed.size(), 0);
        // Still two, so a refused rename makes no notes request.
        QCOMPARE(f.runner.notesRequests.size(), 2);
    }

    // DEL-1 is given a member, a message with a reaction, a process log, a memory that points at
    // it and at the message, an override and a workspace directory. KEEP gets a message and a
    // directory, so the test can show that deletion touches only DEL-1.
    void deleteStopsRunsAndRemovesEverything()
    {
        ListFixture f;
        StorageFixture &s = f.storage;
        const QString id = QStringLiteral("DEL-1");
        s.addSession(id);
        s.addSession(QStringLiteral("KEEP"));
        s.addAgent(QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        f.storage.db().execute(
            QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES (?, 'A1')"),
            {SQLiteValue::text(id)});
        s.addMessage(QStringLiteral("M1"), id, MessageRole::Agent, QStringLiteral("hi"),
            QStringLiteral("2026-01-01T10:00:00Z"), QStringLiteral("A1"));
        s.addMessage(QStringLiteral("M2"), QStringLiteral("KEEP"), MessageRole::User, QStringLiteral("stay"));
        s.db().execute(QStringLiteral(
            "INSERT INTO reactions (id, message_id, agent_id, emoji) VALUES ('R1', 'M1', 'A1', 'x')"));
        s.db().execute(
            QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, message_id, command, status) "
                           "VALUES ('P1', ?, 'A1', 'M1', 'claude', 'completed')"),
            {SQLiteValue::text(id)});
        s.db().execute(
            QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content, "
                           "trigger_message_id) VALUES ('MEM', 'A1', ?, 'preference', 'likes tea', 'M1')"),
            {SQLiteValue::text(id)});
        s.manager().sessionSettings().set(id, QStringLiteral("cli.timeoutMs"), QStringLiteral("1"));
        QVERIFY(QDir().mkpath(f.sandbox->baseDir() + QLatin1Char('/') + id + QStringLiteral("/src")));
        QVERIFY(QDir().mkpath(f.sandbox->baseDir() + QStringLiteral("/KEEP")));

        // The pid files sit next to the database in the temporary home. Each long-turn script is
        // given one to write its pid into, and QTRY waits until both have done so.
        const QString pidFile = s.manager().db().path() + QStringLiteral(".pid");
        const QString otherPidFile = pidFile + QStringLiteral("2");
        // Run ids start with the session id, and only the DEL-1 run is expected to stop while the
        // KEEP run keeps going.
        auto run = f.processes.spawn(id + QStringLiteral("-A1-turn"), tool("long-turn.sh"), {pidFile},
            std::nullopt, std::nullopt, nullptr, nullptr);
        auto otherRun = f.processes.spawn(QStringLiteral("KEEP-A1-turn"), tool("long-turn.sh"),
            {otherPidFile}, std::nullopt, std::nullopt, nullptr, nullptr);
        QTRY_VERIFY(
            !ProcessProbe::readPids(pidFile).isEmpty() && !ProcessProbe::readPids(otherPidFile).isEmpty());
        const qint64 pid = ProcessProbe::readPids(pidFile).first();

        // The app is reloaded and DEL-1 selected so that deletion has to clear the selection.
        f.app->reloadSessions();
        f.app->setSelectedSessionId(id);
        QSignalSpy finished(f.list.get(), &SessionListViewModel::deletionFinished);
        f.list->deleteSession(id);
        // deletionFinished arrives asynchronously with the session id and a success flag, and up
        // to ten seconds are allowed for the run to stop.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toString(), id);
        QCOMPARE(finished.first().at(1).toBool(), true);

        QTRY_VERIFY(!ProcessProbe::processAlive(pid));
        QVERIFY(f.processes.runningIds().contains(QStringLiteral("KEEP-A1-turn")));
        for (const char *sql : {"SELECT COUNT(*) FROM sessions WHERE id = ?",
                 "SELECT COUNT(*) FROM session_agents WHERE session_id = ?",
                 "SELECT COUNT(*) FROM session_settings WHERE session_id = ?",
                 "SELECT COUNT(*) FROM messages WHERE session_id = ?",
                 "SELECT COUNT(*) FROM process_logs WHERE session_id = ?"})
            QVERIFY2(f.count(QLatin1String(sql), id) == 0, sql);
        // Zero reactions overall, since the only one hung on M1. One message remains, which is
        // KEEP's M2.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM reactions")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM messages")), 1);
        // The memory outlives the session, with session_id and trigger_message_id both set to
        // NULL, which coalesce turns into "none/none".
        QCOMPARE(f.column(QStringLiteral(
                              "SELECT coalesce(session_id, 'none') || '/' || coalesce(trigger_message_id, "
                              "'none') FROM agent_memories WHERE id = ?"),
                     QStringLiteral("MEM")),
            QStringLiteral("none/none"));
        // QTRY is used because the workspace directory may disappear only after the signal.
        QTRY_VERIFY(!QFileInfo::exists(f.sandbox->baseDir() + QLatin1Char('/') + id));
        QVERIFY(QFileInfo::exists(f.sandbox->baseDir() + QStringLiteral("/KEEP")));

        QCOMPARE(f.list->sessions().size(), 1);
        QCOMPARE(f.app->sessions().size(), 1);
        QCOMPARE(f.app->selectedSessionId(), std::nullopt);
        QTRY_COMPARE(f.client.events, QStringList {QStringLiteral("session.deleted")});

        // Cancels the KEEP run, then drains both tasks within five seconds each so that no process
        // outlives the fixture.
        f.processes.cancelAll();
        runTask(std::move(run), 5000);
        runTask(std::move(otherRun), 5000);
    }

    // A trigger aborts the delete of the session row. The run for S1 must still be stopped, both
    // rows stay, the unrelated selection of S2 survives, the success flag is false, and no
    // analytics event is sent.
    void failedDeletionStillStopsRunsAndKeepsOtherSelection()
    {
        ListFixture f;
        f.storage.addSession(QStringLiteral("S1"));
        f.storage.addSession(QStringLiteral("S2"));
        f.storage.db().execute(QStringLiteral("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON sessions "
                                              "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        const QString pidFile = f.storage.db().path() + QStringLiteral(".pid");
        auto run = f.processes.spawn(QStringLiteral("S1-A-turn"), tool("long-turn.sh"), {pidFile},
            std::nullopt, std::nullopt, nullptr, nullptr);
        QTRY_VERIFY(!ProcessProbe::readPids(pidFile).isEmpty());
        f.app->reloadSessions();
        f.app->setSelectedSessionId(QStringLiteral("S2"));

        QSignalSpy finished(f.list.get(), &SessionListViewModel::deletionFinished);
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to delete session: .*kept")));
        f.list->deleteSession(QStringLiteral("S1"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(1).toBool(), false);
        // Reads the pid back from the file, since no copy was kept, and waits until that process
        // has exited.
        QTRY_VERIFY(!ProcessProbe::processAlive(ProcessProbe::readPids(pidFile).first()));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
        QCOMPARE(f.app->selectedSessionId(), QStringLiteral("S2"));
        QTest::qWait(20);
        QVERIFY(f.client.events.isEmpty());
        runTask(std::move(run), 5000);
    }

    // With the opt-out written before the AnalyticsManager exists, the client is never started,
    // and a full create then delete cycle sends nothing while the sessions are still written and
    // removed.
    void optedOutSendsNothing()
    {
        ListFixture f(true);
        QVERIFY(!f.client.started);
        const auto created = f.list->createSession(QStringLiteral("t"), QString(), QString(), {},
            SessionPurpose::FreeChat, ConversationStyle::Normal, std::nullopt, {});
        QVERIFY(created.succeeded());
        QSignalSpy finished(f.list.get(), &SessionListViewModel::deletionFinished);
        f.list->deleteSession(created.sessionId);
        QVERIFY(finished.wait(10000));
        QTest::qWait(20);
        QVERIFY(f.client.events.isEmpty());
        QVERIFY(f.list->sessions().isEmpty());
    }

    // Only the title changes and the count stays the same, so the list must take every app reload
    // into account rather than just changes in size.
    void followsEveryChangeOfTheAppList()
    {
        ListFixture f;
        f.storage.addSession(QStringLiteral("S1"), QStringLiteral("Old"));
        f.list->loadSessions();
        // Same number of sessions, new title: the sidebar still follows.
        f.storage.manager().sessions().updateTitle(QStringLiteral("S1"), QStringLiteral("New"));
        f.app->reloadSessions();
        QCOMPARE(f.list->sessions().first().title, QStringLiteral("New"));
    }
};

QTEST_GUILESS_MAIN(TestSessionListViewModel)
#include "tst_SessionListViewModel.moc"
