// Keeps the source tree layered: a file may include only its own folder and the folders below
// it, and nothing outside the user-interface side may include that side.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lower folders first; a folder may include any folder at or before its own position.
const QStringList kLayers = {QStringLiteral("common"), QStringLiteral("platform"), QStringLiteral("model"),
    QStringLiteral("storage"), QStringLiteral("clients"), QStringLiteral("connectors"),
    QStringLiteral("memory"), QStringLiteral("runner"), QStringLiteral("engine"), QStringLiteral("app"),
    QStringLiteral("ui")};

// rank is a position in kLayers, or kLayers.size() for top-level files; gui marks app, ui and
// platform/gui.
struct Layer
{
    int rank = -1; // -1: not a layered folder (tests' own files, generated ones)
    bool gui = false;
};

// The layer of a path relative to src/ ("storage/Foo.h", "platform/gui/Bar.cpp", "main.cpp").
Layer layerOf(const QString &relativePath)
{
    // "platform/gui/Bar.cpp" splits into three parts, giving rank 1 with gui true;
    // "platform/gui.h" has only two parts, so it is not gui.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    // A file directly in the root gets rank 11 with gui set, so it may include every folder.
    if (parts.size() < 2)
        return {int(kLayers.size()), true}; // main.cpp sits above everything
    // An unknown first folder gives the default Layer, which is skipped both as includer and as
    // included.
    const int rank = int(kLayers.indexOf(parts.first()));
    if (rank < 0)
        return {};
    const bool gui = parts.first() == QLatin1String("app") || parts.first() == QLatin1String("ui")
        || (parts.first() == QLatin1String("platform") && parts.size() > 2
            && parts.at(1) == QLatin1String("gui"));
    return {rank, gui};
}

// Every include of a layered folder that breaks the rule, as "file:line: text".
QStringList violations(const QString &sourceRoot)
{
    // Only quoted includes match, allowing leading blanks and blanks after '#'; angle-bracket
    // includes are never checked.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
    QStringList found;
    const QDir root(sourceRoot);
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const Layer own = layerOf(relative);
        if (own.rank < 0)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found.append(relative + QStringLiteral(": cannot be read"));
            continue;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNumber;
            const auto match = include.match(line);
            // A path without a slash, such as "A.moc", names a file in the same folder and is not
            // checked.
            if (!match.hasMatch() || !match.captured(1).contains(QLatin1Char('/')))
                continue;
            const Layer target = layerOf(match.captured(1));
            if (target.rank < 0)
                continue;
            // Either rule alone is a violation: connectors/A.cpp (rank 5) including
            // platform/gui/B.h (rank 1) passes the rank test but fails because a non-gui file
            // includes gui.
            if (target.rank > own.rank || (target.gui && !own.gui))
                found.append(QStringLiteral("%1:%2: %3").arg(relative).arg(lineNumber).arg(line));
        }
    }
    // Sorting keeps the report independent of the directory iteration order.
    found.sort();
    return found;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open is recorded as a test failure.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestIncludeLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourceTreeFollowsTheLayers()
    {
        // The configured source directory is the root that layerOf reads relative paths against.
        const QStringList found = violations(QStringLiteral(COLLOQUIN_SOURCE_DIR));
        if (!found.isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("includes against the layer order:\n") + found.join(QLatin1Char('\n'))));
    }

    // Each row writes one file into an empty tree; allowed means no violation, otherwise exactly
    // one, naming that file.
    void wrongIncludesAreNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("storage includes model")
            << "storage/A.cpp" << QByteArray("#include \"model/B.h\"\n") << true;
        QTest::newRow("own folder") << "runner/A.cpp" << QByteArray("#include \"runner/B.h\"\n") << true;
        QTest::newRow("ui includes app") << "ui/chat/A.cpp" << QByteArray("#include \"app/B.h\"\n") << true;
        QTest::newRow("app includes platform gui")
            << "app/A.cpp" << QByteArray("#include \"platform/gui/B.h\"\n") << true;
        // The angle-bracket include never matches, and "A.moc" has no slash.
        QTest::newRow("system and moc includes")
            << "model/A.cpp" << QByteArray("#include <QString>\n#include \"A.moc\"\n") << true;
        QTest::newRow("model includes storage")
            << "model/A.h" << QByteArray("// x\n#include \"storage/SQLiteValue.h\"\n") << false;
        QTest::newRow("storage includes runner")
            << "storage/A.h" << QByteArray("#include \"runner/B.h\"\n") << false;
        // Extra spaces around '#' still match, so this include is caught.
        QTest::newRow("app includes ui")
            << "app/A.cpp" << QByteArray("  #  include \"ui/shell/B.h\"\n") << false;
        QTest::newRow("core includes platform gui")
            << "connectors/A.cpp" << QByteArray("#include \"platform/gui/B.h\"\n") << false;
        // Same rank, but platform's gui subfolder is barred from a non-gui platform file.
        QTest::newRow("platform includes platform gui")
            << "platform/A.cpp" << QByteArray("#include \"platform/gui/B.h\"\n") << false;
    }

    void wrongIncludesAreNamed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, allowed);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.filePath(file), content);
        // The temporary folder is the root, so the reported paths begin with the row's file.
        const QStringList found = violations(dir.path());
        if (allowed) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().startsWith(file + QLatin1Char(':')), qPrintable(found.first()));
        }
    }
};

QTEST_GUILESS_MAIN(TestIncludeLayers)
#include "tst_IncludeLayers.moc"
