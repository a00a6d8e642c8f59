#include "support/StorageFixture.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using Overrides = QHash<QString, QString>;
Q_DECLARE_METATYPE(Overrides)

namespace {

const QString kSession = QStringLiteral("S1");

} // namespace

class TestSessionSettingsViewModel : public QObject
{
    Q_OBJECT

private:
    static Overrides stored(StorageFixture &s) { return s.manager().sessionSettings().getAll(kSession); }

private Q_SLOTS:
    void loads()
    {
        StorageFixture s;
        s.addSession(kSession);
        s.db().execute(QStringLiteral("UPDATE sessions SET purpose = 'research' WHERE id = ?"),
            {SQLiteValue::text(kSession)});
        s.manager().sessionSettings().set(
            kSession, QStringLiteral("memory.enabled"), QStringLiteral("false"));
        SessionSettingsViewModel model(s.manager());
        QSignalSpy overrides(&model, &SessionSettingsViewModel::sessionOverridesChanged);
        QSignalSpy purpose(&model, &SessionSettingsViewModel::purposeChanged);
        model.load(kSession);
        QCOMPARE(model.sessionId(), kSession);
        QCOMPARE(model.sessionOverrides(),
            (Overrides {{QStringLiteral("memory.enabled"), QStringLiteral("false")}}));
        QCOMPARE(model.globalSettings().size(), 28);
        QCOMPARE(model.purpose(), SessionPurpose::Research);
        QCOMPARE(overrides.size(), 1);
        QCOMPARE(purpose.size(), 1);
        // Loading the same again notifies nothing.
        model.load(kSession);
        QCOMPARE(overrides.size(), 1);
        QCOMPARE(purpose.size(), 1);
        // A session that does not exist keeps the purpose.
        model.load(QStringLiteral("NONE"));
        QCOMPARE(model.purpose(), SessionPurpose::Research);
        QVERIFY(model.sessionOverrides().isEmpty());
    }

    void effectiveValues_data()
    {
        QTest::addColumn<Overrides>("overrides");
        QTest::addColumn<Overrides>("global");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<qint64>("integer");

        const QString messages = QStringLiteral("context.maxMessages");
        QTest::newRow("default") << Overrides {} << Overrides {} << messages << "30" << qint64(30);
        QTest::newRow("global row") << Overrides {} << Overrides {{messages, "40"}} << messages << "40"
                                    << qint64(40);
        QTest::newRow("override") << Overrides {{messages, "+7"}} << Overrides {{messages, "40"}} << messages
                                  << "+7" << qint64(7);
        QTest::newRow("empty override hides the global row")
            << Overrides {{messages, ""}} << Overrides {{messages, "40"}} << messages << "" << qint64(0);
        QTest::newRow("nowhere") << Overrides {} << Overrides {} << "no.such.key"
                                 << "" << qint64(0);
        QTest::newRow("negative") << Overrides {{messages, "-3"}} << Overrides {} << messages << "-3"
                                  << qint64(-3);
        QTest::newRow("leading space")
            << Overrides {{messages, " 5"}} << Overrides {} << messages << " 5" << qint64(0);
        QTest::newRow("decimal point")
            << Overrides {{messages, "1.5"}} << Overrides {} << messages << "1.5" << qint64(0);
        QTest::newRow("letters") << Overrides {{messages, "abc"}} << Overrides {} << messages << "abc"
                                 << qint64(0);
        QTest::newRow("overflow") << Overrides {{messages, "9223372036854775808"}} << Overrides {} << messages
                                  << "9223372036854775808" << qint64(0);
    }

    void effectiveValues()
    {
        QFETCH(Overrides, overrides);
        QFETCH(Overrides, global);
        QFETCH(QString, key);
        QFETCH(QString, effective);
        QFETCH(qint64, integer);
        StorageFixture s;
        s.addSession(kSession);
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            s.manager().sessionSettings().set(kSession, it.key(), it.value());
        for (auto it = global.cbegin(); it != global.cend(); ++it)
            s.manager().settings().set(it.key(), it.value());
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        QCOMPARE(model.effectiveValue(key), effective);
        QCOMPARE(model.intValue(key), integer);
    }

    void setValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("globalRow"); // null: none (the built-in default applies)
        QTest::addColumn<QString>("before"); // null: no override
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after"); // null: no override

        const QString messages = QStringLiteral("context.maxMessages");
        const QString reactions = QStringLiteral("reactions.enabled");
        QTest::newRow("default drops the override") << messages << QString() << "50"
                                                    << "30" << QString();
        QTest::newRow("default with nothing stored")
            << messages << QString() << QString() << "30" << QString();
        QTest::newRow("numbers compare as text") << messages << QString() << QString() << "030"
                                                 << "030";
        QTest::newRow("global row drops the override") << reactions << "false"
                                                       << "true"
                                                       << "false" << QString();
        QTest::newRow("differs from the global row") << reactions << "false" << QString() << "true"
                                                     << "true";
        QTest::newRow("case matters") << reactions << QString() << QString() << "True"
                                      << "True";
        QTest::newRow("the session's own value plays no part") << messages << QString() << "50"
                                                               << "50"
                                                               << "50";
        QTest::newRow("canonically equivalent text")
            << QStringLiteral("ai.responseLanguage") << QStringLiteral("caf\u00e9") << "x"
            << QStringLiteral("cafe\u0301") << QString();
        QTest::newRow("unknown key, empty value") << QStringLiteral("x.y") << QString() << "v"
                                                  << "" << QString();
    }

    void setValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, globalRow);
        QFETCH(QString, before);
        QFETCH(QString, value);
        QFETCH(QString, after);
        StorageFixture s;
        s.addSession(kSession);
        if (!globalRow.isNull())
            s.manager().settings().set(key, globalRow);
        else
            s.db().execute(QStringLiteral("DELETE FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
        if (!before.isNull())
            s.manager().sessionSettings().set(kSession, key, before);
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        model.setValue(value, key);
        QCOMPARE(stored(s).contains(key), !after.isNull());
        QCOMPARE(stored(s).value(key), after);
        QCOMPARE(model.sessionOverrides(), stored(s));
    }

    void unloadedModelWritesNothing()
    {
        StorageFixture s;
        SessionSettingsViewModel model(s.manager());
        QTest::ignoreMessage(
            QtCriticalMsg, "Cannot set override: sessionId is empty (key=context.maxMessages)");
        model.setValue(QStringLiteral("50"), QStringLiteral("context.maxMessages"));
        // Equal to the inherited value: a removal, which an unloaded model skips silently.
        model.setValue(QStringLiteral("30"), QStringLiteral("context.maxMessages"));
        QVERIFY(model.sessionOverrides().isEmpty());
        QCOMPARE(s.db()
                     .queryFirst(QStringLiteral("SELECT COUNT(*) AS n FROM session_settings"))
                     ->value(QStringLiteral("n")),
            SQLiteValue::integer(0));
    }

    void refusedWritesKeepTheState()
    {
        StorageFixture s;
        s.addSession(kSession);
        s.manager().sessionSettings().set(
            kSession, QStringLiteral("memory.enabled"), QStringLiteral("false"));
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        s.db().execute(QStringLiteral("CREATE TEMP TRIGGER no_insert BEFORE INSERT ON session_settings "
                                      "BEGIN SELECT RAISE(ABORT, 'no writes'); END"));
        s.db().execute(QStringLiteral("CREATE TEMP TRIGGER no_delete BEFORE DELETE ON session_settings "
                                      "BEGIN SELECT RAISE(ABORT, 'no removals'); END"));
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to set session setting: .*no writes")));
        model.setOverride(QStringLiteral("cli.timeoutMs"), QStringLiteral("1"));
        QTest::ignoreMessage(QtCriticalMsg,
            QRegularExpression(QStringLiteral("^Failed to remove session setting: .*no removals")));
        model.removeOverride(QStringLiteral("memory.enabled"));
        QCOMPARE(model.sessionOverrides(),
            (Overrides {{QStringLiteral("memory.enabled"), QStringLiteral("false")}}));
    }
};

QTEST_GUILESS_MAIN(TestSessionSettingsViewModel)
#include "tst_SessionSettingsViewModel.moc"
