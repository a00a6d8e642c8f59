/*
 * Tests the settings view model on its own, without widgets, over a real temporary database. It
 * covers how the model reads effective values from its in-memory copy, how it parses integers,
 * booleans and typed digits, and how it writes each change. A successful write stores the row,
 * updates the copy, emits settingsChanged and announces once through the shared notifier. A failed
 * write or load keeps the copy, announces nothing and logs. Language choices are also written to
 * AppLanguagePreferences, even when the database write fails.
 */
#include "app/SettingsNotifier.h"
#include "platform/AppLanguagePreferences.h"
#include "storage/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/StorageFixture.h"
#include "ui/settings/SettingsViewModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The view model over a real database, its announcements counted.
struct Fixture
{
    // Declared first, so the model below is built after it and destroyed before it.
    StorageFixture storage;
    SettingsNotifier notifier;
    // Uses the default file, the same one a default-constructed AppLanguagePreferences reads, as
    // setLanguage checks.
    AppLanguagePreferences languages {AppLanguagePreferences::defaultFile()};
    QStringList systemLanguages {QStringLiteral("ja-JP"), QStringLiteral("en-US")};
    // Built from the members above it, so it must stay declared after them. The callback reads
    // systemLanguages at call time, so tests may replace that list before writing a language.
    SettingsViewModel model {
        storage.manager().settings(), notifier, languages, [this] { return systemLanguages; }};
    // Both spies count from construction, so tests call clearSpies after a setup load.
    QSignalSpy announced {&notifier, &SettingsNotifier::settingsDidChange};
    QSignalSpy copyChanged {&model, &SettingsViewModel::settingsChanged};

    std::optional<QString> stored(const QString &key) { return storage.manager().settings().get(key); }
    void dropSettingsTable() { storage.db().execute(QStringLiteral("DROP TABLE settings")); }
    void clearSpies()
    {
        announced.clear();
        copyChanged.clear();
    }
};

} // namespace

class TestSettingsViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void effectiveValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("stored"); // nothing: no row
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored text") << "ui.theme" << std::optional<QString>("light") << "light";
        QTest::newRow("stored empty text is not the default")
            << "ui.theme" << std::optional<QString>("") << "";
        QTest::newRow("no row: the built-in default") << "ui.theme" << std::optional<QString>() << "dark";
        // A key with neither a row nor a default reads as empty text.
        QTest::newRow("neither: empty") << "no.such.key" << std::optional<QString>() << "";
        QTest::newRow("a key without a default, stored")
            << "onboarding.userName" << std::optional<QString>("Aki") << "Aki";
    }
    void effectiveValue()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, expected);
        Fixture f;
        // Removes any row for the key, so the no-row cases really fall back to the default.
        f.storage.db().execute(
            QStringLiteral("DELETE FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
        if (stored)
            f.storage.manager().settings().set(key, *stored);
        f.model.loadSettings();
        QCOMPARE(f.model.value(key), expected);
        // loadSettings only reads, so nothing is announced.
        QCOMPARE(f.announced.count(), 0); // reading announces nothing
    }

    // The whole text must be a signed 64-bit decimal, with an optional sign. Anything else reads
    // as 0. For example, "9223372036854775808" is one past the largest value, so it gives 0.
    void intValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plus sign") << "+7" << 7LL;
        QTest::newRow("minus sign") << "-3" << -3LL;
        QTest::newRow("largest") << "9223372036854775807" << 9223372036854775807LL;
        QTest::newRow("empty") << "" << 0LL;
        QTest::newRow("letters") << "abc" << 0LL;
        QTest::newRow("leading space") << " 5" << 0LL;
        QTest::newRow("decimal point") << "5.0" << 0LL;
        QTest::newRow("sign alone") << "-" << 0LL;
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << 0LL;
        QTest::newRow("full-width digits") << "１２" << 0LL;
    }
    void intValue()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        Fixture f;
        f.storage.manager().settings().set(QStringLiteral("cli.maxConcurrent"), text);
        f.model.loadSettings();
        QCOMPARE(f.model.intValue(QStringLiteral("cli.maxConcurrent")), expected);
    }

    void aWriteStoresUpdatesTheCopyAndAnnouncesOnce()
    {
        Fixture f;
        f.model.loadSettings();
        f.clearSpies();
        QVERIFY(f.model.updateSetting(QStringLiteral("reactions.enabled"), QStringLiteral("false")));
        QCOMPARE(f.stored(QStringLiteral("reactions.enabled")), QStringLiteral("false"));
        QCOMPARE(f.model.settings().value(QStringLiteral("reactions.enabled")), QStringLiteral("false"));
        QCOMPARE(f.announced.count(), 1);
        QCOMPARE(f.copyChanged.count(), 1);

        // The same value again is written and announced all the same.
        QVERIFY(f.model.updateSetting(QStringLiteral("reactions.enabled"), QStringLiteral("false")));
        QCOMPARE(f.announced.count(), 2);
        QCOMPARE(f.copyChanged.count(), 2);

        // A load that finds what the copy holds changes nothing.
        f.model.loadSettings();
        QCOMPARE(f.copyChanged.count(), 2);
        // One written elsewhere shows at the next load.
        f.storage.manager().settings().set(QStringLiteral("autonomous.cooldownMs"), QStringLiteral("3000"));
        f.model.loadSettings();
        QCOMPARE(f.model.value(QStringLiteral("autonomous.cooldownMs")), QStringLiteral("3000"));
        QCOMPARE(f.copyChanged.count(), 3);
        // Loads never announce; only writes do.
        QCOMPARE(f.announced.count(), 2);
    }

    void failuresKeepTheCopyAndAnnounceNothing()
    {
        Fixture f;
        f.model.loadSettings();
        const QHash<QString, QString> before = f.model.settings();
        f.dropSettingsTable();
        f.clearSpies();
        // Collects what the model logs under its category, so the three failures below can be
        // counted.
        LogCapture log(QStringLiteral("colloquin.SettingsVM"));

        QVERIFY(!f.model.updateSetting(QStringLiteral("ui.theme"), QStringLiteral("light")));
        // setBool returns nothing, so its failure shows only in the log.
        f.model.setBool(QStringLiteral("memory.enabled"), false);
        f.model.loadSettings();
        QCOMPARE(f.model.settings(), before);
        QCOMPARE(f.model.value(QStringLiteral("ui.theme")), QStringLiteral("dark"));
        QCOMPARE(f.announced.count(), 0);
        QCOMPARE(f.copyChanged.count(), 0);
        const QStringList messages = log.messages(QStringLiteral("colloquin.SettingsVM"));
        // One message each for updateSetting, setBool and loadSettings. Only the first and last
        // are checked by prefix.
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[0].startsWith(QStringLiteral("Failed to update setting: ")));
        QVERIFY(messages[2].startsWith(QStringLiteral("Failed to load settings: ")));

        // A first load that fails leaves the copy empty: every key reads its default.
        Fixture fresh;
        fresh.dropSettingsTable();
        fresh.model.loadSettings();
        QVERIFY(fresh.model.settings().isEmpty());
        // With an empty copy, value() gives the built-in default.
        QCOMPARE(fresh.model.value(QStringLiteral("cli.timeoutMs")), QStringLiteral("180000"));
    }

    void clampedIntegers_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("stored");
        // Values beyond either bound are stored as the nearest bound: 15 becomes "10" and 0
        // becomes "1".
        QTest::newRow("above the range") << 15LL << "10";
        QTest::newRow("below the range") << 0LL << "1";
        QTest::newRow("inside") << 7LL << "7";
        QTest::newRow("at the lower end") << 1LL << "1";
    }
    void clampedIntegers()
    {
        QFETCH(qint64, value);
        QFETCH(QString, stored);
        Fixture f;
        f.model.setClampedInt(QStringLiteral("cli.maxConcurrent"), value, 1, 10);
        QCOMPARE(f.stored(QStringLiteral("cli.maxConcurrent")), stored);
        // A clamped value still counts as one write and one announcement.
        QCOMPARE(f.announced.count(), 1);
    }

    // Every decimal digit becomes its ASCII digit; everything else, other numerals too, goes.
    void numericText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored"); // nothing: no write
        QTest::newRow("digits") << "250" << std::optional<QString>("250");
        QTest::newRow("a letter between digits") << "1a2" << std::optional<QString>("12");
        QTest::newRow("unit typed along") << "90s" << std::optional<QString>("90");
        QTest::newRow("zero") << "0" << std::optional<QString>("0");
        QTest::newRow("full-width digits") << "１２０" << std::optional<QString>("120");
        // Arabic-Indic digits are decimal digits too, so they map to ASCII.
        QTest::newRow("Arabic-Indic digits") << "٣٠" << std::optional<QString>("30");
        QTest::newRow("a vulgar fraction is dropped") << "3½" << std::optional<QString>("3");
        // Without any decimal digit nothing is written, and setNumericText returns false.
        QTest::newRow("only a fraction") << "½" << std::optional<QString>();
        QTest::newRow("only letters") << "abc" << std::optional<QString>();
        QTest::newRow("cleared") << "" << std::optional<QString>();
    }
    void numericText()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        Fixture f;
        // Stored first, so the cases that write nothing can be checked against this value.
        f.storage.manager().settings().set(QStringLiteral("cli.timeoutMs"), QStringLiteral("180000"));
        // Returns true only when it wrote.
        QCOMPARE(f.model.setNumericText(QStringLiteral("cli.timeoutMs"), typed), stored.has_value());
        QCOMPARE(f.stored(QStringLiteral("cli.timeoutMs")), stored.value_or(QStringLiteral("180000")));
        QCOMPARE(f.announced.count(), stored ? 1 : 0);
    }

    void toggles()
    {
        Fixture f;
        // Only lowercase "true" reads as on, so the stored "TRUE" is off until setBool writes
        // "true".
        f.storage.manager().settings().set(QStringLiteral("memory.enabled"), QStringLiteral("TRUE"));
        f.model.loadSettings();
        QVERIFY(!f.model.boolValue(QStringLiteral("memory.enabled")));
        f.model.setBool(QStringLiteral("memory.enabled"), true);
        QCOMPARE(f.stored(QStringLiteral("memory.enabled")), QStringLiteral("true"));
        QVERIFY(f.model.boolValue(QStringLiteral("memory.enabled")));
        f.model.setBool(QStringLiteral("memory.enabled"), false);
        QCOMPARE(f.stored(QStringLiteral("memory.enabled")), QStringLiteral("false"));
    }

    void setLanguage_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("listed");
        // A concrete choice is listed as it is, whatever the system languages are.
        QTest::newRow("Japanese") << "ja" << QStringList {"en-US"} << "ja";
        QTest::newRow("English") << "en" << QStringList {"ja-JP"} << "en";
        // "system" is stored as it is, while the list gets the first system language's code
        // without its region, for example en-GB becomes "en". With no system languages the list
        // gets "en".
        QTest::newRow("system, Japanese first") << "system" << QStringList {"ja-JP", "en-US"} << "ja";
        QTest::newRow("system, English first") << "system" << QStringList {"en-GB", "ja-JP"} << "en";
        QTest::newRow("system, no list") << "system" << QStringList() << "en";
    }
    void setLanguage()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, system);
        QFETCH(QString, listed);
        Fixture f;
        f.systemLanguages = system;
        f.model.setLanguage(choice);
        QCOMPARE(f.stored(QStringLiteral("ui.language")), choice);
        QCOMPARE(f.languages.languages(), QStringList {listed});
        QCOMPARE(f.announced.count(), 1);
        // The list lives in the application's own configuration file.
        QVERIFY(f.languages.file().endsWith(QStringLiteral("/config/ColloquinAI/Colloquin.conf")));
        QCOMPARE(AppLanguagePreferences().languages(), QStringList {listed});
    }

    void setLanguageWritesTheListEvenWhenTheDatabaseFails()
    {
        Fixture f;
        f.dropSettingsTable();
        // The database write fails, but the language list is still written.
        f.model.setLanguage(QStringLiteral("ja"));
        QCOMPARE(f.languages.languages(), QStringList {QStringLiteral("ja")});
        QCOMPARE(f.announced.count(), 0);
        // The copy keeps the default "system", and nothing is announced.
        QCOMPARE(f.model.value(QStringLiteral("ui.language")), QStringLiteral("system"));
    }
};

// QTEST_GUILESS_MAIN sets up only a core application, since no widgets are used here.
QTEST_GUILESS_MAIN(TestSettingsViewModel)
#include "tst_SettingsViewModel.moc"
