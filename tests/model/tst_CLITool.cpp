/*
 * Checks the static table of CLI tools. find must match a command exactly, and the entries must be
 * consistent: commands and adapters are unique, and tools needing sign-in say where their
 * credentials live.
 */
#include "model/CLITool.h"

#include <QSet>
#include <QtTest>

class tst_CLITool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findIsExact_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("known");
        QTest::newRow("a listed tool") << QStringLiteral("codex") << true;
        // Lookup is case-sensitive and does not trim.
        QTest::newRow("other case") << QStringLiteral("Codex") << false;
        QTest::newRow("surrounding space") << QStringLiteral(" codex") << false;
        QTest::newRow("an API connector") << QStringLiteral("claude-api") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void findIsExact()
    {
        QFETCH(QString, command);
        QFETCH(bool, known);
        // find returns a pointer into the table, or nullptr when nothing matches.
        const CLITool *tool = CLITool::find(command);
        QCOMPARE(tool != nullptr, known);
        if (tool)
            QCOMPARE(tool->command, command);
    }

    // Every other part of the program keys on these: a clash or a half-described sign-in
    // would send one tool's runs, files or credentials to another.
    void entriesAreConsistent()
    {
        QSet<QString> commands;
        QSet<AdapterType> adapters;
        for (const CLITool &tool : CLITool::all()) {
            // The duplicated command is printed as the failure message.
            QVERIFY2(!commands.contains(tool.command), qPrintable(tool.command));
            commands.insert(tool.command);
            adapters.insert(tool.adapter);
            QVERIFY(!tool.displayName.isEmpty());
            QVERIFY(!tool.models.isEmpty());
            if (tool.needsSignIn()) {
                QVERIFY(!tool.homeVariable.isEmpty());
                // The slash after the folder keeps a sibling folder whose name merely starts the
                // same from passing.
                QVERIFY(tool.credentialFile.startsWith(tool.configFolder + QLatin1Char('/')));
            }
            if (!tool.trustFile.isEmpty())
                QVERIFY(tool.trustFile.startsWith(tool.configFolder + QLatin1Char('/')));
        }
        // One adapter per tool; the set would be smaller if two tools shared an adapter.
        QCOMPARE(adapters.size(), CLITool::all().size());
        // preferred() returns the first entry itself, compared by address rather than by value.
        QCOMPARE(&CLITool::preferred(), &CLITool::all().first());
    }
};

QTEST_GUILESS_MAIN(tst_CLITool)
#include "tst_CLITool.moc"
