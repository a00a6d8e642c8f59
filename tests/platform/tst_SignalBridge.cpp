/*
 * Tests SignalBridge, which delivers Unix signals as its received signal on the Qt event loop
 * instead of letting their default action end the process. Each test raises a real signal in the
 * test process. The first checks that delivery waits for the loop and carries the signal number.
 * The second wires received to quit and checks that the usual aboutToQuit path runs. The third
 * checks that the earlier handler comes back when the bridge is destroyed and that a second bridge
 * stays inactive.
 */
#include "platform/SignalBridge.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

class TestSignalBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalsArriveOnTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsArriveOnTheEventLoop()
    {
        QFETCH(int, number);
        SignalBridge bridge;
        QVERIFY(bridge.isActive());
        QSignalSpy received(&bridge, &SignalBridge::received);
        // Without the bridge this would end the test process.
        QCOMPARE(::raise(number), 0);
        QCOMPARE(received.count(), 0); // nothing runs inside the handler
        // QTRY_COMPARE spins the event loop until the deferred emission arrives.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), number);
    }

    void quitRunsTheAboutToQuitPath()
    {
        SignalBridge bridge;
        connect(&bridge, &SignalBridge::received, qApp, &QCoreApplication::quit);
        bool cleanedUp = false;
        const auto connection
            = connect(qApp, &QCoreApplication::aboutToQuit, this, [&cleanedUp] { cleanedUp = true; });
        QTimer::singleShot(0, this, [] { ::raise(SIGTERM); });
        // If the guard fires, exec returns 7, so the comparison fails instead of the test hanging.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(7); }); // guard
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(cleanedUp);
        // The lambda captures a local by reference, so it must not run on any later quit.
        disconnect(connection);
    }

    void previousHandlerComesBack()
    {
        struct sigaction before
        {
        };
        ::sigaction(SIGHUP, nullptr, &before);
        {
            SignalBridge bridge({SIGHUP});
            struct sigaction during
            {
            };
            ::sigaction(SIGHUP, nullptr, &during);
            QVERIFY(during.sa_handler != before.sa_handler);
            // Only one bridge per process.
            SignalBridge second({SIGHUP});
            QVERIFY(!second.isActive());
        }
        struct sigaction after
        {
        };
        ::sigaction(SIGHUP, nullptr, &after);
        // By now both bridges are destroyed, the inactive second one first, and the handler must
        // be the one seen before.
        QVERIFY(after.sa_handler == before.sa_handler);
    }
};

QTEST_GUILESS_MAIN(TestSignalBridge)
#include "tst_SignalBridge.moc"
