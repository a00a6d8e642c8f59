/*
 * Tests SystemLanguage, which is built from a list of preferred UI languages and a display locale.
 * languageCode takes the first preferred entry, cuts it at the first hyphen or underscore, maps C
 * and POSIX to en, and gives ja for an empty list. displayName names a language in the locale's
 * own language and returns the code unchanged when it is unknown.
 */
#include "platform/SystemLanguage.h"

#include <QTest>

class TestSystemLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void code_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("code");

        QTest::newRow("none gives ja") << QStringList() << "ja";
        QTest::newRow("region after a hyphen") << QStringList {"en-US", "ja"} << "en";
        QTest::newRow("script and region after underscores") << QStringList {"zh_Hant_TW"} << "zh";
        QTest::newRow("plain code") << QStringList {"fr", "en"} << "fr";
        QTest::newRow("C locale counts as English") << QStringList {"C"} << "en";
        QTest::newRow("POSIX counts as English") << QStringList {"POSIX"} << "en";
    }
    void code()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, code);
        // The English locale does not decide the code: the empty row still gives ja, so only the
        // preferred list matters here.
        QCOMPARE(SystemLanguage(preferred, QLocale(QLocale::English)).languageCode(), code);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");

        QTest::newRow("French in English") << "en_US"
                                           << "fr"
                                           << "French";
        QTest::newRow("French in French") << "fr_FR"
                                          << "fr" << QStringLiteral("français");
        QTest::newRow("German in Japanese") << "ja_JP"
                                            << "de" << QStringLiteral("ドイツ語");
        QTest::newRow("unknown code comes back as itself") << "en_US"
                                                           << "qqx"
                                                           << "qqx";
    }
    void displayName()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(QString, name);
        // The preferred list only holds the code itself; the locale decides which language the
        // name is written in, and "de" under ja_JP comes back in Japanese.
        QCOMPARE(SystemLanguage({code}, QLocale(locale)).displayName(code), name);
    }

    // What Qt reports for the C locale is what the layer reads.
    void systemLanguageOfTheCLocale()
    {
        QCOMPARE(
            SystemLanguage(QLocale::c().uiLanguages(), QLocale::c()).languageCode(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TestSystemLanguage)
#include "tst_SystemLanguage.moc"
