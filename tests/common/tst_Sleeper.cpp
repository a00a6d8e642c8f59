#include "common/Sleeper.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QTest>

#include <vector>

using namespace std::chrono_literals;

namespace {

// How long the pause really took, measured when it ends.
QCoro::Task<std::chrono::nanoseconds> timedPause(TimerSleeper *sleeper, std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    auto pause = sleeper->sleep(duration);
    co_await std::move(pause);
    co_return std::chrono::nanoseconds(clock.nsecsElapsed());
}

} // namespace

class TestSleeper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No pause ends before its time. Qt's default timer may fire up to 5 % early depending on
    // where in the second it is due, so the pauses start spread over half a second.
    void pausesAreNeverShorterThanAsked()
    {
        TimerSleeper sleeper;
        std::vector<QCoro::Task<std::chrono::nanoseconds>> pauses;
        for (int i = 0; i < 5; ++i) {
            pauses.push_back(timedPause(&sleeper, 2000ms));
            QTest::qWait(100);
        }
        for (auto &pause : pauses) {
            const std::chrono::nanoseconds took = runTask(std::move(pause), 5000);
            QVERIFY2(took >= 2000ms, qPrintable(QString::number(took.count() / 1000000.0)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSleeper)
#include "tst_Sleeper.moc"
