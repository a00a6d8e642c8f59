/*
 * Tests how the interface language is chosen and applied. resolveSystemLanguage turns a stored
 * value into a code, applyLanguageSetting carries the "ui.language" setting into the
 * AppLanguagePreferences list, and useLanguageList sets the default locale and installs
 * translators from the list's first code; applyAtStart runs the whole chain. Cases that install
 * translators or change the locale hold a LanguageReset, so the next case starts with no
 * translator children and the earlier default locale.
 */
#include "app/InterfaceLanguage.h"
#include "platform/AppLanguagePreferences.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// What a "ui.language" row holds before the start-time step.
enum class LanguageRow { Missing, Unreadable, Stored };

// Removes the translators the step installed and puts the default locale back.
struct LanguageReset
{
    // Filled when the reset object is built: a default-constructed QLocale follows
    // QLocale::setDefault, so this keeps the default from before the case.
    QLocale locale;
    ~LanguageReset()
    {
        // Only direct QTranslator children are deleted, and deleting a translator also takes it
        // out of the application, so the next case counts translators from zero, as the size check
        // of 1 below needs.
        qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
        QLocale::setDefault(locale);
    }
};

// Qt's installed translations folder, where qtbase files such as qtbase_ja.qm are looked for;
// cases that need the Japanese file skip when it is absent.
QString qtTranslations()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the exact lowercase "system" is resolved; any other value, "System" included, comes
    // back unchanged. For "system" the first system entry decides: "ja-JP" or "ja" gives "ja", and
    // anything else, the C locale or an empty list gives "en". So "en-GB, ja-JP" yields "en".
    void resolveSystemLanguage_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ja stays") << "ja" << QStringList {"en-US"} << "ja";
        QTest::newRow("another value stays") << "fr" << QStringList {"ja-JP"} << "fr";
        QTest::newRow("case differs: not system") << "System" << QStringList {"ja-JP"} << "System";
        QTest::newRow("system, ja-JP first") << "system" << QStringList {"ja-JP", "en-US"} << "ja";
        QTest::newRow("system, plain ja") << "system" << QStringList {"ja"} << "ja";
        QTest::newRow("system, en-GB first") << "system" << QStringList {"en-GB", "ja-JP"} << "en";
        QTest::newRow("system, another language") << "system" << QStringList {"de-DE"} << "en";
        QTest::newRow("system, C locale") << "system" << QStringList {"C"} << "en";
        QTest::newRow("system, no list") << "system" << QStringList() << "en";
    }
    void resolveSystemLanguage()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        QCOMPARE(InterfaceLanguage::resolveSystemLanguage(value, system), expected);
    }

    // "before" is the list already saved and "after" the list that must be there. With "ja"
    // stored, a list starting "ja, en" stays whole, but a list starting "en" becomes just "ja", so
    // the other entries are dropped. An empty value changes nothing; "system", a missing row and
    // an unreadable table all resolve through the system list "ja-JP" to "ja".
    void applyLanguageSetting_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList system {"ja-JP"};
        QTest::newRow("ja, list already starts with ja: untouched")
            << int(LanguageRow::Stored) << "ja" << QStringList {"ja", "en"} << QStringList {"ja", "en"};
        QTest::newRow("ja, list starts with en")
            << int(LanguageRow::Stored) << "ja" << QStringList {"en"} << QStringList {"ja"};
        QTest::newRow("en, no list yet")
            << int(LanguageRow::Stored) << "en" << QStringList() << QStringList {"en"};
        QTest::newRow("empty value: nothing")
            << int(LanguageRow::Stored) << "" << QStringList {"en"} << QStringList {"en"};
        QTest::newRow("system resolves each start")
            << int(LanguageRow::Stored) << "system" << QStringList {"en"} << QStringList {"ja"};
        QTest::newRow("missing row counts as system")
            << int(LanguageRow::Missing) << "" << QStringList() << QStringList {"ja"};
        QTest::newRow("unreadable counts as system")
            << int(LanguageRow::Unreadable) << "" << QStringList {"en"} << QStringList {"ja"};
    }
    void applyLanguageSetting()
    {
        QFETCH(int, row);
        QFETCH(QString, stored);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        StorageFixture storage;
        AppLanguagePreferences preferences;
        // An empty "before" writes no list at all, so those rows start without one.
        if (!before.isEmpty())
            preferences.setLanguages(before);
        switch (LanguageRow(row)) {
        case LanguageRow::Missing:
            storage.db().execute(QStringLiteral("DELETE FROM settings WHERE key = 'ui.language'"));
            break;
        case LanguageRow::Unreadable:
            // Dropping the table makes reading the setting fail, which must count as "system" and
            // not stop the step.
            storage.db().execute(QStringLiteral("DROP TABLE settings"));
            break;
        case LanguageRow::Stored:
            storage.manager().settings().set(QStringLiteral("ui.language"), stored);
            break;
        }
        // The system list is passed in, so the result does not depend on the machine running the
        // test.
        InterfaceLanguage::applyLanguageSetting(storage.manager().settings(), preferences, {"ja-JP"});
        QCOMPARE(preferences.languages(), after);
    }

    // A default-constructed AppLanguagePreferences reads and writes ColloquinAI/Colloquin.conf
    // under XDG_CONFIG_HOME, so each fresh object sees what the last one wrote, and one opened on
    // that path reads the same list. A later write replaces the whole list, keeping its order.
    void theListSurvivesInTheConfigurationFile()
    {
        StorageFixture storage; // its temporary XDG_CONFIG_HOME
        QCOMPARE(AppLanguagePreferences().languages(), QStringList());
        AppLanguagePreferences().setLanguages({QStringLiteral("ja")});
        const QString file
            = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ColloquinAI/Colloquin.conf");
        QCOMPARE(AppLanguagePreferences::defaultFile(), file);
        QVERIFY(QFile::exists(file));
        QCOMPARE(AppLanguagePreferences(file).languages(), QStringList {QStringLiteral("ja")});
        AppLanguagePreferences().setLanguages({QStringLiteral("en"), QStringLiteral("ja")});
        QCOMPARE(AppLanguagePreferences().languages(), (QStringList {"en", "ja"}));
    }

    // With "ja, en" the first code wins: the locale becomes Japanese and exactly one translator,
    // Qt's own, is installed; the last check reads a Qt string through it.
    void theListsFirstCodeBecomesTheInterfaceLanguage()
    {
        if (!QFile::exists(qtTranslations() + QStringLiteral("/qtbase_ja.qm")))
            QSKIP("Qt's Japanese texts are not installed (qt6-translations-l10n)");
        LanguageReset reset;
        const InterfaceLanguage::Applied applied = InterfaceLanguage::useLanguageList(
            {QStringLiteral("ja"), QStringLiteral("en")}, qtTranslations(), *QCoreApplication::instance());
        QCOMPARE(applied.code, QStringLiteral("ja"));
        QCOMPARE(QLocale().language(), QLocale::Japanese);
        QVERIFY(applied.qtTranslations);
        QVERIFY(!applied.appTranslations); // none of ours is shipped
        QCOMPARE(
            QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly).size(), 1);
        // Qt's own texts (standard buttons) are now Japanese.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    // An empty folder as the translations path: the locale still becomes English but no translator
    // is installed, since no file is found.
    void aTranslatorIsInstalledOnlyWhenItsFileExists()
    {
        LanguageReset reset;
        QTemporaryDir empty;
        const InterfaceLanguage::Applied applied = InterfaceLanguage::useLanguageList(
            {QStringLiteral("en")}, empty.path(), *QCoreApplication::instance());
        QCOMPARE(applied.code, QStringLiteral("en"));
        QCOMPARE(QLocale().language(), QLocale::English);
        QVERIFY(!applied.qtTranslations);
        QVERIFY(
            QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly).isEmpty());

        // An empty list changes nothing.
        QLocale::setDefault(QLocale(QLocale::German));
        QVERIFY(InterfaceLanguage::useLanguageList({}, qtTranslations(), *QCoreApplication::instance())
                    .code.isEmpty());
        QCOMPARE(QLocale().language(), QLocale::German);
    }

    // The whole start-time step: the stored choice reaches the list first, so a choice made in
    // the window shows at the next start.
    void atStartTheStoredChoiceShows()
    {
        if (!QFile::exists(qtTranslations() + QStringLiteral("/qtbase_ja.qm")))
            QSKIP("Qt's Japanese texts are not installed (qt6-translations-l10n)");
        LanguageReset reset;
        StorageFixture storage;
        storage.manager().settings().set(QStringLiteral("ui.language"), QStringLiteral("ja"));
        // The list starts as "en", so the checks show the stored "ja" replaced it before the
        // locale was chosen.
        AppLanguagePreferences().setLanguages({QStringLiteral("en")});
        InterfaceLanguage::applyAtStart(storage.manager().settings(), *QCoreApplication::instance());
        QCOMPARE(AppLanguagePreferences().languages(), QStringList {QStringLiteral("ja")});
        QCOMPARE(QLocale().language(), QLocale::Japanese);
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that the translators are installed on and
// parented to.
QTEST_GUILESS_MAIN(TestInterfaceLanguage)
#include "tst_InterfaceLanguage.moc"
