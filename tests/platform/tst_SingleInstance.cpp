/*
 * Tests SingleInstance, where the first launch becomes primary and listens on a local socket in a
 * private folder, and later launches send their arguments and activation token to it. The primary
 * lives on the test thread and is served by its event loop. Each later launch runs claim on a
 * worker thread through launchSecond, because claim blocks until it is answered, and wait polls
 * the future while keeping the loop running. The tests cover the default folder, a stale socket
 * and lock left by a gone process, a lock holder that never answers, and refused oversized or
 * malformed messages.
 */
#include "platform/SingleInstance.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SingleInstance::Message)

namespace {

// The second launch blocks while it waits for the answer, so it runs on a worker thread while
// the test's event loop serves the first instance.
std::future<SingleInstance::Outcome> launchSecond(
    const QString &folder, const SingleInstance::Message &message, int timeoutMs = 2000)
{
    // The lambda copies folder and message, and the SingleInstance is built, used and destroyed
    // entirely on the worker.
    return std::async(std::launch::async, [=] {
        SingleInstance second(folder);
        return second.claim(message, timeoutMs);
    });
}

SingleInstance::Outcome wait(std::future<SingleInstance::Outcome> &future)
{
    // Blocking in future.get() alone would stall the test thread, and the primary could never
    // answer; qWait runs the event loop between 10 ms checks.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QTest::qWait(10);
    return future.get();
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    // The stat result is not checked, so a missing path leaves the zeroed struct and gives 0.
    return int(info.st_mode & 0777);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy stores each argument in a QVariant, so Message must be registered before
    // messageReceived is spied on.
    void initTestCase() { qRegisterMetaType<SingleInstance::Message>(); }

    void secondLaunchHandsItsArgumentsOver()
    {
        TempAppEnvironment env;
        const QString folder = SingleInstance::defaultFolder();
        // With TempAppEnvironment's runtime folder set, the socket folder is its colloquin
        // subfolder, and claim leaves it at 0700.
        QCOMPARE(folder, env.runtimeDir() + "/colloquin");
        SingleInstance first(folder);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Primary);
        QCOMPARE(modeOf(folder), 0700);

        const SingleInstance::Message message {
            {"colloquin://session/open?id=1&x=日本語", "--verbose"}, "token-123"};
        auto second = launchSecond(folder, message);
        QCOMPARE(wait(second), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(received.count(), 1);
        const auto got = received.at(0).at(0).value<SingleInstance::Message>();
        QCOMPARE(got.arguments, message.arguments);
        QCOMPARE(got.activationToken, QStringLiteral("token-123"));

        // A second hand-over works the same way: each connection is served on its own.
        auto third = launchSecond(folder, {{}, {}});
        QCOMPARE(wait(third), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(received.count(), 2);
    }

    void withoutRuntimeFolderTheDataFolderHoldsTheSocket()
    {
        TempAppEnvironment env;
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(SingleInstance::defaultFolder(), env.appDataFolder());
        SingleInstance first(SingleInstance::defaultFolder());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Primary);
        // Without a runtime folder, the socket file is made directly in the data folder, and that
        // folder is closed to 0700.
        QVERIFY(QFileInfo::exists(env.appDataFolder() + "/instance.socket"));
        QCOMPARE(modeOf(env.appDataFolder()), 0700);
    }

    void staleSocketAndLockOfAGoneProcessAreReplaced()
    {
        TempAppEnvironment env;
        const QString folder = env.runtimeDir() + "/colloquin";
        QVERIFY(QDir().mkpath(folder));
        SingleInstance probe(folder);

        // A socket file nobody listens on, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(probe.socketPath());
        // qstrncpy bounds the copy to sun_path and terminates it.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(probe.socketPath()));

        // A lock naming a process that has ended.
        QProcess shell;
        // $$ is the shell's own process id, which names an ended process once the shell has
        // finished.
        shell.start("/bin/sh", {"-c", "echo $$"});
        QVERIFY(shell.waitForFinished());
        const QByteArray deadPid = shell.readAllStandardOutput().trimmed();
        QFile lock(folder + "/instance.lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Pid, application name and host name, one per line, as QLockFile writes them; the
        // matching host name makes the pid count as a local process.
        lock.write(deadPid + "\ncolloquin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        SingleInstance first(folder);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Primary);
        auto second = launchSecond(folder, {{"colloquin://x"}, {}});
        QCOMPARE(wait(second), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(received.count(), 1);
    }

    void noAcknowledgementEndsTheWaitWithoutHandOver()
    {
        TempAppEnvironment env;
        const QString folder = env.runtimeDir() + "/colloquin";
        QVERIFY(QDir().mkpath(folder));
        // Another process holds the lock but does not answer (hung, or still starting).
        QLockFile held(folder + "/instance.lock");
        // tryLock(0) takes the lock at once or fails; nothing listens on the socket, so the holder
        // never answers.
        QVERIFY(held.tryLock(0));
        SingleInstance second(folder);
        QElapsedTimer timer;
        timer.start();
        // With a 300 ms timeout, the elapsed check allows 50 ms of slack and shows claim waited
        // instead of giving up early.
        QCOMPARE(second.claim({{"x"}, {}}, 300), SingleInstance::Outcome::NoAnswer);
        QVERIFY(timer.elapsed() >= 250);
        QVERIFY(!second.error().isEmpty());
    }

    void oversizedMessagesAreRefused()
    {
        TempAppEnvironment env;
        const QString folder = SingleInstance::defaultFolder();
        SingleInstance first(folder);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Primary);

        // A raw client announcing more than 64 KiB is cut off without an answer.
        QLocalSocket raw;
        raw.connectToServer(first.socketPath());
        QVERIFY(raw.waitForConnected(1000));
        // A frame is a four-byte big-endian length followed by the payload; here the announced
        // length is one past kMaxMessageBytes.
        QByteArray header(4, '\0');
        qToBigEndian<quint32>(SingleInstance::kMaxMessageBytes + 1, header.data());
        raw.write(header + QByteArray(100, 'x'));
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        // No bytes back means no acknowledgement was sent before the cut.
        QCOMPARE(raw.bytesAvailable(), 0);

        // Garbage within the limit is refused too.
        QLocalSocket garbage;
        garbage.connectToServer(first.socketPath());
        QVERIFY(garbage.waitForConnected(1000));
        // The header is reused with a length of 3, which matches the three payload bytes, but they
        // do not form a valid message.
        qToBigEndian<quint32>(3, header.data());
        garbage.write(header + "{]x");
        QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);

        // A launch whose arguments do not fit still raises the running window, without them.
        const QString huge(SingleInstance::kMaxMessageBytes, QLatin1Char('a'));
        auto second = launchSecond(folder, {{"colloquin://x", huge}, "tok"});
        QCOMPARE(wait(second), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(received.count(), 1);
        const auto got = received.at(0).at(0).value<SingleInstance::Message>();
        QVERIFY(got.arguments.isEmpty());
        QCOMPARE(got.activationToken, QStringLiteral("tok"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
