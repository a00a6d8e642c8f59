/*
 * Tests SSEStreamReader against a local FakeHttpServer. Each test queues one reply, makes a GET to
 * /events through the shared QNetworkAccessManager, wraps the reply in a reader, and drains it
 * with the collect coroutine, which runTask runs to completion. The tests check that events split
 * across chunks arrive in order, that a broken-off stream keeps its complete events and reports
 * failure, that deleting the reply ends the stream as failed, and that a reader made after the
 * reply has finished still gets the body.
 */
#include "clients/SSEStreamReader.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What draining a reader gave: its events in order, and failed() as read after the stream ended.
struct Collected
{
    QList<SSEEvent> events;
    bool failed = false;
};

QCoro::Task<Collected> collect(SSEStreamReader *reader)
{
    Collected result;
    // The loop ends when next() yields an empty optional; failed() is only read after that point.
    while (auto event = co_await reader->next())
        result.events.append(*event);
    result.failed = reader->failed();
    co_return result;
}

} // namespace

class TestSSEStreamReader : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_server;
    QNetworkAccessManager m_network;

    // The unique_ptr owns the reply, so each test decides when it is deleted; the reader is given
    // only the raw pointer.
    std::unique_ptr<QNetworkReply> get()
    {
        return std::unique_ptr<QNetworkReply>(
            m_network.get(QNetworkRequest(m_server.url(QStringLiteral("/events")))));
    }

private Q_SLOTS:
    // Listening must succeed before url() is used by any test.
    void initTestCase() { QVERIFY(m_server.listen()); }

    void eventsSplitAcrossChunksArriveInOrder()
    {
        // Chunk edges fall between a CR and its LF and inside a data line; the "data: tail" block
        // has no closing blank line yet is still expected, so the end of the stream flushes it.
        m_server.enqueue(FakeHttpReply::streamed(
            {"event: delta\r", "\ndata: A\r\n\r\ndata: ", "B\n", "\ndata: tail\n"}, 5));
        auto reply = get();
        SSEStreamReader reader(reply.get());
        const Collected result = runTask(collect(&reader));
        QCOMPARE(result.events,
            (QList<SSEEvent> {{QStringLiteral("delta"), QStringLiteral("A")},
                {std::nullopt, QStringLiteral("B")}, {std::nullopt, QStringLiteral("tail")}}));
        QVERIFY(!result.failed);
        QVERIFY(reader.atEnd());
    }

    void brokenOffStreamEndsAndReportsTheFailure()
    {
        // The unterminated "data: half" is not among the expected events.
        m_server.enqueue(FakeHttpReply::streamed({"data: kept\n\n", "data: half"}).brokenOff());
        auto reply = get();
        SSEStreamReader reader(reply.get());
        const Collected result = runTask(collect(&reader));
        QCOMPARE(result.events, (QList<SSEEvent> {{std::nullopt, QStringLiteral("kept")}}));
        QVERIFY(result.failed);
    }

    void discardedReplyEndsTheStream()
    {
        m_server.enqueue(FakeHttpReply::silent());
        auto reply = get();
        SSEStreamReader reader(reply.get());
        // The silent server sends nothing, so the stream ends only because the reply is deleted
        // after 20 ms; the reference capture is valid because runTask blocks until collect
        // returns.
        QTimer::singleShot(20, this, [&reply] { reply.reset(); });
        const Collected result = runTask(collect(&reader));
        QVERIFY(result.events.isEmpty());
        QVERIFY(result.failed);
    }

    void readerMadeAfterTheReplyFinishedStillReadsEverything()
    {
        m_server.enqueue(FakeHttpReply::text(200, "data: late\n\n", "text/event-stream"));
        auto reply = get();
        // Waits up to 5000 ms so the whole body has arrived before the reader exists.
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        SSEStreamReader reader(reply.get());
        QCOMPARE(
            runTask(collect(&reader)).events, (QList<SSEEvent> {{std::nullopt, QStringLiteral("late")}}));
    }
};

QTEST_GUILESS_MAIN(TestSSEStreamReader)
#include "tst_SSEStreamReader.moc"
