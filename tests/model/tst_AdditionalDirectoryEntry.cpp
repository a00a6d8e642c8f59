/*
 * Checks the two JSON readers of AdditionalDirectoryEntry lists and their writer. listFromJson
 * accepts only an array of objects with path, label and a boolean readOnly; listFromLegacyJson
 * accepts only an array of path strings, turning each into a read-only entry with an empty label.
 * The data-driven read test feeds every row to both readers and compares the entries of whichever
 * succeeds; the write test pins the exact compact text and reads it back.
 */
#include "model/AdditionalDirectoryEntry.h"

#include <QTest>

using Entries = QList<AdditionalDirectoryEntry>;
// Registers the list type so it can be a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Entries)

class TestAdditionalDirectoryEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("current"); // the current form reads
        QTest::addColumn<bool>("legacy"); // the older form reads
        QTest::addColumn<Entries>("entries"); // of whichever form reads

        // Entries are brace-initialised as path, label, readOnly.
        const Entries two {{"/srv/a", "Docs", true}, {"/srv/b", "", false}};
        QTest::newRow("current form, members in any order")
            << R"([{"path":"/srv/a","label":"Docs","readOnly":true},{"readOnly":false,"label":"","path":"/srv/b"}])"
            << true << false << two;
        QTest::newRow("empty array is an empty list of either form") << "[]" << true << true << Entries {};
        // The object element also fails the legacy reader, so neither succeeds.
        QTest::newRow("missing label fails the current form")
            << R"([{"path":"/srv/a","readOnly":true}])" << false << false << Entries {};
        QTest::newRow("readOnly as text fails")
            << R"([{"path":"/srv/a","label":"","readOnly":"true"}])" << false << false << Entries {};
        QTest::newRow("older form: paths become read-only entries")
            << R"(["/srv/a","/srv/b"])" << false << true
            << Entries {{"/srv/a", "", true}, {"/srv/b", "", true}};
        QTest::newRow("older form with a number fails") << R"(["/srv/a",3])" << false << false << Entries {};
        QTest::newRow("not JSON") << "/srv/a" << false << false << Entries {};
        QTest::newRow("an object") << R"({"path":"/srv/a"})" << false << false << Entries {};
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, current);
        QFETCH(bool, legacy);
        QFETCH(Entries, entries);
        const auto strict = AdditionalDirectoryEntry::listFromJson(text);
        const auto old = AdditionalDirectoryEntry::listFromLegacyJson(text);
        QCOMPARE(strict.has_value(), current);
        QCOMPARE(old.has_value(), legacy);
        // When both succeed, as for the empty array, only the current form is compared.
        if (current)
            QCOMPARE(*strict, entries);
        else if (legacy)
            QCOMPARE(*old, entries);
    }

    void writesCompactlyAndReadsBack()
    {
        const Entries entries {{"/srv/a \"x\"", "ラベル", true}, {"/b", "", false}};
        const QString text = AdditionalDirectoryEntry::listToJson(entries);
        // Keys come out in alphabetical order with no whitespace; the non-ASCII label stays
        // unescaped and the embedded quotes are backslash-escaped.
        const QString expected
            = QStringLiteral("[{\"label\":\"ラベル\",\"path\":\"/srv/a \\\"x\\\"\",\"readOnly\":true},"
                             "{\"label\":\"\",\"path\":\"/b\",\"readOnly\":false}]");
        QCOMPARE(text, expected);
        QCOMPARE(AdditionalDirectoryEntry::listFromJson(text), std::optional(entries));
        QCOMPARE(AdditionalDirectoryEntry::listToJson({}), QStringLiteral("[]"));
    }
};

QTEST_GUILESS_MAIN(TestAdditionalDirectoryEntry)
#include "tst_AdditionalDirectoryEntry.moc"
