/*
 * Tests a view model that loads one session's setting overrides, the global settings and the
 * session's purpose from storage, and writes overrides back. Effective values come from the
 * session override first, then the global row, then a built-in default. Each test builds a fresh
 * StorageFixture, seeds rows through its database or settings managers, constructs the model on
 * the fixture's manager and calls load before reading or writing. The directory tests also check
 * that every saved change to the additional-directories list clears the stored tool session ids of
 * S1's members, while S2's and the facilitator's stay.
 */
#include "common/Json.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using Overrides = QHash<QString, QString>;
using Entries = QList<AdditionalDirectoryEntry>;
// Lets QTest data columns hold a QHash<QString, QString>, which the override and global-row
// columns need.
Q_DECLARE_METATYPE(Overrides)

namespace {

// The session the model loads, written as 'S1' in the helpers' literal SQL.
const QString kSession = QStringLiteral("S1");
// Setting key whose value is the JSON list of additional directories, stored either as a global
// row or as a session override.
const QString kDirectories = QStringLiteral("cli.additionalDirectories");

// A session with two members that hold stored tool sessions, and a stored facilitator session.
void addSessionWithToolSessions(StorageFixture &s)
{
    s.addSession(kSession);
    s.addSession(QStringLiteral("S2"));
    s.addAgent(QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
    s.addAgent(QStringLiteral("A2"), QStringLiteral("Ben"), QStringLiteral("2026-01-01 00:00:01"));
    // Seeds member tool sessions c1 and c2 for S1, 'other' for A1 in S2, and facilitator session
    // f1 for S1; toolSessions reads this state back as kUntouched.
    for (const char *sql : {"INSERT INTO session_agents (session_id, agent_id, cli_session_id) VALUES "
                            "('S1', 'A1', 'c1'), ('S1', 'A2', 'c2'), ('S2', 'A1', 'other')",
             "UPDATE sessions SET facilitator_cli_session_id = 'f1' WHERE id = 'S1'"})
        s.db().execute(QLatin1String(sql));
}

// The stored tool session ids of S1's members and its facilitator, and of S2's member.
QString toolSessions(StorageFixture &s)
{
    // Lists every session_agents tool session id, ordered by session then agent and showing null
    // as '-', then '|' and S1's facilitator id; the seed reads "c1,c2,other|f1".
    const auto row = s.db().queryFirst(QStringLiteral(
        "SELECT (SELECT group_concat(coalesce(cli_session_id, '-'), ',') FROM (SELECT * FROM session_agents "
        "ORDER BY session_id, agent_id)) || '|' || (SELECT coalesce(facilitator_cli_session_id, '-') FROM "
        "sessions WHERE id = 'S1') AS ids"));
    return Row::text(*row, QStringLiteral("ids"));
}
const QString kUntouched = QStringLiteral("c1,c2,other|f1");
// S1's two member ids are nulled, while S2's member and S1's facilitator keep theirs.
const QString kCleared = QStringLiteral("-,-,other|f1");

// Creates the folder with any missing parents and returns the same path, so the call can sit
// inside a declaration.
QString makeFolder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

class TestSessionSettingsViewModel : public QObject
{
    Q_OBJECT

private:
    // Reads the overrides straight from storage, bypassing the model's cached copy.
    static Overrides stored(StorageFixture &s) { return s.manager().sessionSettings().getAll(kSession); }

private Q_SLOTS:
    // One load emits each change signal once, a repeated load of the same id emits nothing, and an
    // unknown id empties the overrides but keeps the purpose.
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

    // The background form reads on a worker and lands only when nothing newer happened.
    void loadsInTheBackground()
    {
        StorageFixture s;
        s.addSession(kSession);
        s.addSession(QStringLiteral("S2"));
        s.db().execute(QStringLiteral("UPDATE sessions SET purpose = 'research' WHERE id = ?"),
            {SQLiteValue::text(kSession)});
        s.manager().sessionSettings().set(
            kSession, QStringLiteral("memory.enabled"), QStringLiteral("false"));
        SessionSettingsViewModel model(s.manager());
        // runTask drives the coroutine to completion, so the model's state can be checked on the
        // next line.
        runTask(model.loadInBackground(kSession));
        QCOMPARE(model.sessionId(), kSession);
        QCOMPARE(model.sessionOverrides().value(QStringLiteral("memory.enabled")), QStringLiteral("false"));
        QCOMPARE(model.globalSettings().size(), 28);
        QCOMPARE(model.purpose(), SessionPurpose::Research);

        // A later load wins over an earlier one still under way.
        QCoro::Task<> stale = model.loadInBackground(kSession);
        model.load(QStringLiteral("S2"));
        runTask(std::move(stale));
        QCOMPARE(model.sessionId(), QStringLiteral("S2"));
        QVERIFY(model.sessionOverrides().isEmpty());

        // So does a change made meanwhile.
        QCoro::Task<> before = model.loadInBackground(QStringLiteral("S2"));
        // Changes an override after the background load has started, so the model must discard
        // that load's result.
        model.setOverride(QStringLiteral("memory.enabled"), QStringLiteral("true"));
        runTask(std::move(before));
        QCOMPARE(model.sessionOverrides().value(QStringLiteral("memory.enabled")), QStringLiteral("true"));

        // A failed read keeps the state.
        s.db().execute(QStringLiteral("DROP TABLE session_settings"));
        // Dropping the table makes the worker's read fail; the override set above must survive it.
        runTask(model.loadInBackground(QStringLiteral("S2")));
        QCOMPARE(model.sessionOverrides().value(QStringLiteral("memory.enabled")), QStringLiteral("true"));
    }

    // An override beats the global row, which beats the built-in default of 30, and an empty
    // override still counts as set. intValue parses only a plain signed integer: "+7" gives 7,
    // while " 5", "1.5", "abc" and an out-of-range number give 0.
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
        // This is one more than the qint64 maximum, so the parse overflows and intValue falls back
        // to 0.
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
        // Overrides and global rows are written before the model is built, so the single load sees
        // them.
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            s.manager().sessionSettings().set(kSession, it.key(), it.value());
        for (auto it = global.cbegin(); it != global.cend(); ++it)
            s.manager().settings().set(it.key(), it.value());
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        QCOMPARE(model.effectiveValue(key), effective);
        QCOMPARE(model.intValue(key), integer);
    }

    // setValue compares the new text with the inherited value (the global row, else the default),
    // not with the session's current override. Equal text removes the override and different text
    // stores it. "030" differs from "30" and "True" from "true", but a precomposed é matches e
    // plus a combining accent.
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
        // Storing 50 over an existing 50 keeps the override, because 50 differs from the inherited
        // 30.
        QTest::newRow("the session's own value plays no part") << messages << QString() << "50"
                                                               << "50"
                                                               << "50";
        QTest::newRow("canonically equivalent text")
            << QStringLiteral("ai.responseLanguage") << QStringLiteral("caf\u00e9") << "x"
            << QStringLiteral("cafe\u0301") << QString();
        // An unknown key inherits empty text, so an empty value removes the override.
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
        // With a null globalRow any row for the key is deleted, so setValue compares against the
        // built-in default.
        if (!globalRow.isNull())
            s.manager().settings().set(key, globalRow);
        else
            s.db().execute(QStringLiteral("DELETE FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
        if (!before.isNull())
            s.manager().sessionSettings().set(kSession, key, before);
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        model.setValue(value, key);
        // The presence check is needed because QCOMPARE treats a null QString and an empty one as
        // equal.
        QCOMPARE(stored(s).contains(key), !after.isNull());
        QCOMPARE(stored(s).value(key), after);
        // After the write, the model's cached overrides must mirror storage exactly.
        QCOMPARE(model.sessionOverrides(), stored(s));
    }

    void unloadedModelWritesNothing()
    {
        StorageFixture s;
        SessionSettingsViewModel model(s.manager());
        // ignoreMessage must be registered before the call that logs.
        QTest::ignoreMessage(
            QtCriticalMsg, "Cannot set override: sessionId is empty (key=context.maxMessages)");
        // 50 differs from the inherited 30, so this is a set, which an unloaded model refuses with
        // a critical message.
        model.setValue(QStringLiteral("50"), QStringLiteral("context.maxMessages"));
        // Equal to the inherited value: a removal, which an unloaded model skips silently.
        model.setValue(QStringLiteral("30"), QStringLiteral("context.maxMessages"));
        QVERIFY(model.sessionOverrides().isEmpty());
        // Counts rows for all sessions, proving nothing was written anywhere.
        QCOMPARE(s.db()
                     .queryFirst(QStringLiteral("SELECT COUNT(*) AS n FROM session_settings"))
                     ->value(QStringLiteral("n")),
            SQLiteValue::integer(0));
    }

    // Temporary triggers abort every insert and delete on session_settings, so both writes fail.
    // The model logs each failure and keeps its cached overrides.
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

    // Each step that saves the list should clear S1's member tool sessions. Between steps the test
    // restores or replaces those ids, so the next check shows whether that step cleared them
    // again.
    void directoriesRoundTrip()
    {
        StorageFixture s;
        addSessionWithToolSessions(s);
        const QString home = makeFolder(QDir::homePath());
        const QString docs = makeFolder(home + QStringLiteral("/docs"));
        // A folder beside the database file, outside home, so its path is stored as given.
        const QString shared = makeFolder(s.db().path() + QStringLiteral(".shared"));
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        QVERIFY(model.additionalDirectories().isEmpty());

        // A null result means the folder was accepted; a string is the refusal message.
        QCOMPARE(model.addAdditionalDirectory({shared, QStringLiteral("共有"), false}), std::nullopt);
        QCOMPARE(toolSessions(s), kCleared);
        // Refills S1's ids with 'again', so kCleared below proves the two later additions cleared
        // them too.
        s.db().execute(
            QStringLiteral("UPDATE session_agents SET cli_session_id = 'again' WHERE session_id = 'S1'"));
        // "~/docs" is stored expanded to home plus "/docs", and "~" to home, as the expected list
        // shows.
        QCOMPARE(model.addAdditionalDirectory({QStringLiteral("~/docs"), QString(), true}), std::nullopt);
        QCOMPARE(
            model.addAdditionalDirectory({QStringLiteral("~"), QStringLiteral("home"), true}), std::nullopt);
        QCOMPARE(toolSessions(s), kCleared);

        // Another model reads what this one wrote, labels and flags included.
        SessionSettingsViewModel other(s.manager());
        other.load(kSession);
        const Entries expected {{shared, QStringLiteral("共有"), false}, {docs, QString(), true},
            {home, QStringLiteral("home"), true}};
        QCOMPARE(other.additionalDirectories(), expected);
        const auto stored
            = Json::parseArray(s.manager().sessionSettings().get(kSession, kDirectories).value_or(QString()));
        QVERIFY(stored);
        QCOMPARE(stored->size(), 3);
        // The stored objects carry path, label and readOnly; QJsonObject::keys returns them
        // sorted.
        QCOMPARE(stored->at(0).toObject().keys(), (QStringList {"label", "path", "readOnly"}));

        // A path already listed changes nothing and keeps the tool sessions.
        s.db().execute(QStringLiteral(
            "UPDATE session_agents SET cli_session_id = 'c' || substr(agent_id, 2) WHERE session_id = 'S1'"));
        // A duplicate path is accepted silently, and its new label and flag are ignored.
        QCOMPARE(model.addAdditionalDirectory({shared, QStringLiteral("again"), true}), std::nullopt);
        QCOMPARE(model.additionalDirectories(), expected);
        QCOMPARE(toolSessions(s), kUntouched);

        // Updating replaces label and flag of the entry with that path.
        model.updateAdditionalDirectory({docs, QStringLiteral("Docs"), false});
        QCOMPARE(model.additionalDirectories().at(1),
            (AdditionalDirectoryEntry {docs, QStringLiteral("Docs"), false}));
        QCOMPARE(toolSessions(s), kCleared);
        s.db().execute(QStringLiteral(
            "UPDATE session_agents SET cli_session_id = 'c' || substr(agent_id, 2) WHERE session_id = 'S1'"));
        // No entry has this path, so nothing is saved and the tool sessions stay.
        model.updateAdditionalDirectory({QStringLiteral("/not/listed"), QStringLiteral("x"), true});
        QCOMPARE(model.additionalDirectories().size(), 3);
        QCOMPARE(toolSessions(s), kUntouched);

        // Removing drops the entry with exactly that path and saves, also when nothing matched.
        model.removeAdditionalDirectory(docs);
        QCOMPARE(model.additionalDirectories(),
            (Entries {{shared, QStringLiteral("共有"), false}, {home, QStringLiteral("home"), true}}));
        QCOMPARE(toolSessions(s), kCleared);
        s.db().execute(QStringLiteral(
            "UPDATE session_agents SET cli_session_id = 'c' || substr(agent_id, 2) WHERE session_id = 'S1'"));
        // With a trailing slash the path no longer matches, yet the list is still saved, which
        // clears the tool sessions.
        model.removeAdditionalDirectory(docs + QLatin1Char('/'));
        QCOMPARE(model.additionalDirectories().size(), 2);
        QCOMPARE(toolSessions(s), kCleared);

        // An empty list removes the override.
        model.saveAdditionalDirectories({}, true);
        QVERIFY(!s.manager().sessionSettings().get(kSession, kDirectories));
        // Without the override, the effective value falls back to "[]".
        QCOMPARE(model.effectiveValue(kDirectories), QStringLiteral("[]"));
        QCOMPARE(toolSessions(s), kCleared);
    }

    // Expected refusals name the path after expanding "~" and "~/"; "%1" stands for the home path
    // and is filled in by the test.
    void refusedDirectories_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        QTest::newRow("relative") << QStringLiteral("docs")
                                  << QStringLiteral("フォルダが見つかりません: docs");
        QTest::newRow("missing") << QStringLiteral("/no/such/folder")
                                 << QStringLiteral("フォルダが見つかりません: /no/such/folder");
        QTest::newRow("missing under home")
            << QStringLiteral("~/nothing") << QStringLiteral("フォルダが見つかりません: %1/nothing");
        QTest::newRow("a file") << QStringLiteral("~/file.txt")
                                << QStringLiteral("フォルダではありません: %1/file.txt");
        // Only the current user's "~" is expanded, so "~root" stays literal and counts as missing.
        QTest::newRow("another user's home")
            << QStringLiteral("~root") << QStringLiteral("フォルダが見つかりません: ~root");
        QTest::newRow("empty") << QString() << QStringLiteral("フォルダが見つかりません: ");
    }

    void refusedDirectories()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        StorageFixture s;
        addSessionWithToolSessions(s);
        const QString home = makeFolder(QDir::homePath());
        // An empty file under home exercises the not-a-folder refusal.
        QFile file(home + QStringLiteral("/file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        const auto refusal = model.addAdditionalDirectory({path, QString(), true});
        QCOMPARE(
            refusal.value_or(QString()), message.contains(QLatin1String("%1")) ? message.arg(home) : message);
        QVERIFY(!s.manager().sessionSettings().get(kSession, kDirectories));
        // A refused path writes no override and keeps every tool session.
        QCOMPARE(toolSessions(s), kUntouched);
    }

    // A plain JSON array of path strings, in the override or in the global row, reads as entries
    // with an empty label and readOnly true. It is rewritten in the new form as the session's
    // override. Any other text reads as an empty list and leaves storage as it was.
    void legacyAndUnreadableDirectories_data()
    {
        QTest::addColumn<bool>("global"); // the text is the global row, else the session's override
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("converted");

        const Entries legacy {
            {QStringLiteral("/srv/a"), QString(), true}, {QStringLiteral("/srv/b"), QString(), true}};
        QTest::newRow("legacy override")
            << false << QStringLiteral("[\"/srv/a\",\"/srv/b\"]") << legacy << true;
        QTest::newRow("legacy global row")
            << true << QStringLiteral("[\"/srv/a\",\"/srv/b\"]") << legacy << true;
        QTest::newRow("not JSON") << false << QStringLiteral("/srv/a") << Entries {} << false;
        QTest::newRow("object without readOnly")
            << false << QStringLiteral("[{\"path\":\"/srv/a\",\"label\":\"\"}]") << Entries {} << false;
        QTest::newRow("mixed array") << false << QStringLiteral("[\"/srv/a\",1]") << Entries {} << false;
        QTest::newRow("an object") << true << QStringLiteral("{\"path\":\"/srv/a\"}") << Entries {} << false;
    }

    void legacyAndUnreadableDirectories()
    {
        QFETCH(bool, global);
        QFETCH(QString, text);
        QFETCH(Entries, entries);
        QFETCH(bool, converted);
        StorageFixture s;
        addSessionWithToolSessions(s);
        if (global)
            s.manager().settings().set(kDirectories, text);
        else
            s.manager().sessionSettings().set(kSession, kDirectories, text);
        SessionSettingsViewModel model(s.manager());
        model.load(kSession);
        QCOMPARE(model.additionalDirectories(), entries);
        const auto override = s.manager().sessionSettings().get(kSession, kDirectories);
        if (converted) {
            // The converted override must parse back to the same entries.
            QCOMPARE(AdditionalDirectoryEntry::listFromJson(override.value_or(QString())), entries);
        } else {
            // When unconverted, the global case has no override and the session case still holds
            // the original text.
            QCOMPARE(override, global ? std::nullopt : std::optional<QString>(text));
        }
        QCOMPARE(toolSessions(s), kUntouched); // a conversion keeps the tool sessions
    }
};

QTEST_GUILESS_MAIN(TestSessionSettingsViewModel)
#include "tst_SessionSettingsViewModel.moc"
