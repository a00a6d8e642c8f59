/*
 * Tests AgentRepository against a real on-disk SQLite database. They cover round trips through
 * insert, update and fetchAll, the exact stored form of avatar, trait and flag columns, fetch
 * order, and how damaged or older rows read back. One database is opened in initTestCase and
 * shared by every test, and init empties all tables before each one, so a test sees only the rows
 * it inserts. readRawRow bypasses the repository with plain SQL to plant odd column values, while
 * count reads single COUNT results. The last tests check that removing an agent deletes or nulls
 * its references, and that a failed removal rolls all of that back.
 */
#include "common/Json.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseManager.h"
#include "support/TempAppEnvironment.h"

#include <QTest>

#include <memory>

namespace {

// Every field is set away from its default, so a column the repository forgets to write or read
// makes a round-trip comparison fail. The caller chooses id and createdAt, and createdAt drives
// the fetch order.
Agent sampleAgent(const QString &id, const QString &createdAt)
{
    Agent a;
    a.id = id;
    a.name = QStringLiteral("Ada");
    a.connector = QStringLiteral("claude");
    a.persona = QStringLiteral("Careful.\nSecond line, with 'quotes'.");
    a.isFacilitator = true;
    a.traits.tone = ToneTrait::polite;
    a.traits.role = RoleTrait::leader;
    a.avatar = AgentAvatar::preset(QStringLiteral("cat"));
    a.model = QStringLiteral("opus");
    a.webSearchEnabled = true;
    a.bashToolEnabled = false;
    a.codexSandboxMode = QStringLiteral("read-only");
    a.geminiApprovalMode = QStringLiteral("default");
    a.effort = QStringLiteral("medium");
    a.memoryEnabled = false;
    a.showIntermediateMessages = true;
    a.isOnVacation = false;
    a.personaName = QStringLiteral("テックリード");
    a.introduction = QStringLiteral("よろしく");
    a.presetId = QStringLiteral("tech-lead");
    a.createdAt = createdAt;
    return a;
}

} // namespace

class TestAgentRepository : public QObject
{
    Q_OBJECT

private:
    // The environment is declared before the manager, so the manager is destroyed first.
    // cleanupTestCase resets them in the same order, closing the database before the environment
    // holding its file is torn down.
    std::unique_ptr<TempAppEnvironment> m_env;
    std::unique_ptr<DatabaseManager> m_manager;

    // Both accessors dereference m_manager, so they are only usable after initTestCase has opened
    // it.
    AgentRepository &repo() const { return m_manager->agents(); }
    SQLiteDatabase &db() const { return m_manager->db(); }

    // Inserts a row through plain SQL with one column overridden, as an older or damaged
    // database could hold it.
    Agent readRawRow(const QString &column, const QString &sqlLiteral)
    {
        // Only id, name and connector are given, so every other column takes its schema default
        // before the single override.
        db().execute(
            QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('RAW', 'Raw', 'codex')"));
        // The column and literal are pasted into the SQL unquoted, so the literal must be valid
        // SQL as written: 'cat' with its quotes, NULL, 2 or a blob such as X'07'. Setting a column
        // to itself keeps its default.
        db().execute(QStringLiteral("UPDATE agents SET %1 = %2 WHERE id = 'RAW'").arg(column, sqlLiteral));
        const auto agents = repo().fetchAll();
        // init has emptied the table, so the raw row must be the only one. qFatal stops the whole
        // run rather than letting the test compare against some other agent.
        if (agents.size() != 1)
            qFatal("expected one agent row");
        return agents.first();
    }

    // The query must name its count column n, and -1 comes back when that column is not an
    // integer. COUNT(*) always yields one row, so the first row exists for these queries.
    qint64 count(const QString &sql) { return Row::integer(*db().queryFirst(sql), QStringLiteral("n"), -1); }

private Q_SLOTS:
    // One database file for the whole case (opening one costs dozens of synced commits);
    // every test starts from empty tables instead.
    void initTestCase()
    {
        m_env = std::make_unique<TempAppEnvironment>();
        QVERIFY(m_env->isValid());
        // Every later test relies on the tables existing in this one file once this returns.
        m_manager = DatabaseManager::openOnDisk(m_env->root() + QStringLiteral("/agents.db"));
    }
    void init()
    {
        // All deletes run in one transaction, so clearing costs a single commit instead of one per
        // table.
        db().transaction([this] {
            // failedDeleteRollsBack leaves this trigger behind, and it must go first or the DELETE
            // on agents would abort.
            db().execute(QStringLiteral("DROP TRIGGER IF EXISTS keep_agents"));
            // Tables are listed from those that point at others to those they point at, with
            // agents last. That way no delete removes a row that a table later in the list still
            // references.
            for (const char *table : {"reactions", "process_logs", "debates", "agent_memories",
                     "session_agents", "messages", "sessions", "agents"})
                db().execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        });
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        m_env.reset();
    }

    void insertFetchUpdateRoundTrip()
    {
        Agent agent = sampleAgent(QStringLiteral("A-1"), QStringLiteral("2026-01-02T03:04:05Z"));
        repo().insert(agent);
        auto fetched = repo().fetchAll();
        QCOMPARE(fetched.size(), 1);
        // Equality compares the whole Agent, so every written field must come back unchanged.
        QCOMPARE(fetched.first(), agent);
        // sampleAgent leaves isMuted alone, and it reads back false.
        QVERIFY(!fetched.first().isMuted);

        // Every stored field changes, each to a value no neighbouring column holds, so a
        // column written from the wrong parameter shows.
        agent.name = QStringLiteral("Grace");
        agent.connector = QStringLiteral("gemini");
        agent.persona = QStringLiteral("Bold.");
        agent.personaName = QStringLiteral("Custom");
        agent.avatar = AgentAvatar::custom(QStringLiteral("F00.png"));
        agent.traits = TraitSelection {};
        agent.traits.expression = ExpressionTrait::concise;
        // Resetting the optionals checks that absent values are stored as absent, not left at
        // their old text.
        agent.model.reset();
        agent.effort = QStringLiteral("high");
        agent.codexSandboxMode = QStringLiteral("danger-full-access");
        agent.geminiApprovalMode = QStringLiteral("auto_edit");
        agent.introduction.reset();
        agent.presetId.reset();
        agent.isFacilitator = false;
        agent.webSearchEnabled = false;
        agent.bashToolEnabled = true;
        agent.isOnVacation = true;
        agent.memoryEnabled = true;
        agent.showIntermediateMessages = false;
        // expected is copied before createdAt changes. update must keep the stored creation time,
        // so the fetched agent matches the inserted value, not the new one.
        Agent expected = agent;
        agent.createdAt = QStringLiteral("2030-01-01T00:00:00Z"); // never changed by update
        repo().update(agent);
        fetched = repo().fetchAll();
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.first(), expected);
        // After the switch to a custom avatar, the row stores the grey background #6b7280 with a
        // solid border.
        const SQLiteRow updatedRow = *db().queryFirst(QStringLiteral("SELECT * FROM agents"));
        QCOMPARE(Row::text(updatedRow, QStringLiteral("avatar_bg_color")), QStringLiteral("#6b7280"));
        QCOMPARE(Row::text(updatedRow, QStringLiteral("avatar_border_style")), QStringLiteral("solid"));

        // Missing ids are no error and change nothing.
        Agent ghost = sampleAgent(QStringLiteral("NOPE"), QString());
        repo().update(ghost);
        repo().setVacation(QStringLiteral("NOPE"), true);
        // Still one row, so neither update nor setVacation inserts a missing agent.
        QCOMPARE(repo().fetchAll().size(), 1);

        // setVacation alone clears the flag that update had set to true.
        repo().setVacation(QStringLiteral("A-1"), false);
        QVERIFY(!repo().fetchAll().first().isOnVacation);
    }

    // Each flag column alone set, then alone cleared, through insert and update: a flag stored
    // in a neighbour's column cannot pass both.
    void flagColumns_data()
    {
        // The row values index kFlags in flagColumns, so the order here and there must match.
        QTest::addColumn<int>("flag");
        QTest::newRow("is_facilitator") << 0;
        QTest::newRow("web_search_enabled") << 1;
        QTest::newRow("bash_tool_enabled") << 2;
        QTest::newRow("is_on_vacation") << 3;
        QTest::newRow("memory_enabled") << 4;
        QTest::newRow("show_intermediate_messages") << 5;
    }
    void flagColumns()
    {
        QFETCH(int, flag);
        // Pointers to the six bool members, in the same order as the data rows.
        static constexpr bool Agent::*kFlags[]
            = {&Agent::isFacilitator, &Agent::webSearchEnabled, &Agent::bashToolEnabled, &Agent::isOnVacation,
                &Agent::memoryEnabled, &Agent::showIntermediateMessages};
        Agent agent = sampleAgent(QStringLiteral("F"), QStringLiteral("2026-01-02T03:04:05Z"));
        // On insert only the chosen flag is true; on update all flags are inverted. For flag 2
        // that is 0,0,1,0,0,0 and then 1,1,0,1,1,1, so two flags that are swapped or share a
        // column disagree in at least one pass.
        for (int i = 0; i < 6; ++i)
            agent.*kFlags[i] = i == flag;
        repo().insert(agent);
        QCOMPARE(repo().fetchAll().first(), agent);

        for (int i = 0; i < 6; ++i)
            agent.*kFlags[i] = i != flag;
        repo().update(agent);
        QCOMPARE(repo().fetchAll().first(), agent);
    }

    void storedColumnForms()
    {
        repo().insert(sampleAgent(QStringLiteral("A-1"), QStringLiteral("2026-01-02T03:04:05Z")));
        const SQLiteRow row = *db().queryFirst(QStringLiteral("SELECT * FROM agents"));
        // The avatar column holds JSON with a source object keyed by case, and the preset name
        // sits under _0.
        QCOMPARE(Row::text(row, QStringLiteral("avatar_emoji")),
            QStringLiteral(R"({"source":{"preset":{"_0":"cat"}}})"));
        QCOMPARE(Row::text(row, QStringLiteral("avatar_bg_color")), QStringLiteral("#f59e0b"));
        QCOMPARE(Row::text(row, QStringLiteral("avatar_border_style")), QStringLiteral("solid"));
        // Traits are stored as a JSON object holding only the traits that are set. The object is
        // parsed rather than compared as text, so key order does not matter.
        const auto traits = Json::parseObject(Row::text(row, QStringLiteral("traits")));
        QVERIFY(traits);
        QCOMPARE(*traits,
            (QJsonObject {{QStringLiteral("tone"), QStringLiteral("polite")},
                {QStringLiteral("role"), QStringLiteral("leader")}}));
        // Flags are stored as the integers 1 and 0, not as text.
        QCOMPARE(row.value(QStringLiteral("is_facilitator")), SQLiteValue::integer(1));
        QCOMPARE(row.value(QStringLiteral("bash_tool_enabled")), SQLiteValue::integer(0));

        Agent plain = sampleAgent(QStringLiteral("A-2"), QStringLiteral("2026-01-03T00:00:00Z"));
        plain.traits = TraitSelection {};
        plain.avatar = AgentAvatar::custom(QStringLiteral("me.png"));
        plain.effort.reset();
        repo().insert(plain);
        const SQLiteRow second = *db().queryFirst(QStringLiteral("SELECT * FROM agents WHERE id = 'A-2'"));
        // An empty selection is stored as {}, a custom avatar gets the grey background, and an
        // absent effort becomes SQL NULL rather than empty text.
        QCOMPARE(Row::text(second, QStringLiteral("traits")), QStringLiteral("{}"));
        QCOMPARE(Row::text(second, QStringLiteral("avatar_bg_color")), QStringLiteral("#6b7280"));
        QCOMPARE(second.value(QStringLiteral("effort")), SQLiteValue::null());
    }

    void listedByCreationTime()
    {
        // The agents are inserted out of order, and fetchAll must return them by ascending
        // createdAt, not by insertion. These UTC ISO strings sort the same as text and as times.
        repo().insert(sampleAgent(QStringLiteral("late"), QStringLiteral("2026-03-01T00:00:00Z")));
        repo().insert(sampleAgent(QStringLiteral("early"), QStringLiteral("2025-12-31T23:59:59Z")));
        repo().insert(sampleAgent(QStringLiteral("middle"), QStringLiteral("2026-01-15T12:00:00Z")));
        QStringList ids;
        for (const Agent &a : repo().fetchAll())
            ids.append(a.id);
        QCOMPARE(
            ids, (QStringList {QStringLiteral("early"), QStringLiteral("middle"), QStringLiteral("late")}));
    }

    void rowFallbacks_data()
    {
        // column is the SQL column to override and sqlLiteral the raw SQL value. field picks the
        // Agent member to read back, and expected is that member's text as rendered by
        // rowFallbacks.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sqlLiteral");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // Setting the column to itself keeps the schema default, which reads as the robot preset.
        // Every broken avatar below falls back to that same preset.
        QTest::newRow("schema default avatar") << "avatar_emoji"
                                               << "avatar_emoji"
                                               << "avatar"
                                               << "preset:robot";
        QTest::newRow("non-JSON avatar") << "avatar_emoji"
                                         << "'cat'"
                                         << "avatar"
                                         << "preset:robot";
        // A source with no case, or with both preset and custom, counts as broken.
        QTest::newRow("avatar without case") << "avatar_emoji"
                                             << R"('{"source":{}}')"
                                             << "avatar"
                                             << "preset:robot";
        QTest::newRow("avatar with both cases") << "avatar_emoji"
                                                << R"('{"source":{"preset":{"_0":"a"},"custom":{"_0":"b"}}}')"
                                                << "avatar"
                                                << "preset:robot";
        QTest::newRow("null avatar") << "avatar_emoji"
                                     << "NULL"
                                     << "avatar"
                                     << "preset:robot";
        QTest::newRow("empty traits") << "traits"
                                      << "'{}'"
                                      << "traits"
                                      << "{}";
        // One unknown value drops the whole selection, not just that key.
        QTest::newRow("unknown trait value drops all") << "traits"
                                                       << R"('{"tone":"polite","role":"boss"}')"
                                                       << "traits"
                                                       << "{}";
        // A traits value that is not text reads as no traits.
        QTest::newRow("traits stored as integer") << "traits"
                                                  << "5"
                                                  << "traits"
                                                  << "{}";
        // NULL sandbox and approval modes read as fixed defaults instead of empty strings.
        QTest::newRow("null codex mode") << "codex_sandbox_mode"
                                         << "NULL"
                                         << "codexSandboxMode"
                                         << "workspace-write";
        QTest::newRow("null gemini mode") << "gemini_approval_mode"
                                          << "NULL"
                                          << "geminiApprovalMode"
                                          << "yolo";
        // memory_enabled reads true for NULL and any non-zero value and false only for 0.
        // is_on_vacation, by contrast, reads false for 2, so the flags do not share one conversion
        // rule.
        QTest::newRow("null memory reads true") << "memory_enabled"
                                                << "NULL"
                                                << "memoryEnabled"
                                                << "true";
        QTest::newRow("memory 2 reads true") << "memory_enabled"
                                             << "2"
                                             << "memoryEnabled"
                                             << "true";
        QTest::newRow("memory 0 reads false") << "memory_enabled"
                                              << "0"
                                              << "memoryEnabled"
                                              << "false";
        QTest::newRow("vacation 2 reads false") << "is_on_vacation"
                                                << "2"
                                                << "isOnVacation"
                                                << "false";
        // Text in a flag column reads as false.
        QTest::newRow("facilitator as text reads false") << "is_facilitator"
                                                         << "'yes'"
                                                         << "isFacilitator"
                                                         << "false";
        // A blob where text is expected reads as empty text, or as absent for the optional model.
        QTest::newRow("name as blob reads empty") << "name"
                                                  << "X'4142'"
                                                  << "name"
                                                  << "";
        QTest::newRow("null persona reads empty") << "persona"
                                                  << "NULL"
                                                  << "persona"
                                                  << "";
        QTest::newRow("model as blob reads absent") << "model"
                                                    << "X'07'"
                                                    << "model"
                                                    << "<absent>";
    }
    void rowFallbacks()
    {
        QFETCH(QString, column);
        QFETCH(QString, sqlLiteral);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        const Agent agent = readRawRow(column, sqlLiteral);
        QString actual;
        const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        // The avatar is rendered as its case prefix plus its source value, so both a wrong case
        // and a wrong value show.
        if (field == QLatin1String("avatar"))
            actual = (agent.avatar.isPreset() ? QStringLiteral("preset:") : QStringLiteral("custom:"))
                + agent.avatar.source().value;
        else if (field == QLatin1String("traits"))
            actual = agent.traits.toJsonText();
        else if (field == QLatin1String("codexSandboxMode"))
            actual = agent.codexSandboxMode;
        else if (field == QLatin1String("geminiApprovalMode"))
            actual = agent.geminiApprovalMode;
        else if (field == QLatin1String("memoryEnabled"))
            actual = flag(agent.memoryEnabled);
        else if (field == QLatin1String("isOnVacation"))
            actual = flag(agent.isOnVacation);
        else if (field == QLatin1String("isFacilitator"))
            actual = flag(agent.isFacilitator);
        else if (field == QLatin1String("name"))
            actual = agent.name;
        else if (field == QLatin1String("persona"))
            actual = agent.persona;
        else if (field == QLatin1String("model"))
            actual = agent.model.value_or(QStringLiteral("<absent>"));
        QCOMPARE(actual, expected);
        // isMuted reads false for each of these damaged rows.
        QVERIFY(!agent.isMuted);
    }

    void deleteCascades()
    {
        // Two agents, so the test can show that only A's rows change.
        repo().insert(sampleAgent(QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z")));
        repo().insert(sampleAgent(QStringLiteral("B"), QStringLiteral("2026-01-02T00:00:00Z")));
        // A touches every dependent table: a message, a reaction, a memory, a process log, a
        // session membership and a debate it judges. B has only a membership and a reaction.
        const QStringList setup {
            QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 'Talk')"),
            QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES ('S', 'A'), ('S', 'B')"),
            QStringLiteral("INSERT INTO messages (id, session_id, role, agent_id, content) VALUES "
                           "('M1', 'S', 'agent', 'A', 'from A'), ('M2', 'S', 'user', NULL, 'from user')"),
            QStringLiteral("INSERT INTO reactions (id, message_id, agent_id, emoji) VALUES "
                           "('R1', 'M2', 'A', 'x'), ('R2', 'M2', 'B', 'y'), ('R3', 'M1', NULL, 'z')"),
            QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content) VALUES "
                           "('MEM', 'A', 'S', 'emotion', 'likes tea')"),
            QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, command, status) VALUES "
                           "('P', 'S', 'A', 'claude', 'completed')"),
            QStringLiteral("INSERT INTO debates (id, session_id, topic, status, judge_agent_id) VALUES "
                           "('D', 'S', 'tabs', 'active', 'A')"),
        };
        for (const QString &sql : setup)
            db().execute(sql);

        // Afterwards, the message and the debate keep their rows with the agent id nulled. The
        // agent's reactions, memories, process logs and memberships are deleted.
        repo().remove(QStringLiteral("A"));

        QCOMPARE(repo().fetchAll().size(), 1);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE id = 'M1' AND agent_id IS NULL")),
            1);
        // The agent's reaction is gone; nobody else's changes.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM reactions WHERE id = 'R1'")), 0);
        // R3 never had an agent, and it survives.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM reactions WHERE agent_id IS NULL")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM reactions WHERE agent_id = 'B'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM agent_memories")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM process_logs")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM session_agents WHERE agent_id = 'A'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM session_agents WHERE agent_id = 'B'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM debates WHERE judge_agent_id IS NULL")), 1);
    }

    // The trigger makes the DELETE on agents abort, so any dependent rows that remove touches
    // first must be restored by rollback. remove must also throw DatabaseError.
    void failedDeleteRollsBack()
    {
        repo().insert(sampleAgent(QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z")));
        db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 'Talk')"));
        db().execute(QStringLiteral("INSERT INTO messages (id, session_id, role, agent_id, content) VALUES "
                                    "('M1', 'S', 'agent', 'A', 'hi')"));
        db().execute(QStringLiteral(
            "INSERT INTO reactions (id, message_id, agent_id, emoji) VALUES ('R', 'M1', 'A', 'x')"));
        // init drops this trigger before the next test.
        db().execute(QStringLiteral("CREATE TRIGGER keep_agents BEFORE DELETE ON agents "
                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END"));

        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo().remove(QStringLiteral("A")));

        // Nothing of the partial delete survives.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE agent_id = 'A'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM reactions")), 1);
        // The agent row itself is still there.
        QCOMPARE(repo().fetchAll().size(), 1);
    }

    // personaDisplayName prefers the name of the preset that presetId names. The personaName set
    // here shows only when that id is unknown or absent.
    void personaDisplayName()
    {
        Agent agent = sampleAgent(QStringLiteral("A"), QString());
        agent.personaName = QStringLiteral("My own");
        QCOMPARE(agent.personaDisplayName(), QStringLiteral("テックリード"));
        agent.presetId = QStringLiteral("no-such-preset");
        QCOMPARE(agent.personaDisplayName(), QStringLiteral("My own"));
        agent.presetId.reset();
        QCOMPARE(agent.personaDisplayName(), QStringLiteral("My own"));
    }
};

// The moc include builds the meta-object for the Q_OBJECT class declared in this .cpp, which QTest
// needs in order to find and run the private slots.
QTEST_GUILESS_MAIN(TestAgentRepository)
#include "tst_AgentRepository.moc"
