#include "support/ProcessProbe.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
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
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("processes"); // how many pids the tool records, its own first
        QTest::newRow("started by the process manager")
            << QStringLiteral("spawn") << QStringLiteral("record-pid-and-sleep.sh") << 1;
        QTest::newRow("started by detection on a worker thread")
            << QStringLiteral("detect") << QStringLiteral("record-pid-and-sleep.sh") << 1;
        // The tool dies of its parent-death signal, but its children stay behind in its group,
        // one of them deaf to SIGTERM: the watchdog ends the group.
        QTest::newRow("a tool whose child ignores SIGTERM")
            << QStringLiteral("spawn") << QStringLiteral("grandchildren.sh") << 3;
    }
    void toolEndsWhenTheAppIsKilled()
    {
        QFETCH(QString, mode);
        QFETCH(QString, tool);
        QFETCH(int, processes);
        TempAppEnvironment env;
        const QString pidFile = env.root() + QStringLiteral("/tool.pid");
        QProcess starter;
        starter.setProcessChannelMode(QProcess::ForwardedChannels);
        starter.start(QStringLiteral(COLLOQUIN_TOOL_STARTER),
            {mode, QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/") + tool, pidFile});
        QVERIFY(starter.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readPids(pidFile).size() == processes, 10000);
        const QList<qint64> pids = readPids(pidFile);
        const qint64 leader = pids.value(0);
        QVERIFY(leader > 0);
        // The tool leads its own group; whatever happens below, none of it outlives the test.
        const auto cleanUp = qScopeGuard([leader] { ::kill(static_cast<pid_t>(-leader), SIGKILL); });
        for (qint64 pid : pids)
            QVERIFY(processAlive(pid));

        ::kill(static_cast<pid_t>(starter.processId()), SIGKILL);
        QVERIFY(starter.waitForFinished(5000));
        QCOMPARE(starter.exitStatus(), QProcess::CrashExit);
        // Within a few seconds: SIGTERM at once, SIGKILL two seconds later for the deaf one.
        for (qint64 pid : pids)
            QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pid), qPrintable(QString::number(pid)), 10000);
        // The runs' temporary folders go too.
        if (mode == QLatin1String("spawn")) {
            const QDir runtime(env.runtimeDir() + QStringLiteral("/colloquin"));
            QTRY_VERIFY_WITH_TIMEOUT(runtime.entryList({QStringLiteral("tools-*")}, QDir::Dirs).isEmpty(), 10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestToolEndsWithApp)
#include "tst_ToolEndsWithApp.moc"
