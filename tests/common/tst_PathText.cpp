/*
 * Table-driven tests of PathText::lastPathComponent and abbreviatingHome. lastPathComponent
 * ignores trailing slashes, gives "/" for the root, and returns text without a slash unchanged.
 * abbreviatingHome replaces the home prefix with "~" only at a path-component boundary and accepts
 * a home with a trailing slash. It leaves the path unchanged for a root home or an empty home.
 */
#include "common/PathText.h"

#include <QTest>

class TestPathText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastPathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/Users/a/Docs/Specs"
                                << "Specs";
        QTest::newRow("trailing slash") << "/Users/a/Docs/Specs/"
                                        << "Specs";
        QTest::newRow("several trailing slashes") << "/tmp/x//"
                                                  << "x";
        QTest::newRow("root") << "/"
                              << "/";
        // A root written as "//" still gives a single "/".
        QTest::newRow("root twice") << "//"
                                    << "/";
        // Text without any slash, here non-ASCII, is returned whole.
        QTest::newRow("no slash") << "仕様書"
                                  << "仕様書";
        QTest::newRow("empty") << ""
                               << "";
    }
    void lastPathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(PathText::lastPathComponent(path), expected);
    }

    void abbreviatingHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home itself") << "/Users/a"
                                     << "/Users/a"
                                     << "~";
        QTest::newRow("inside home") << "/Users/a/Docs"
                                     << "/Users/a"
                                     << "~/Docs";
        QTest::newRow("home given with a slash") << "/Users/a/Docs"
                                                 << "/Users/a/"
                                                 << "~/Docs";
        // "/Users/ab" begins with "/Users/a" as text but is not inside it, so it stays unchanged.
        QTest::newRow("sibling of home") << "/Users/ab"
                                         << "/Users/a"
                                         << "/Users/ab";
        QTest::newRow("sibling folder below") << "/Users/ab/x"
                                              << "/Users/a"
                                              << "/Users/ab/x";
        QTest::newRow("elsewhere") << "/Volumes/Data/x"
                                   << "/Users/a"
                                   << "/Volumes/Data/x";
        // A home of "/" is never abbreviated, even though every absolute path starts with it.
        QTest::newRow("root home") << "/etc"
                                   << "/"
                                   << "/etc";
        // An empty home leaves the path as given.
        QTest::newRow("no home") << "/etc"
                                 << ""
                                 << "/etc";
    }
    void abbreviatingHome()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        QCOMPARE(PathText::abbreviatingHome(path, home), expected);
    }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "tst_PathText.moc"
