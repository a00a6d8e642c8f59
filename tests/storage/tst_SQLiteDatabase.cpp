/*
 * Tests the SQLite wrapper's contract. It covers how column values map to SQLiteValue and how
 * execute, query and queryFirst treat empty SQL, several statements, duplicate names and failures.
 * It also covers opening, transactions, calls from another thread, integrity checks and a file
 * damaged after it was opened. Most cases use a fresh in-memory database with table t from
 * memory(). Cases that need a real file use a directory from TempAppEnvironment. Failures surface
 * as DatabaseError, whose kind and description prefix name the stage that failed: open, prepare,
 * bind or execute.
 */
#include "storage/SQLiteDatabase.h"
#include "support/PageDamage.h"
#include "support/TempAppEnvironment.h"

#include <QTest>
#include <QtConcurrent>

#include <sqlite3.h>

class TestSQLiteDatabase : public QObject
{
    Q_OBJECT

private:
    // Each call opens a new, empty in-memory database, so cases never share rows. Table t has one
    // column for each value kind checked below, plus n for NULL.
    std::unique_ptr<SQLiteDatabase> memory()
    {
        auto db = std::make_unique<SQLiteDatabase>(QStringLiteral(":memory:"));
        db->execute(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
        return db;
    }

private Q_SLOTS:
    void valueMapping()
    {
        auto db = memory();
        // The text holds a character outside the Basic Multilingual Plane, so it checks that a
        // surrogate pair survives the round trip through SQLite.
        db->execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, x'0102', ?)"),
            {SQLiteValue::integer(-7), SQLiteValue::real(2.5),
                SQLiteValue::text(QStringLiteral("日本\U0001F916")), SQLiteValue::null()});
        const auto row = db->queryFirst(QStringLiteral("SELECT * FROM t"));
        QVERIFY(row);
        QCOMPARE(row->value(QStringLiteral("i")), SQLiteValue::integer(-7));
        QCOMPARE(row->value(QStringLiteral("r")), SQLiteValue::real(2.5));
        QCOMPARE(row->value(QStringLiteral("s")), SQLiteValue::text(QStringLiteral("日本\U0001F916")));
        QVERIFY(row->value(QStringLiteral("b")).isNull()); // a BLOB reads as null
        QVERIFY(row->value(QStringLiteral("n")).isNull());
        // A BLOB column is still present as a key even though its value reads as null, so callers
        // can tell it apart from a missing column.
        QVERIFY(row->contains(QStringLiteral("b")));
    }

    void aliasesAndDuplicateNames()
    {
        auto db = memory();
        // Two columns share the name x, so the row map ends up with 2 keys, not 3.
        const auto row = db->queryFirst(QStringLiteral("SELECT 1 AS x, 2 AS x, 'a' AS y"));
        QCOMPARE(row->size(), 2);
        QCOMPARE(row->value(QStringLiteral("x")), SQLiteValue::integer(2)); // the later column wins
    }

    void emptyResults()
    {
        auto db = memory();
        // On an empty table, query gives an empty list and queryFirst gives an empty optional.
        QVERIFY(db->query(QStringLiteral("SELECT * FROM t")).isEmpty());
        QVERIFY(!db->queryFirst(QStringLiteral("SELECT * FROM t WHERE i = ?"), {SQLiteValue::integer(1)}));
        // An aggregate yields one row even over no rows, and MAX gives NULL there. So queryFirst
        // returns a row whose value is null, not an empty optional.
        const auto max = db->queryFirst(QStringLiteral("SELECT MAX(i) as v FROM t"));
        QVERIFY(max && max->value(QStringLiteral("v")).isNull());
    }

    void executeReturnsChangesAndToleratesRows()
    {
        auto db = memory();
        // execute returns the number of rows changed: 3 inserted, then 2 updated, for i = 2 and i
        // = 3.
        QCOMPARE(db->execute(QStringLiteral("INSERT INTO t (i) VALUES (1), (2), (3)")), 3);
        QCOMPARE(db->execute(QStringLiteral("UPDATE t SET s = 'x' WHERE i > 1")), 2);
        db->execute(QStringLiteral("PRAGMA journal_mode = WAL")); // returns a row; still a success
    }

    void onlyTheFirstStatementRuns()
    {
        auto db = memory();
        // Text after the first semicolon is silently ignored, so only one row is inserted. A
        // caller passing a script runs just its first statement.
        db->execute(QStringLiteral("INSERT INTO t (i) VALUES (1); INSERT INTO t (i) VALUES (2)"));
        QCOMPARE(db->query(QStringLiteral("SELECT i FROM t")).size(), 1);
    }

    // Each string prepares to no statement at all: empty, whitespace only, or a comment only.
    void emptySqlIsANoOp_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  \n ");
        QTest::newRow("comment only") << QStringLiteral("-- nothing here");
    }
    void emptySqlIsANoOp()
    {
        QFETCH(QString, sql);
        auto db = memory();
        // All three entry points treat no statement as a no-op: 0 changes, no rows and no first
        // row, without throwing.
        QCOMPARE(db->execute(sql), 0);
        QVERIFY(db->query(sql).isEmpty());
        QVERIFY(!db->queryFirst(sql));
    }

    // Each row pairs SQL and a parameter count with the expected error kind and description
    // prefix. A syntax error fails at prepare. Three values for two placeholders fail at bind.
    // Inserting id 1 into u, which errors() seeds with id 1, fails at step on the primary key.
    void errors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("parameterCount");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("syntax") << QStringLiteral("SELEC nonsense") << 0
                                << int(DatabaseError::Kind::PrepareFailed)
                                << QStringLiteral("Failed to prepare statement: ");
        QTest::newRow("too many parameters")
            << QStringLiteral("SELECT ?, ?") << 3 << int(DatabaseError::Kind::BindFailed)
            << QStringLiteral("Failed to bind parameter: ");
        QTest::newRow("constraint") << QStringLiteral("INSERT INTO u (id) VALUES (?)") << 1
                                    << int(DatabaseError::Kind::ExecuteFailed)
                                    << QStringLiteral("Failed to execute statement: ");
    }
    void errors()
    {
        QFETCH(QString, sql);
        QFETCH(int, parameterCount);
        QFETCH(int, kind);
        QFETCH(QString, prefix);
        auto db = memory();
        db->execute(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY)"));
        db->execute(QStringLiteral("INSERT INTO u (id) VALUES (1)"));
        SQLiteParams params;
        // Every parameter is the integer 1, so the constraint case collides with the seeded row.
        for (int i = 0; i < parameterCount; ++i)
            params.append(SQLiteValue::integer(1));
        try {
            db->execute(sql, params);
            QFAIL("no error thrown");
        } catch (const DatabaseError &e) {
            QCOMPARE(int(e.kind()), kind);
            // Only the stage prefix of the description is fixed. The message just has to be
            // non-empty.
            QVERIFY2(e.description().startsWith(prefix), qPrintable(e.description()));
            QVERIFY(!e.message().isEmpty());
        }
        // The connection stays usable after a failure.
        QCOMPARE(db->query(QStringLiteral("SELECT id FROM u")).size(), 1);
    }

    void queryReportsStepErrorsAfterRows()
    {
        auto db = memory();
        // abs() of the minimum integer raises an error on the third row, after two rows were read.
        db->execute(QStringLiteral("CREATE TABLE v (x INTEGER)"));
        // The third value is the smallest 64-bit integer, whose absolute value does not fit in 64
        // bits. ORDER BY rowid makes it the third row stepped.
        db->execute(QStringLiteral("INSERT INTO v VALUES (1), (2), (-9223372036854775808)"));
        try {
            // query must throw rather than return the two rows it had already read.
            db->query(QStringLiteral("SELECT abs(x) AS a FROM v ORDER BY rowid"));
            QFAIL("a partial result was returned as complete");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ExecuteFailed);
        }
    }

    void textStopsAtNul()
    {
        auto db = memory();
        // A bound string with an embedded NUL reads back only up to the NUL, here ab.
        db->execute(QStringLiteral("INSERT INTO t (s) VALUES (?)"),
            {SQLiteValue::text(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))});
        QCOMPARE(db->queryFirst(QStringLiteral("SELECT s FROM t"))->value(QStringLiteral("s")),
            SQLiteValue::text(QStringLiteral("ab")));
        // A stored text with an embedded NUL (written by SQL, not by us) is read up to the NUL.
        db->execute(QStringLiteral("UPDATE t SET s = 'x' || char(0) || 'y'"));
        QCOMPARE(db->queryFirst(QStringLiteral("SELECT s FROM t"))->value(QStringLiteral("s")),
            SQLiteValue::text(QStringLiteral("x")));
    }

    void openFailures()
    {
        TempAppEnvironment env;
        try {
            // SQLite does not create missing directories, so the constructor throws OpenFailed and
            // no connection object exists afterwards.
            SQLiteDatabase db(env.root() + QStringLiteral("/missing/folder/x.db"));
            QFAIL("opened a file in a missing folder");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::OpenFailed);
            QVERIFY(e.description().startsWith(QStringLiteral("Failed to open database: ")));
        }
    }

    void opensWithWalAndForeignKeys()
    {
        TempAppEnvironment env;
        SQLiteDatabase db(env.root() + QStringLiteral("/x.db"));
        // A file-backed connection must come up in WAL journal mode with foreign-key enforcement
        // on.
        QCOMPARE(db.queryFirst(QStringLiteral("PRAGMA journal_mode"))->value(QStringLiteral("journal_mode")),
            SQLiteValue::text(QStringLiteral("wal")));
        QCOMPARE(db.queryFirst(QStringLiteral("PRAGMA foreign_keys"))->value(QStringLiteral("foreign_keys")),
            SQLiteValue::integer(1));
    }

    // The read-only check of a sound file gives its verdict, unless it is told to stop.
    void integrityCheckStopsWhenAsked()
    {
        TempAppEnvironment env;
        const QString path = env.root() + QStringLiteral("/x.db");
        {
            // The file is written and closed in its own scope, so checkIntegrity opens it through
            // the path rather than through this connection.
            SQLiteDatabase db(path);
            db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
            // 50 rows of 500 characters give the check more than a trivial file to walk.
            for (int i = 0; i < 50; ++i)
                db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {SQLiteValue::text(QString(500, QLatin1Char('v')))});
        }
        std::atomic<bool> stop {false};
        // With stop unset the sound file passes. With stop already set the check returns false, so
        // false can mean either damage or a stop.
        QVERIFY(SQLiteDatabase::checkIntegrity(path, &stop));
        stop = true;
        QVERIFY(!SQLiteDatabase::checkIntegrity(path, &stop));
    }

    void transactionCommitsAndRollsBack()
    {
        auto db = memory();
        // transaction runs the callback and commits when it returns normally, so both rows stay.
        db->transaction([&] {
            db->execute(QStringLiteral("INSERT INTO t (i) VALUES (1)"));
            db->execute(QStringLiteral("INSERT INTO t (i) VALUES (2)"));
        });
        QCOMPARE(db->query(QStringLiteral("SELECT i FROM t")).size(), 2);

        // The second insert names a missing table. Its DatabaseError leaves the callback, row 3 is
        // rolled back, and the exception reaches the caller.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->transaction([&] {
            db->execute(QStringLiteral("INSERT INTO t (i) VALUES (3)"));
            db->execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
        }));
        QCOMPARE(db->query(QStringLiteral("SELECT i FROM t")).size(), 2);

        // A nested transaction is part of the outer one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db->transaction([&] {
            // The inner call commits nothing on its own. When the outer callback then throws, row
            // 4 goes with the rollback, leaving 2 rows.
            db->transaction([&] { db->execute(QStringLiteral("INSERT INTO t (i) VALUES (4)")); });
            throw std::runtime_error("outer fails");
        }));
        QCOMPARE(db->query(QStringLiteral("SELECT i FROM t")).size(), 2);
        // And the connection is not left inside a transaction.
        db->transaction([&] { db->execute(QStringLiteral("INSERT INTO t (i) VALUES (5)")); });
        // Row 5 is kept, taking the count from 2 to 3.
        QCOMPARE(db->query(QStringLiteral("SELECT i FROM t")).size(), 3);
    }

    // A file database is used so a second thread can work on the same connection object while the
    // first holds a transaction.
    void otherThreadsCannotLandInsideATransaction()
    {
        TempAppEnvironment env;
        SQLiteDatabase db(env.root() + QStringLiteral("/x.db"));
        db.execute(QStringLiteral("CREATE TABLE t (i INTEGER)"));
        QSemaphore otherStarted;
        QFuture<void> other;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            // The worker calls execute on the same connection in the middle of the transaction.
            // The test requires that call to wait for the transaction to end instead of joining
            // it.
            other = QtConcurrent::run([&] {
                otherStarted.release();
                db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            });
            // acquire blocks until the worker has started, so its insert is already pending during
            // the 50 ms pause.
            otherStarted.acquire();
            QThread::msleep(50); // give the other thread every chance to slip in
            throw std::runtime_error("roll back");
        }));
        // The worker must finish before the read, or its row might not be there yet. It also
        // captures locals by reference, so it must end before they go out of scope.
        other.waitForFinished();
        // Only the other thread's row survives: it ran after the rollback, not inside it.
        const auto rows = db.query(QStringLiteral("SELECT i FROM t"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("i")), SQLiteValue::integer(2));
    }

    // Damage that a statement meets after the open: reported once, every later write refused
    // without running, reads of what is intact still served, and the file left as it was.
    void damageFoundLaterStopsWriting()
    {
        TempAppEnvironment env;
        const QString path = env.root() + QStringLiteral("/damaged.db");
        // Records where table big's root page is while the file is intact. That page is
        // overwritten after this connection closes, so the next open meets a damaged big and an
        // intact small.
        PageDamage::Page page;
        {
            SQLiteDatabase db(path);
            db.execute(QStringLiteral("CREATE TABLE big (x TEXT)"));
            db.execute(QStringLiteral("CREATE TABLE small (x TEXT)"));
            db.execute(QStringLiteral("INSERT INTO small VALUES ('intact')"));
            // 200 rows of 500 characters make big much larger than small.
            for (int i = 0; i < 200; ++i)
                db.execute(QStringLiteral("INSERT INTO big VALUES (?)"), {SQLiteValue::text(QString(500, QLatin1Char('b')))});
            page = PageDamage::rootPage(db, QStringLiteral("big"));
        }
        // Page 1 holds the database header and schema. The damaged page must be a later one, or
        // the file would not open at all.
        QVERIFY(page.number > 1);
        // These bytes are what the file must still hold after the damaged connection closes, as
        // checked at the end.
        const QByteArray before = PageDamage::overwrite(path, page);

        QStringList reported;
        {
            SQLiteDatabase db(path);
            db.setDamageHandler([&](const QString &message) { reported.append(message); });
            // Opening does not detect the damage. Only a statement that reaches the damaged page
            // does.
            QVERIFY(!db.isDamaged());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query(QStringLiteral("SELECT * FROM big")));
            QVERIFY(db.isDamaged());
            // The handler receives SQLite's corruption message, once.
            QCOMPARE(reported, QStringList {QStringLiteral("database disk image is malformed")});
            try {
                // Once the connection knows of damage, it refuses writes before running them and
                // throws with the fixed kDamagedText message.
                db.execute(QStringLiteral("INSERT INTO small VALUES ('lost')"));
                QFAIL("a write to a damaged file must be refused");
            } catch (const DatabaseError &error) {
                QCOMPARE(error.message(), QString::fromLatin1(SQLiteDatabase::kDamagedText));
            }
            // A second failing read of the damaged table does not call the handler again, so it
            // fires only on the first detection.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query(QStringLiteral("SELECT * FROM big")));
            QCOMPARE(reported.size(), 1);
            // Reads of the intact table keep working.
            QCOMPARE(db.query(QStringLiteral("SELECT x FROM small")).size(), 1);
        }
        // Neither the refused write nor closing the connection changed a byte of the file.
        QVERIFY(PageDamage::contents(path) == before);
    }
};

QTEST_GUILESS_MAIN(TestSQLiteDatabase)
#include "tst_SQLiteDatabase.moc"
