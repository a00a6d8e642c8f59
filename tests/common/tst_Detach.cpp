/*
 * Tests detach and runTask with coroutines that pause on a TimerSleeper. failLater sets a flag
 * after 5 ms and then throws SampleError, while answer yields 42 after 1 ms. The tests check that
 * detach returns before the task finishes and logs an escaping error as a critical message of the
 * form "<label> failed: <description>". They also check that runTask returns the task's value or
 * rethrows its exception.
 */
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Sleeper.h"
#include "support/RunTask.h"

#include <QTest>

COLLOQUIN_LOG(lcDetachTest, "DetachTest")

namespace {

// An Error whose description is also the text of what(), as the last check shows.
class SampleError final : public Error
{
public:
    QString description() const override { return QStringLiteral("sample failure"); }
};

QCoro::Task<> failLater(bool *reached)
{
    TimerSleeper sleeper;
    co_await sleeper.sleep(std::chrono::milliseconds(5));
    *reached = true;
    throw SampleError();
}

QCoro::Task<int> answer()
{
    TimerSleeper sleeper;
    co_await sleeper.sleep(std::chrono::milliseconds(1));
    co_return 42;
}

} // namespace

class TestDetach : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logsWhatEscapes()
    {
        bool reached = false;
        QTest::ignoreMessage(QtCriticalMsg, "saving failed: sample failure");
        detach(failLater(&reached), lcDetachTest(), QStringLiteral("saving"));
        QVERIFY(!reached); // runs on after the caller moved on
        // QTRY_VERIFY keeps the event loop turning until the flag is set.
        QTRY_VERIFY(reached);
        // The extra wait lets the throw and its log message happen after the flag is set, so the
        // message that ignoreMessage expects has arrived before the test ends.
        QTest::qWait(10);
    }

    void runTaskReturnsAndRethrows()
    {
        QCOMPARE(runTask(answer()), 42);
        bool reached = false;
        // The reached flag shows that the exception came after the sleep, not before it.
        QVERIFY_THROWS_EXCEPTION(SampleError, runTask(failLater(&reached)));
        QVERIFY(reached);
        QCOMPARE(QString::fromUtf8(SampleError().what()), QStringLiteral("sample failure"));
    }
};

QTEST_GUILESS_MAIN(TestDetach)
#include "tst_Detach.moc"
