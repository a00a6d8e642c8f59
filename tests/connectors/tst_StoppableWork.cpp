/*
 * Exercises the stops that reach registered work which has no child process. In the first test,
 * four ids are registered through the process manager's work(). Each returns a StopTicket whose
 * onStop callback logs the id. One of five stop calls is then applied, and the test checks three
 * things: which callbacks ran, which tickets report stopped, and that stopped ids leave
 * runningIds. The second test uses StoppableWork on its own to show how long registration lasts
 * and how a late or ownerless onStop behaves.
 */
#include "connectors/ProcessManager.h"
#include "connectors/StoppableWork.h"

#include <QTest>

// The work without a child process that the process manager's stops reach.
class TestStoppableWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyStopReachesTheSelectedWork_data()
    {
        QTest::addColumn<int>("how"); // 0 cancel(id), 1 cancelAll(prefix), 2 cancelAll(), 3 cancelMatching, 4 stopAll
        // Rows must list "stopped" in sorted order, because the collected aborts are sorted before
        // the comparison.
        QTest::addColumn<QStringList>("stopped");
        const QStringList all {QStringLiteral("S1-A1-api-1"), QStringLiteral("S1-B2-api-2"),
            QStringLiteral("S2-A1-api-3"), QStringLiteral("intro-A1-4")};
        QTest::newRow("one run") << 0 << QStringList {QStringLiteral("S1-B2-api-2")};
        // The "S1-" prefix takes the two S1 runs and leaves S2-A1-api-3 and intro-A1-4 running.
        QTest::newRow("a session's runs")
            << 1 << QStringList {QStringLiteral("S1-A1-api-1"), QStringLiteral("S1-B2-api-2")};
        QTest::newRow("every run") << 2 << all;
        // Matching "A1" takes every id containing it, including intro-A1-4, which has no session
        // prefix; only S1-B2-api-2 is spared.
        QTest::newRow("an agent's runs")
            << 3 << QStringList {QStringLiteral("S1-A1-api-1"), QStringLiteral("S2-A1-api-3"), QStringLiteral("intro-A1-4")};
        QTest::newRow("quitting") << 4 << all;
    }
    void everyStopReachesTheSelectedWork()
    {
        QFETCH(int, how);
        QFETCH(QStringList, stopped);
        ProcessManager processes;
        QList<StopTicket> tickets;
        QStringList aborted;
        for (const QString &id : {QStringLiteral("S1-A1-api-1"), QStringLiteral("S1-B2-api-2"),
                 QStringLiteral("S2-A1-api-3"), QStringLiteral("intro-A1-4")}) {
            tickets.append(processes.work().add(id));
            // The id is captured by value so each callback logs its own id; aborted is captured by
            // reference and outlives every ticket in this scope.
            tickets.last().onStop([&aborted, id] { aborted.append(id); });
        }
        QCOMPARE(processes.runningIds().size(), 4);

        switch (how) {
        case 0:
            processes.cancel(QStringLiteral("S1-B2-api-2"));
            break;
        case 1:
            processes.cancelAll(QStringLiteral("S1-"));
            break;
        case 2:
            processes.cancelAll();
            break;
        case 3:
            processes.cancelMatching(QStringLiteral("A1"));
            break;
        default:
            processes.stopAll();
        }
        // The order in which the manager aborts work is not part of the contract, so only the set
        // is compared.
        aborted.sort();
        QCOMPARE(aborted, stopped);
        // Each ticket must report stopped exactly when its id is expected, so unselected work is
        // left untouched.
        for (const StopTicket &ticket : std::as_const(tickets))
            QCOMPARE(ticket.isStopped(), stopped.contains(ticket.id()));
        for (const QString &id : stopped)
            QVERIFY(!processes.runningIds().contains(id));

        // Every piece is aborted once, however often it is stopped.
        processes.cancelAll();
        // After row "one run", the first cancelAll aborts the other three, giving 4. The second
        // adds nothing, and neither does re-stopping already aborted work.
        processes.cancelAll();
        QCOMPARE(aborted.size(), 4);
    }

    // Work is known while a copy of its ticket lives; an abort set after the stop runs at once.
    void ticketsComeAndGo()
    {
        StoppableWork work;
        {
            // The ticket lives only inside this block, and the registration lasts only as long as
            // it does.
            const StopTicket ticket = work.add(QStringLiteral("S1-A1-api-1"));
            QCOMPARE(work.ids(), QStringList {QStringLiteral("S1-A1-api-1")});
        }
        // Once the last copy of the ticket is gone, the id is no longer listed.
        QVERIFY(work.ids().isEmpty());
        work.stop(QStringLiteral("S1-A1-api-1")); // gone: nothing happens

        const StopTicket late = work.add(QStringLiteral("S1-A1-api-2"));
        work.stop(QStringLiteral("S1-A1-api-2"));
        int aborts = 0;
        // The work was already stopped, so setting the callback now runs it immediately and aborts
        // becomes 1.
        late.onStop([&aborts] { ++aborts; });
        QCOMPARE(aborts, 1);
        // Stopped work is dropped from ids even while its ticket `late` is still alive.
        QVERIFY(work.ids().isEmpty());

        // A default-constructed ticket belongs to no work: it is never stopped, and its callback
        // never runs, so aborts stays 1.
        const StopTicket nobodys;
        QVERIFY(!nobodys.isStopped());
        nobodys.onStop([&aborts] { ++aborts; });
        QCOMPARE(aborts, 1);
    }
};

QTEST_GUILESS_MAIN(TestStoppableWork)
#include "tst_StoppableWork.moc"
