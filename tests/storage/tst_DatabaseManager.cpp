/*
 * Tests how DatabaseManager opens the application database. A first open creates the schema, the
 * version row and the default settings. A later open keeps user values, re-seeds missing defaults,
 * recreates dropped indexes and repairs leftover rows. A file that cannot be opened, created or
 * read, including one with a damaged page, makes openWithFallback log a critical message and
 * return an in-memory manager with a fallback record, leaving the file as it was. Each slot makes
 * its own TempAppEnvironment, so AppPaths::databaseFile points into a fresh folder.
 * IntegrityCheckAhead runs a check before the open, and its verdict is tied to one path and taken
 * once.
 */
#include "model/DefaultSettings.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "storage/DatabaseSchema.h"
#include "storage/IntegrityCheckAhead.h"
#include "support/PageDamage.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <optional>
#include <sys/stat.h>

class TestDatabaseManager : public QObject
{
    Q_OBJECT

public:
    // How a damaged file is found: by the open itself, by a check started ahead (as the
    // program's start does), or by the open after a check started ahead was stopped (a launch
    // that handed over does that).
    enum class Check { ByTheOpen, Ahead, AheadThenStopped };
    // Registers Check with the meta-object system so it can serve as a QTest data column and be
    // fetched with QFETCH.
    Q_ENUM(Check)

private:
    // Lists the sqlite_master names of one type in name order, so results compare as ordered
    // lists. The type is bound as a parameter.
    static QStringList names(SQLiteDatabase &db, const QString &type)
    {
        QStringList result;
        for (const auto &row :
            db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name"),
                {SQLiteValue::text(type)}))
            result.append(Row::text(row, QStringLiteral("name")));
        return result;
    }

private Q_SLOTS:
    // The counts of statements, indexes, columns and settings are pinned, so any change to the
    // schema or the defaults must update this test too.
    void firstStartCreatesSchemaVersionAndDefaults()
    {
        TempAppEnvironment env;
        QCOMPARE(AppPaths::databaseFile(), env.appDataFolder() + QStringLiteral("/Colloquin.db"));
        auto manager = DatabaseManager::openWithFallback(AppPaths::databaseFile());
        QVERIFY(!manager->fallback());
        QVERIFY(QFile::exists(env.appDataFolder() + QStringLiteral("/Colloquin.db")));
        SQLiteDatabase &db = manager->db();

        QCOMPARE(DatabaseSchema::statements().size(), 31);
        const QStringList tables = names(db, QStringLiteral("table"));
        for (const char *table : {"connectors", "agents", "sessions", "session_agents", "messages",
                 "reactions", "settings", "agent_memories", "session_templates", "debates", "process_logs",
                 "message_attachments", "session_settings", "schema_version", "messages_fts"})
            QVERIFY2(tables.contains(QLatin1String(table)), table);
        // filter keeps only names containing idx_, so the automatic sqlite_autoindex_ entries made
        // for keys are not counted.
        QCOMPARE(names(db, QStringLiteral("index")).filter(QStringLiteral("idx_")).size(), 14);
        QCOMPARE(names(db, QStringLiteral("trigger")),
            (QStringList {QStringLiteral("messages_fts_delete"), QStringLiteral("messages_fts_insert")}));
        QCOMPARE(db.query(QStringLiteral("PRAGMA table_info(agents)")).size(), 22);

        const auto versions = db.query(QStringLiteral("SELECT version FROM schema_version"));
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions.first().value(QStringLiteral("version")), SQLiteValue::integer(1));

        const auto settings = manager->settings().getAll();
        QCOMPARE(settings.size(), 28);
        // The settings read back equal the DefaultSettings map exactly, so a first start writes
        // every default and nothing else.
        QCOMPARE(settings, DefaultSettings::all());
        QCOMPARE(settings.value(QStringLiteral("cli.timeoutMs")), QStringLiteral("180000"));
    }

    // The data folder and the database's files are this user's alone, whatever the umask: from
    // the first start, and after an earlier version left them open to others (with a -wal and
    // -shm of a connection still open, as a crash leaves them).
    void folderAndFilesArePrivate_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("first start") << false;
        QTest::newRow("left open by an earlier version") << true;
    }
    void folderAndFilesArePrivate()
    {
        QFETCH(bool, leftOpen);
        TempAppEnvironment env;
        // A umask of 022 would leave new files at 0644 and folders at 0755, yet the manager must
        // still produce 0600 and 0700. The guard restores the process mask when the slot ends,
        // whatever the outcome.
        const mode_t savedMask = ::umask(022);
        const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
        // The data home above is set to a known 0755, so the later check that it is unchanged has
        // a fixed value to compare with.
        QVERIFY(::chmod(QFile::encodeName(env.dataHome()).constData(), 0755) == 0);
        const QString path = AppPaths::databaseFile();
        const QString folder = env.appDataFolder();
        const QStringList files {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
        std::optional<SQLiteDatabase> earlier;
        if (leftOpen) {
            QVERIFY(QDir().mkpath(folder));
            // A plain SQLiteDatabase creates the file, writes to it and stays open through the
            // slot. The -wal and -shm files therefore exist and are set to 0644 when the manager
            // opens.
            earlier.emplace(path);
            earlier->execute(QStringLiteral("CREATE TABLE earlier (x)"));
            earlier->execute(QStringLiteral("INSERT INTO earlier VALUES (1)"));
            for (const QString &file : files) {
                QVERIFY2(QFile::exists(file), qPrintable(file));
                QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
            }
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }

        auto manager = DatabaseManager::openWithFallback(path);
        QVERIFY(!manager->fallback());
        // A write through the manager's own connection before the modes are read, so the files are
        // checked after the manager has written to them.
        manager->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 't')"));

        // Returns only the permission bits (masked with 0777), or -1 when stat fails, so a missing
        // file fails the comparison.
        const auto mode = [](const QString &file) {
            struct stat info
            {
            };
            return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(folder), 0700);
        for (const QString &file : files)
            QVERIFY2(
                mode(file) == 0600, qPrintable(QStringLiteral("%1: %2").arg(file).arg(mode(file), 0, 8)));
        QCOMPARE(mode(env.dataHome()), 0755); // the user's own folder above it is left alone
        // The earlier connection's table is still readable: only the modes change, and the data is
        // kept.
        if (leftOpen)
            QCOMPARE(manager->db().query(QStringLiteral("SELECT x FROM earlier")).size(), 1);
    }

    void columnDefaults()
    {
        // Inserts with only the required columns, then reads the schema's column defaults back.
        auto manager = DatabaseManager::openInMemory();
        SQLiteDatabase &db = manager->db();
        db.execute(QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A', 'n', 'claude')"));
        const auto agent = *db.queryFirst(QStringLiteral("SELECT * FROM agents"));
        QCOMPARE(Row::text(agent, QStringLiteral("avatar_emoji")), QStringLiteral("\U0001F916"));
        QCOMPARE(Row::text(agent, QStringLiteral("traits")), QStringLiteral("{}"));
        QCOMPARE(Row::text(agent, QStringLiteral("codex_sandbox_mode")), QStringLiteral("workspace-write"));
        QCOMPARE(Row::integer(agent, QStringLiteral("memory_enabled")), 1);
        // datetime('now') form: date, one blank, time to the second.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Row::text(agent, QStringLiteral("created_at")))
                    .hasMatch());
        // The session insert in the same macro succeeds on this fresh database, so the throw can
        // only come from the message row's role value robot.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 't')"));
            db.execute(QStringLiteral("INSERT INTO messages (id, session_id, role, content) "
                                      "VALUES ('M', 'S', 'robot', 'x')")));
    }

    void secondStartKeepsUserValuesAndRepairs()
    {
        TempAppEnvironment env;
        const QString path = AppPaths::databaseFile();
        {
            // The first manager lives only inside this block, so it is destroyed before the same
            // file is opened again. Meanwhile the file is edited to look like an older or
            // interrupted one.
            auto manager = DatabaseManager::openWithFallback(path);
            SQLiteDatabase &db = manager->db();
            manager->settings().set(QStringLiteral("ui.theme"), QStringLiteral("light"));
            // The deleted default must be written back on the next start, and the changed ui.theme
            // must not be overwritten.
            db.execute(QStringLiteral("DELETE FROM settings WHERE key = 'pacing.enabled'"));
            db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 't')"));
            // A file made before the message-id indexes existed.
            db.execute(QStringLiteral("DROP INDEX idx_process_logs_message"));
            db.execute(QStringLiteral("DROP INDEX idx_memories_trigger_message"));
            db.execute(QStringLiteral("DROP INDEX idx_process_logs_session_start"));
            db.execute(
                QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A', 'n', 'claude')"));
            // One run is left running and one is finished; the reopen must mark only the running
            // one.
            db.execute(QStringLiteral(
                "INSERT INTO process_logs (id, session_id, agent_id, command, status) VALUES "
                "('P1', 'S', 'A', 'claude', 'running'), ('P2', 'S', 'A', 'claude', 'completed')"));
            // Base URLs that use localhost, one of them twice, for the rewrite on reopen.
            db.execute(
                QStringLiteral("INSERT INTO connectors (command, api_base_url) VALUES "
                               "('ollama', 'http://localhost:11434/v1'), ('other', 'http://localhost/v1'), "
                               "('twice', 'http://localhost:1/a?u=http://localhost:2')"));
        }
        auto manager = DatabaseManager::openWithFallback(path);
        SQLiteDatabase &db = manager->db();
        QCOMPARE(manager->settings().get(QStringLiteral("ui.theme")), QStringLiteral("light"));
        QCOMPARE(
            manager->settings().get(QStringLiteral("pacing.enabled")), QStringLiteral("true")); // re-seeded
        // Reopening must not add a second version row.
        QCOMPARE(db.query(QStringLiteral("SELECT * FROM schema_version")).size(), 1);
        const QStringList indexes = names(db, QStringLiteral("index"));
        QVERIFY(indexes.contains(QStringLiteral("idx_process_logs_message")));
        QVERIFY(indexes.contains(QStringLiteral("idx_process_logs_session_start")));
        QVERIFY(indexes.contains(QStringLiteral("idx_memories_trigger_message")));

        const auto p1 = *db.queryFirst(QStringLiteral("SELECT * FROM process_logs WHERE id = 'P1'"));
        // A run still marked running at the last close becomes cancelled and gets an end time. A
        // completed run is left as it was, with no end time added.
        QCOMPARE(Row::text(p1, QStringLiteral("status")), QStringLiteral("cancelled"));
        QVERIFY(!Row::text(p1, QStringLiteral("end_time")).isEmpty());
        const auto p2 = *db.queryFirst(QStringLiteral("SELECT * FROM process_logs WHERE id = 'P2'"));
        QCOMPARE(Row::text(p2, QStringLiteral("status")), QStringLiteral("completed"));
        QVERIFY(Row::optionalText(p2, QStringLiteral("end_time")) == std::nullopt);

        auto url = [&](const char *command) {
            return Row::text(
                *db.queryFirst(QStringLiteral("SELECT api_base_url FROM connectors WHERE command = ?"),
                    {SQLiteValue::text(QString::fromLatin1(command))}),
                QStringLiteral("api_base_url"));
        };
        // Both of twice's hosts are rewritten, the one inside the query included, and so is
        // ollama's. The URL of other, whose host has no port, keeps localhost.
        QCOMPARE(url("ollama"), QStringLiteral("http://127.0.0.1:11434/v1"));
        QCOMPARE(url("other"), QStringLiteral("http://localhost/v1"));
        QCOMPARE(url("twice"), QStringLiteral("http://127.0.0.1:1/a?u=http://127.0.0.1:2"));
    }

    void cascadesAndFullTextIndex()
    {
        // Fills every table that hangs off a session, then deletes the session. Dependent rows go,
        // the memory stays with its session_id set to NULL, and the delete trigger removes the
        // message from messages_fts.
        auto manager = DatabaseManager::openInMemory();
        SQLiteDatabase &db = manager->db();
        db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 't')"));
        db.execute(QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A', 'n', 'claude')"));
        db.execute(QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES ('S', 'A')"));
        db.execute(QStringLiteral(
            "INSERT INTO messages (id, session_id, role, content) VALUES ('M', 'S', 'user', 'hello world')"));
        db.execute(QStringLiteral(
            "INSERT INTO reactions (id, message_id, agent_id, emoji) VALUES ('R', 'M', 'A', 'x')"));
        db.execute(QStringLiteral("INSERT INTO message_attachments (id, message_id, file_name, file_path) "
                                  "VALUES ('F', 'M', 'a', 'b')"));
        db.execute(QStringLiteral(
            "INSERT INTO debates (id, session_id, topic, status) VALUES ('D', 'S', 't', 'active')"));
        db.execute(QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, command, status) "
                                  "VALUES ('P', 'S', 'A', 'c', 'completed')"));
        db.execute(QStringLiteral("INSERT INTO session_settings VALUES ('S', 'k', 'v')"));
        db.execute(QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content) "
                                  "VALUES ('X', 'A', 'S', 'emotion', 'c')"));
        // MATCH finds the new message, so the insert trigger has fed messages_fts.
        QCOMPARE(db.query(QStringLiteral("SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'hello'"))
                     .size(),
            1);

        db.execute(QStringLiteral("DELETE FROM sessions WHERE id = 'S'"));
        for (const char *table : {"session_agents", "messages", "reactions", "message_attachments", "debates",
                 "process_logs", "session_settings"})
            QVERIFY2(db.query(QStringLiteral("SELECT * FROM ") + QLatin1String(table)).isEmpty(), table);
        const auto memory = db.queryFirst(QStringLiteral("SELECT session_id FROM agent_memories"));
        QVERIFY(memory && memory->value(QStringLiteral("session_id")).isNull());
        QVERIFY(db.query(QStringLiteral("SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'hello'"))
                    .isEmpty());
    }

    void unopenableFileFallsBackToMemory()
    {
        TempAppEnvironment env;
        // A folder where the database file should be makes the file impossible to open.
        QDir().mkpath(env.appDataFolder() + QStringLiteral("/Colloquin.db"));
        // ignoreMessage also fails the slot if this message is never logged, so it checks the
        // fallback is reported with the open error in its text.
        QTest::ignoreMessage(QtCriticalMsg,
            QRegularExpression(QStringLiteral("^Failed to open on-disk database, falling back to in-memory: "
                                              "Failed to open database: ")));
        auto manager = DatabaseManager::openWithFallback(AppPaths::databaseFile());
        QVERIFY(manager->fallback());
        QVERIFY(manager->isInMemory());
        // The fallback record keeps the path that failed and the error. The in-memory database
        // still gets the version row and all 28 default settings.
        QCOMPARE(manager->fallback()->path, AppPaths::databaseFile());
        QVERIFY(manager->fallback()->error.startsWith(QStringLiteral("Failed to open database: ")));
        QCOMPARE(manager->settings().getAll().size(), 28);
        QCOMPARE(manager->db().query(QStringLiteral("SELECT * FROM schema_version")).size(), 1);
    }

    void uncreatableFolderFallsBackToMemory()
    {
        TempAppEnvironment env;
        // A file where the data folder should be.
        QFile blocker(env.dataHome() + QStringLiteral("/ColloquinAI"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("falling back to in-memory")));
        auto manager = DatabaseManager::openWithFallback(AppPaths::databaseFile());
        QVERIFY(manager->fallback());
        QVERIFY(!manager->fallback()->error.isEmpty());
    }

    void corruptFileFallsBackToMemory()
    {
        TempAppEnvironment env;
        QDir().mkpath(env.appDataFolder());
        QFile file(AppPaths::databaseFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of x do not form a valid database header, so the open fails.
        file.write(QByteArray(4096, 'x'));
        file.close();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("falling back to in-memory")));
        auto manager = DatabaseManager::openWithFallback(AppPaths::databaseFile());
        QVERIFY(manager->fallback());
        // The unreadable file is left alone for the user to recover.
        QCOMPARE(QFileInfo(AppPaths::databaseFile()).size(), 4096);
    }

    // One overwritten page of a table: the check at open finds it before anything is written,
    // the application runs on the in-memory database with the warning, and the file stays byte
    // for byte as it was.
    void damagedTablePageIsNeverUsed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<Check>("check");
        QTest::newRow("messages") << QStringLiteral("messages") << Check::ByTheOpen;
        QTest::newRow("process logs") << QStringLiteral("process_logs") << Check::ByTheOpen;
        QTest::newRow("messages, checked ahead") << QStringLiteral("messages") << Check::Ahead;
        QTest::newRow("messages, check ahead stopped") << QStringLiteral("messages") << Check::AheadThenStopped;
    }
    // Writes 300 messages and 300 process logs, each with 300 characters of text, so both tables
    // need many pages. It records the chosen table's root page, closes the database, then
    // overwrites that page. Each check mode must still end in a fallback whose error contains
    // malformed.
    void damagedTablePageIsNeverUsed()
    {
        QFETCH(QString, table);
        QFETCH(Check, check);
        TempAppEnvironment env;
        const QString path = AppPaths::databaseFile();
        QDir().mkpath(env.appDataFolder());
        PageDamage::Page page;
        {
            auto manager = DatabaseManager::openOnDisk(path);
            SQLiteDatabase &db = manager->db();
            db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 'Plans')"));
            db.execute(
                QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A', 'Ann', 'claude')"));
            for (int i = 0; i < 300; ++i) {
                const QString id = QStringLiteral("R%1").arg(i);
                db.execute(QStringLiteral("INSERT INTO messages (id, session_id, role, agent_id, content) "
                                          "VALUES (?, 'S', 'agent', 'A', ?)"),
                    {SQLiteValue::text(id), SQLiteValue::text(QString(300, QLatin1Char('m')))});
                db.execute(
                    QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, command, status, "
                                   "stdout_preview) VALUES (?, 'S', 'A', 'claude', 'running', ?)"),
                    {SQLiteValue::text(id), SQLiteValue::text(QString(300, QLatin1Char('p')))});
            }
            page = PageDamage::rootPage(db, table);
        }
        // Page 1 holds the file header and the schema, so a root above 1 means a table page is the
        // one damaged.
        QVERIFY(page.number > 1);
        // The bytes returned here are compared with the file after the open, which must not have
        // changed at all.
        const QByteArray before = PageDamage::overwrite(path, page);
        if (check != Check::ByTheOpen)
            IntegrityCheckAhead::start(path);
        if (check == Check::AheadThenStopped)
            IntegrityCheckAhead::stop();

        QTest::ignoreMessage(QtCriticalMsg,
            QRegularExpression(QStringLiteral("^Failed to open on-disk database, falling back to in-memory: "
                                              "Failed to open database: .*malformed")));
        auto manager = DatabaseManager::openWithFallback(path);
        QVERIFY(manager->fallback());
        QVERIFY(manager->isInMemory());
        QVERIFY2(manager->fallback()->error.contains(QStringLiteral("malformed")),
            qPrintable(manager->fallback()->error));
        // Not even the repair of runs left "running" reached the file.
        QVERIFY(PageDamage::contents(path) == before);
    }

    // A sound file checked ahead opens without a second check; a check of another file is not
    // taken for this one's.
    void aCheckAheadServesOnlyItsOwnFile()
    {
        TempAppEnvironment env;
        const QString path = AppPaths::databaseFile();
        QDir().mkpath(env.appDataFolder());
        // Creates a sound file with its schema and closes it at once by resetting the returned
        // manager.
        DatabaseManager::openOnDisk(path).reset();
        IntegrityCheckAhead::start(path + QStringLiteral(".other"));
        // A check started on the .other path must not give a verdict for this path.
        QVERIFY(!IntegrityCheckAhead::takeVerdict(path));
        IntegrityCheckAhead::start(path);
        // The check started on this path yields a verdict for it, and the following call shows
        // that taking it removes it.
        QVERIFY(IntegrityCheckAhead::takeVerdict(path));
        QVERIFY(!IntegrityCheckAhead::takeVerdict(path)); // once
        auto manager = DatabaseManager::openWithFallback(path);
        QVERIFY(!manager->fallback());
    }
};

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_DatabaseManager.moc"
