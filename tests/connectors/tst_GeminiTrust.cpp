/*
 * Checks that SandboxManager::environment for "gemini" writes a trust entry for the sandboxes
 * folder into trustedFolders.json under the agents home, and that other tools leave that file
 * untouched. Each row seeds the file, or leaves it absent, and then asks for the environment. It
 * then reads the file back to check the entry, any kept entries, the set-aside copy and the file
 * mode.
 */
#include "connectors/SandboxManager.h"
#include "platform/TerminalLauncher.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes, which fromJson turns into an empty
    // object.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so the seed can go under a .gemini folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

// gemini refuses to run in a folder it does not trust: the sandboxes folder must be trusted
// before any gemini run.
class TestGeminiTrust : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trustFile_data()
    {
        QTest::addColumn<QByteArray>("existing"); // empty: no file
        QTest::addColumn<bool>("keepsOthers");
        QTest::addColumn<bool>("setAside"); // the old file was not an object

        QTest::newRow("no file yet") << QByteArray() << false << false;
        QTest::newRow("other entries are kept, ours corrected")
            << QByteArray(R"({"/home/u/project":"TRUST_PARENT","<sandboxes>":"DO_NOT_TRUST"})") << true
            << false;
        QTest::newRow("an array is set aside") << QByteArray("[1,2]") << false << true;
        QTest::newRow("broken JSON is set aside") << QByteArray("{\"a\":") << false << true;
    }
    void trustFile()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, keepsOthers);
        QFETCH(bool, setAside);

        TempAppEnvironment env;
        SandboxManager sandbox(std::make_shared<TerminalLauncher>());
        const QString path = sandbox.agentsHomeDir() + QStringLiteral("/.gemini/trustedFolders.json");
        if (!existing.isEmpty())
            writeAll(path, QByteArray(existing).replace("<sandboxes>", sandbox.baseDir().toUtf8()));

        const QHash<QString, QString> environment = sandbox.environment(QStringLiteral("gemini"));
        // The tool is pointed at the agents home, the folder under which the trust file is
        // checked.
        QCOMPARE(environment.value(QStringLiteral("GEMINI_CLI_HOME")), sandbox.agentsHomeDir());

        const QJsonObject trusted = QJsonDocument::fromJson(readAll(path)).object();
        // Exactly one entry is added or corrected, so the size is 2 only when the other project
        // entry survived.
        QCOMPARE(trusted.value(sandbox.baseDir()).toString(), QStringLiteral("TRUST_FOLDER"));
        QCOMPARE(trusted.size(), keepsOthers ? 2 : 1);
        if (keepsOthers)
            QCOMPARE(
                trusted.value(QStringLiteral("/home/u/project")).toString(), QStringLiteral("TRUST_PARENT"));
        // A file that is not a JSON object is moved aside byte for byte as .bad, and a fresh one
        // is written in its place.
        QCOMPARE(QFile::exists(path + QStringLiteral(".bad")), setAside);
        if (setAside)
            QCOMPARE(readAll(path + QStringLiteral(".bad")), existing);
        // The group-read, other-read and other-write bits must all be clear on the written file.
        QCOMPARE(QFile(path).permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }

    void otherToolsLeaveTheFileAlone()
    {
        TempAppEnvironment env;
        SandboxManager sandbox(std::make_shared<TerminalLauncher>());
        sandbox.environment(QStringLiteral("codex"));
        sandbox.environment(QStringLiteral("claude"));
        QVERIFY(!QFile::exists(sandbox.agentsHomeDir() + QStringLiteral("/.gemini/trustedFolders.json")));
    }
};

QTEST_GUILESS_MAIN(TestGeminiTrust)
#include "tst_GeminiTrust.moc"
