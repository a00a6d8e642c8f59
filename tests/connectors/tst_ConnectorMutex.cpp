/*
 * Exercises ConnectorMutex, a per-key queue of coroutine waiters: acquire hands back a
 * ReleaseAction once the key is free, and calling that action passes the key to the next waiter in
 * arrival order. The Takers helper starts one coroutine per request and records who got the key.
 * Each test can then release holders by name and use QTRY_COMPARE to watch the key move on through
 * the event loop. Timed waits, repeated and cross-thread release, release after the mutex is gone,
 * and the seconds text used in timeout logs are covered as well.
 */
#include "connectors/ConnectorMutex.h"
#include "support/RunTask.h"

#include <QTest>

#include <map>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One mutex and the coroutines taking it: the takers' names in the order they got the key (or
// gave up, marked ":timeout"), and each holder's release, which stays with the test.
struct Takers
{
    ConnectorMutex mutex;
    QStringList order;
    // Holding each ReleaseAction here keeps its key taken until the test calls it.
    std::map<QString, ConnectorMutex::ReleaseAction> releases;
    // Keeps every started coroutine task owned for as long as the helper lives.
    std::vector<QCoro::Task<>> tasks;

    void take(const QString &key, const QString &name) { tasks.push_back(hold(key, name)); }
    void takeWithin(const QString &key, std::chrono::milliseconds timeout, const QString &name)
    {
        tasks.push_back(holdWithin(key, timeout, name));
    }

private:
    // Key and name are taken by value because coroutine parameters are copied into the coroutine
    // frame. References to the callers' temporary QStrings would dangle once the coroutine
    // suspends.
    QCoro::Task<> hold(QString key, QString name)
    {
        ConnectorMutex::ReleaseAction release = co_await mutex.acquire(key);
        order.append(name);
        releases[name] = std::move(release);
    }
    QCoro::Task<> holdWithin(QString key, std::chrono::milliseconds timeout, QString name)
    {
        std::optional<ConnectorMutex::ReleaseAction> release = co_await mutex.acquire(key, timeout);
        if (!release) {
            order.append(name + QStringLiteral(":timeout"));
            co_return;
        }
        order.append(name);
        releases[name] = std::move(*release);
    }
};

} // namespace

class TestConnectorMutex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitersAreServedInArrivalOrder()
    {
        Takers takers;
        takers.take("claude", "A");
        takers.take("claude", "B");
        takers.take("claude", "C");
        // A got the free key without suspending, while B and C are still waiting.
        QCOMPARE(takers.order, QStringList {"A"});

        takers.releases.at("A")();
        // Asked for right after A's release: joins behind the waiters already there.
        takers.take("claude", "D");
        QTRY_COMPARE(takers.order, QStringList({"A", "B"}));
        // Gives the event loop time to show that neither C nor D also gets the key while B holds
        // it.
        QTest::qWait(20);
        QCOMPARE(takers.order, QStringList({"A", "B"}));

        takers.releases.at("B")();
        QTRY_COMPARE(takers.order, QStringList({"A", "B", "C"}));
        takers.releases.at("C")();
        QTRY_COMPARE(takers.order, QStringList({"A", "B", "C", "D"}));
        takers.releases.at("D")();

        // Free again: the next request returns at once.
        takers.take("claude", "E");
        QTRY_COMPARE(takers.order.size(), 5);
    }

    void differentKeysDoNotWait()
    {
        Takers takers;
        takers.take("claude", "claude");
        takers.take("codex", "codex");
        // The empty string is a key like any other and is not held up by the other keys.
        takers.take("", "empty key");
        QCOMPARE(takers.order, QStringList({"claude", "codex", "empty key"}));
    }

    void timedWaiterGivesUpAndOthersKeepTheirPlace()
    {
        Takers takers;
        // Any text is a key, one holding "%1" included; the log line shows it as it is.
        const QString key = QStringLiteral("gemini %1");
        takers.take(key, "A");
        QTest::ignoreMessage(QtInfoMsg, "Mutex timeout for gemini %1 after 0.05 seconds (queueDepth=1)");
        // The expected log line is registered before B's 50 ms wait begins, so QtTest accepts it
        // when it arrives.
        takers.takeWithin(key, 50ms, "B");
        takers.takeWithin(key, 10s, "C");
        // B's place in the queue is dropped, so releasing A goes straight to C.
        QTRY_COMPARE(takers.order, QStringList({"A", "B:timeout"}));

        takers.releases.at("A")();
        QTRY_COMPARE(takers.order, QStringList({"A", "B:timeout", "C"}));
        takers.releases.at("C")();
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // Milliseconds become seconds with at least one decimal: 2000 gives 2.0 and 1500 gives
        // 1.5, while 50 keeps two decimals as 0.05.
        QTest::newRow("whole seconds keep a fraction") << qint64(2000) << "2.0 seconds";
        QTest::newRow("a minute") << qint64(60000) << "60.0 seconds";
        QTest::newRow("fraction") << qint64(1500) << "1.5 seconds";
        QTest::newRow("short") << qint64(50) << "0.05 seconds";
        QTest::newRow("zero") << qint64(0) << "0.0 seconds";
    }
    void durationText()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(ConnectorMutex::durationText(std::chrono::milliseconds(milliseconds)), text);
    }

    void timedWaiterServedInTimeIgnoresItsTimer()
    {
        Takers takers;
        takers.take("codex", "A");
        takers.takeWithin("codex", 80ms, "B");
        takers.take("codex", "C");
        takers.releases.at("A")();
        QTRY_COMPARE(takers.order, QStringList({"A", "B"}));
        // B's timer fires while B holds the key: it must neither free the key nor drop C.
        QTest::qWait(150);
        QCOMPARE(takers.order, QStringList({"A", "B"}));
        takers.releases.at("B")();
        QTRY_COMPARE(takers.order, QStringList({"A", "B", "C"}));
    }

    void secondReleaseDoesNothing()
    {
        Takers takers;
        takers.take("claude", "A");
        takers.take("claude", "B");
        takers.take("claude", "C");
        // A const copy is taken before the first call. Calling it twice and then calling the
        // stored original must free the key only once, so C never gets it.
        const ConnectorMutex::ReleaseAction releaseA = takers.releases.at("A");
        releaseA();
        releaseA();
        takers.releases.at("A")(); // a copy of the same action counts as the same action
        QTRY_COMPARE(takers.order, QStringList({"A", "B"}));
        QTest::qWait(30);
        QCOMPARE(takers.order, QStringList({"A", "B"}));
    }

    void releaseFromAnotherThread()
    {
        Takers takers;
        takers.take("claude", "A");
        takers.take("claude", "B");
        ConnectorMutex::ReleaseAction releaseA = takers.releases.at("A");
        // The lambda captures a copy of the action and calls it on a plain std::thread. B still
        // receives the key through the test's event loop.
        std::thread worker([releaseA] { releaseA(); });
        worker.join();
        QTRY_COMPARE(takers.order, QStringList({"A", "B"}));
    }

    void releaseAfterTheMutexIsGoneIsHarmless()
    {
        // Default-constructed here, then overwritten with a real action that outlives the mutex it
        // came from.
        ConnectorMutex::ReleaseAction release;
        {
            ConnectorMutex mutex;
            release = runTask(mutex.acquire(QStringLiteral("claude")));
        }
        // Calling it after the mutex is destroyed must neither crash nor hang.
        release();
    }
};

QTEST_GUILESS_MAIN(TestConnectorMutex)
#include "tst_ConnectorMutex.moc"
