#include "connectors/ConnectorMutex.h"
#include "support/RunTask.h"

#include <QTest>

#include <map>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Takes the key and notes the holder's name; the release stays with the test.
QCoro::Task<> take(ConnectorMutex *mutex, QString key, QString name, QStringList *order,
    std::map<QString, ConnectorMutex::ReleaseAction> *releases)
{
    ConnectorMutex::ReleaseAction release = co_await mutex->acquire(key);
    order->append(name);
    (*releases)[name] = std::move(release);
}

QCoro::Task<> takeWithin(ConnectorMutex *mutex, QString key, std::chrono::milliseconds timeout, QString name,
    QStringList *order, std::map<QString, ConnectorMutex::ReleaseAction> *releases)
{
    std::optional<ConnectorMutex::ReleaseAction> release = co_await mutex->acquire(key, timeout);
    if (!release) {
        order->append(name + QStringLiteral(":timeout"));
        co_return;
    }
    order->append(name);
    (*releases)[name] = std::move(*release);
}

} // namespace

class TestConnectorMutex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitersAreServedInArrivalOrder()
    {
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        std::vector<QCoro::Task<>> tasks;
        tasks.push_back(take(&mutex, "claude", "A", &order, &releases));
        tasks.push_back(take(&mutex, "claude", "B", &order, &releases));
        tasks.push_back(take(&mutex, "claude", "C", &order, &releases));
        QCOMPARE(order, QStringList { "A" });

        releases.at("A")();
        // Asked for right after A's release: joins behind the waiters already there.
        tasks.push_back(take(&mutex, "claude", "D", &order, &releases));
        QTRY_COMPARE(order, QStringList({ "A", "B" }));
        QTest::qWait(20);
        QCOMPARE(order, QStringList({ "A", "B" }));

        releases.at("B")();
        QTRY_COMPARE(order, QStringList({ "A", "B", "C" }));
        releases.at("C")();
        QTRY_COMPARE(order, QStringList({ "A", "B", "C", "D" }));
        releases.at("D")();

        // Free again: the next request returns at once.
        tasks.push_back(take(&mutex, "claude", "E", &order, &releases));
        QTRY_COMPARE(order.size(), 5);
    }

    void differentKeysDoNotWait()
    {
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        auto first = take(&mutex, "claude", "claude", &order, &releases);
        auto second = take(&mutex, "codex", "codex", &order, &releases);
        auto empty = take(&mutex, "", "empty key", &order, &releases);
        QCOMPARE(order, QStringList({ "claude", "codex", "empty key" }));
    }

    void timedWaiterGivesUpAndOthersKeepTheirPlace()
    {
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        std::vector<QCoro::Task<>> tasks;
        // Any text is a key, one holding "%1" included; the log line shows it as it is.
        const QString key = QStringLiteral("gemini %1");
        tasks.push_back(take(&mutex, key, "A", &order, &releases));
        QTest::ignoreMessage(QtInfoMsg, "Mutex timeout for gemini %1 after 0.05 seconds (queueDepth=1)");
        tasks.push_back(takeWithin(&mutex, key, 50ms, "B", &order, &releases));
        tasks.push_back(takeWithin(&mutex, key, 10s, "C", &order, &releases));
        QTRY_COMPARE(order, QStringList({ "A", "B:timeout" }));

        releases.at("A")();
        QTRY_COMPARE(order, QStringList({ "A", "B:timeout", "C" }));
        releases.at("C")();
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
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
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        std::vector<QCoro::Task<>> tasks;
        tasks.push_back(take(&mutex, "codex", "A", &order, &releases));
        tasks.push_back(takeWithin(&mutex, "codex", 80ms, "B", &order, &releases));
        tasks.push_back(take(&mutex, "codex", "C", &order, &releases));
        releases.at("A")();
        QTRY_COMPARE(order, QStringList({ "A", "B" }));
        // B's timer fires while B holds the key: it must neither free the key nor drop C.
        QTest::qWait(150);
        QCOMPARE(order, QStringList({ "A", "B" }));
        releases.at("B")();
        QTRY_COMPARE(order, QStringList({ "A", "B", "C" }));
    }

    void secondReleaseDoesNothing()
    {
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        std::vector<QCoro::Task<>> tasks;
        tasks.push_back(take(&mutex, "claude", "A", &order, &releases));
        tasks.push_back(take(&mutex, "claude", "B", &order, &releases));
        tasks.push_back(take(&mutex, "claude", "C", &order, &releases));
        const ConnectorMutex::ReleaseAction releaseA = releases.at("A");
        releaseA();
        releaseA();
        releases.at("A")(); // a copy of the same action counts as the same action
        QTRY_COMPARE(order, QStringList({ "A", "B" }));
        QTest::qWait(30);
        QCOMPARE(order, QStringList({ "A", "B" }));
    }

    void releaseFromAnotherThread()
    {
        ConnectorMutex mutex;
        QStringList order;
        std::map<QString, ConnectorMutex::ReleaseAction> releases;
        std::vector<QCoro::Task<>> tasks;
        tasks.push_back(take(&mutex, "claude", "A", &order, &releases));
        tasks.push_back(take(&mutex, "claude", "B", &order, &releases));
        ConnectorMutex::ReleaseAction releaseA = releases.at("A");
        std::thread worker([releaseA] { releaseA(); });
        worker.join();
        QTRY_COMPARE(order, QStringList({ "A", "B" }));
    }

    void releaseAfterTheMutexIsGoneIsHarmless()
    {
        ConnectorMutex::ReleaseAction release;
        {
            ConnectorMutex mutex;
            release = runTask(mutex.acquire(QStringLiteral("claude")));
        }
        release();
    }
};

QTEST_GUILESS_MAIN(TestConnectorMutex)
#include "tst_ConnectorMutex.moc"
