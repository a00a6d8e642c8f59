#include "connectors/CLIDetector.h"
#include "support/ProcessProbe.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using ProcessProbe::processAlive;

// Stopping detection is for good, so it has an executable of its own.
class TestCLIDetectorAbort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Quitting while detection waits for a hung tool: the worker thread is free again at once,
    // the tool and its children are gone, and no later detection starts anything.
    void abortEndsDetectionInFlight()
    {
        TempAppEnvironment env;
        const QString bin = env.root() + QStringLiteral("/bin");
        const QString pidFile = env.root() + QStringLiteral("/child.pid");
        QVERIFY(QDir().mkpath(bin));
        QFile tool(bin + QStringLiteral("/claude"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        // The pid file appears only whole: the shell creates a redirection's file empty before
        // the command writes to it, and the test must not read it in between.
        tool.write("#!/bin/bash\nsleep 60 &\necho $! > '" + pidFile.toUtf8() + ".part'\nmv '"
            + pidFile.toUtf8() + ".part' '" + pidFile.toUtf8() + "'\nwait\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        CLIDetector::Context context;
        context.searchPath = {bin};
        context.shell = QStringLiteral("/bin/sh"); // a second, shell-run version attempt follows
        context.versionLimit = std::chrono::seconds(30);

        // Quit once the version read hangs.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The shell creates the file before it writes the pid: wait for the content.
            if (QFileInfo(pidFile).size() > 0) {
                poll.stop();
                CLIDetector::abortAll();
            }
        });
        poll.start(10);
        QElapsedTimer clock;
        clock.start();
        const QList<Connector> found = runTask(CLIDetector::detectAllAsync(context), 10000);
        QVERIFY2(clock.elapsed() < 5000, "detection went on after the abort");
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().version, std::nullopt);

        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 child = file.readAll().trimmed().toLongLong();
        QVERIFY(child > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 2000);

        QFile::remove(pidFile);
        QCOMPARE(
            CLIDetector::runCapturingOutput(bin + QStringLiteral("/claude"), {}, std::chrono::seconds(5)),
            std::nullopt);
        QVERIFY(!QFile::exists(pidFile));
    }
};

QTEST_GUILESS_MAIN(TestCLIDetectorAbort)
#include "tst_CLIDetectorAbort.moc"
