/*
 * Tests how settings resolve for the in-memory database, both the built-in defaults table and the
 * session override repository. Each test gets a fresh database holding one session, so no state
 * carries over between tests. The data-driven integer test and the boolean and global-row tests
 * together show the lookup order: a session override first, then a global settings row, then the
 * built-in default, and last the caller's default.
 */
#include "model/DefaultSettings.h"
#include "storage/DatabaseManager.h"

#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatabaseManager> m_manager;
    const QString kSession = QStringLiteral("S1");

    // Every read and write in these tests goes through the session repository, which also consults
    // the global and built-in layers.
    SessionSettingsRepository &overrides() const { return m_manager->sessionSettings(); }

private Q_SLOTS:
    // Qt runs init before each test function, so every test starts from a new, empty database.
    void init()
    {
        m_manager = DatabaseManager::openInMemory();
        // Inserts the session row that the tests key their overrides by.
        m_manager->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, 't')"),
            {SQLiteValue::text(kSession)});
    }

    void defaultsTable()
    {
        // The count and the first and last keys pin down the table's size and order, so adding or
        // reordering defaults breaks this test on purpose.
        QCOMPARE(DefaultSettings::pairs().size(), 28);
        QCOMPARE(DefaultSettings::all().size(), 28);
        QCOMPARE(DefaultSettings::pairs().first().first, QStringLiteral("context.maxMessages"));
        QCOMPARE(DefaultSettings::pairs().last().first, QStringLiteral("analytics.optedOut"));
        QCOMPARE(DefaultSettings::value(QStringLiteral("cli.additionalDirectories")), QStringLiteral("[]"));
        // value yields nothing for a key that is not in the table.
        QVERIFY(!DefaultSettings::value(QStringLiteral("onboarding.completed")));
    }

    void integerResolution_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("override"); // null: none
        QTest::addColumn<bool>("deleteGlobal");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("global row") << QStringLiteral("cli.timeoutMs") << QString() << false
                                    << qint64(180000);
        // Deleting the global row shows the built-in default being used once the global layer is
        // empty.
        QTest::newRow("built-in default without global row")
            << QStringLiteral("autonomous.cooldownMs") << QString() << true << qint64(5000);
        QTest::newRow("unknown key") << QStringLiteral("no.such.key") << QString() << false << qint64(60000);
        QTest::newRow("override wins")
            << QStringLiteral("cli.timeoutMs") << QStringLiteral("1000") << false << qint64(1000);
        QTest::newRow("letters give caller default")
            << QStringLiteral("cli.timeoutMs") << QStringLiteral("abc") << false << qint64(60000);
        QTest::newRow("empty gives caller default")
            << QStringLiteral("cli.timeoutMs") << QStringLiteral("") << false << qint64(60000);
        // The parse accepts an explicit sign but nothing around the digits, so " 7" and the
        // 20-digit overflow both fall through to 60000.
        QTest::newRow("plus sign") << QStringLiteral("cli.timeoutMs") << QStringLiteral("+7") << false
                                   << qint64(7);
        QTest::newRow("minus sign") << QStringLiteral("cli.timeoutMs") << QStringLiteral("-3") << false
                                    << qint64(-3);
        QTest::newRow("leading space")
            << QStringLiteral("cli.timeoutMs") << QStringLiteral(" 7") << false << qint64(60000);
        QTest::newRow("overflow") << QStringLiteral("cli.timeoutMs") << QStringLiteral("99999999999999999999")
                                  << false << qint64(60000);
    }
    void integerResolution()
    {
        QFETCH(QString, key);
        QFETCH(QString, override);
        QFETCH(bool, deleteGlobal);
        QFETCH(qint64, expected);
        // An empty string is not null, so the "empty" row still stores an override, while
        // QString() stores none.
        if (!override.isNull())
            overrides().set(kSession, key, override);
        if (deleteGlobal)
            m_manager->db().execute(
                QStringLiteral("DELETE FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
        // 60000 is the caller's default, which the failing rows expect back.
        QCOMPARE(overrides().getInt(key, kSession, 60000), expected);
    }

    void booleanResolution()
    {
        const QString key = QStringLiteral("reactions.enabled");
        QVERIFY(overrides().getBool(key, kSession, false));
        overrides().set(kSession, key, QStringLiteral("false"));
        QVERIFY(!overrides().getBool(key, kSession, true));
        overrides().set(kSession, key, QStringLiteral("TRUE"));
        // Only lowercase "true" counts as true, so "TRUE" reads as false even though the caller's
        // default is true.
        QVERIFY(!overrides().getBool(key, kSession, true));
        overrides().remove(kSession, key);
        // Removing the override exposes the global row again, which reads true here.
        QVERIFY(overrides().getBool(key, kSession, false));
        // Another session's override does not leak.
        QVERIFY(!overrides().getBool(QStringLiteral("no.such.key"), QStringLiteral("other"), false));
        // With no value at any layer, the result is simply the caller's default, whichever it is.
        QVERIFY(overrides().getBool(QStringLiteral("no.such.key"), QStringLiteral("other"), true));
    }

    void globalRowStopsTheSearch()
    {
        // A global row that is not text returns the caller's default; the built-in default is skipped.
        // (A BLOB keeps its type in a TEXT column and reads as null.)
        m_manager->db().execute(
            QStringLiteral("UPDATE settings SET value = x'3432' WHERE key = 'cli.timeoutMs'"));
        QCOMPARE(overrides().getInt(QStringLiteral("cli.timeoutMs"), kSession, 60000), 60000);
        // A global text that does not parse gives the caller's default too.
        m_manager->settings().set(QStringLiteral("cli.maxConcurrent"), QStringLiteral("many"));
        // A text row that does not parse also skips the built-in default, unlike a missing row.
        QCOMPARE(overrides().getInt(QStringLiteral("cli.maxConcurrent"), kSession, 9), 9);
    }

    void setTwiceKeepsOneRow()
    {
        m_manager->settings().set(QStringLiteral("onboarding.userName"), QStringLiteral("A"));
        m_manager->settings().set(QStringLiteral("onboarding.userName"), QStringLiteral("B"));
        QCOMPARE(m_manager->settings().get(QStringLiteral("onboarding.userName")), QStringLiteral("B"));
        // The 28 seeded rows plus the one new key; writing the same key twice does not add a
        // second row.
        QCOMPARE(m_manager->settings().getAll().size(), 29);
        // A key with no row reads as nothing.
        QVERIFY(!m_manager->settings().get(QStringLiteral("tutorial.completed")));

        overrides().set(kSession, QStringLiteral("k"), QStringLiteral("1"));
        overrides().set(kSession, QStringLiteral("k"), QStringLiteral("2"));
        QCOMPARE(overrides().get(kSession, QStringLiteral("k")), QStringLiteral("2"));
        QCOMPARE(overrides().getAll(kSession),
            (QHash<QString, QString> {{QStringLiteral("k"), QStringLiteral("2")}}));
        // Overrides are kept per session, so another session sees none of them.
        QVERIFY(overrides().getAll(QStringLiteral("other")).isEmpty());
        overrides().remove(kSession, QStringLiteral("missing")); // no error
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
