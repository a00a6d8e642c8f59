#include "support/ProcessProbe.h"
#include "support/TempAppEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

using ProcessProbe::processAlive;
using ProcessProbe::readPids;

// The application can die without its quit path (a crash, SIGKILL, the out-of-memory killer);
// the tools it started must not keep running, editing the workspace and spending quota.
class TestToolEndsWithApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolEndsWhenTheAppIsKilled_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("started by the process manager") << QStringLiteral("spawn");
        QTest::newRow("started by detection on a worker thread") << QStringLiteral("detect");
    }
    void toolEndsWhenTheAppIsKilled()
    {
        QFETCH(QString, mode);
        TempAppEnvironment env;
        const QString pidFile = env.root() + QStringLiteral("/tool.pid");
        QProcess starter;
        starter.setProcessChannelMode(QProcess::ForwardedChannels);
        starter.start(QStringLiteral(COLLOQUIN_TOOL_STARTER),
            {mode, QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/record-pid-and-sleep.sh"), pidFile});
        QVERIFY(starter.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
        const qint64 tool = readPids(pidFile).value(0);
        QVERIFY(tool > 0);
        // The tool leads its own group; whatever happens below, none of it outlives the test.
        const auto cleanUp = qScopeGuard([tool] { ::kill(static_cast<pid_t>(-tool), SIGKILL); });
        QVERIFY(processAlive(tool));

        ::kill(static_cast<pid_t>(starter.processId()), SIGKILL);
        QVERIFY(starter.waitForFinished(5000));
        QCOMPARE(starter.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(tool), 5000);
    }
};

QTEST_GUILESS_MAIN(TestToolEndsWithApp)
#include "tst_ToolEndsWithApp.moc"
