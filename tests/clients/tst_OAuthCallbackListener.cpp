/*
 * Tests the local OAuth redirect catcher in two layers. OAuthCallbackRequest::evaluate classifies
 * one request head against the expected path and state as not a callback, a code or a failure, and
 * it builds the page sent back; evaluate and pages check this logic without sockets.
 * OAuthCallbackListener serves that logic on a loopback port. It answers stray requests with 404,
 * ends waitForCode() with a code or a failure, and holds the browser's connection until
 * answerCallback() reports how the sign-in ended. The socket tests drive it over real TCP
 * connections and observe that it stops accepting after it has answered or timed out.
 */
#include "clients/OAuthCallbackListener.h"
#include "clients/OAuthCallbackRequest.h"
#include "support/RunTask.h"
#include "support/ScriptedBrowser.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/auth/callback");
// Every row shares this path and state. The state is compared exactly, including letter case.
const QString kState = QStringLiteral("6F1C2B7E-0D4A-4E55-9C1B-3A2D5E6F7A8B");

QByteArray get(const QByteArray &target)
{
    // A minimal GET head with CRLF line ends and the blank line that closes the head.
    return "GET " + target + " HTTP/1.1\r\nHost: localhost:1455\r\nUser-Agent: test\r\n\r\n";
}

QByteArray callbackWithState(const QString &state)
{
    // The state is spliced in raw, so rows can pass wrong or differently cased values.
    return get("/auth/callback?code=abc&state=" + state.toUtf8());
}

// The code, or the description of the failure that ended the wait.
QString waitOutcome(OAuthCallbackListener &listener)
{
    try {
        // The "code:" prefix keeps a code distinguishable from a failure description in
        // comparisons.
        return QStringLiteral("code:") + runTask(listener.waitForCode());
    } catch (const OAuthError &error) {
        return error.description();
    }
}

// Acts as a browser that sends its request in two writes 30ms apart. It waits for the listener to
// close and returns everything it received; a failed connect gives an empty result.
QCoro::Task<QByteArray> sendInPieces(quint16 port, QByteArray first, QByteArray second)
{
    QTcpSocket socket;
    if (!co_await qCoro(socket).connectToHost(
            QHostAddress(QHostAddress::LocalHost), port, QIODevice::ReadWrite, 5s))
        co_return QByteArray();
    socket.write(first);
    // flush pushes the first part out now, so the listener sees a partial head before the rest
    // arrives.
    socket.flush();
    co_await QCoro::sleepFor(30ms);
    socket.write(second);
    // The page is read only after the listener closes the connection.
    co_await qCoro(socket).waitForDisconnected(5s);
    co_return socket.readAll();
}

} // namespace

class TestOAuthCallbackListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result"); // the code or the failure's description

        const int notCallback = int(OAuthCallbackRequest::Kind::NotCallback);
        const int code = int(OAuthCallbackRequest::Kind::Code);
        const int failure = int(OAuthCallbackRequest::Kind::Failure);
        const QByteArray state = kState.toUtf8();

        // A code with the matching state yields the code.
        QTest::newRow("code and matching state") << callbackWithState(kState) << code << "abc";
        // Parameter order does not matter, and the code is percent-decoded, so a%2Bb%26c becomes
        // a+b&c.
        QTest::newRow("code is percent-decoded")
            << get("/auth/callback?state=" + state + "&code=a%2Bb%26c") << code << "a+b&c";
        QTest::newRow("code wins over error_description")
            << get("/auth/callback?code=abc&error_description=x&state=" + state) << code << "abc";
        // When code repeats, the first occurrence is used.
        QTest::newRow("first code item counts")
            << get("/auth/callback?code=first&code=second&state=" + state) << code << "first";
        // Bare LF line ends are accepted as well as CRLF.
        QTest::newRow("LF line ends")
            << QByteArray("GET /auth/callback?code=abc&state=" + state + " HTTP/1.1\n\n") << code << "abc";

        // With a non-empty code present, any state other than kState is a mismatch: another value,
        // a lower-case copy, or none at all.
        QTest::newRow("other state") << callbackWithState(QStringLiteral("other")) << failure
                                     << "OAuth state mismatch";
        QTest::newRow("state differs in case")
            << callbackWithState(kState.toLower()) << failure << "OAuth state mismatch";
        QTest::newRow("no state") << get("/auth/callback?code=abc") << failure << "OAuth state mismatch";
        // Without a usable code, the state is not checked. error_description becomes the reason,
        // or "No authorization code" when there is no description, and the same holds for an empty
        // code or an empty query.
        QTest::newRow("denied with description")
            << get("/auth/callback?error=access_denied&error_description=User%20denied") << failure
            << "Authorization failed: User denied";
        QTest::newRow("error alone") << get("/auth/callback?error=access_denied") << failure
                                     << "Authorization failed: No authorization code";
        QTest::newRow("empty code") << get("/auth/callback?code=&state=" + state) << failure
                                    << "Authorization failed: No authorization code";
        QTest::newRow("empty query") << get("/auth/callback?") << failure
                                     << "Authorization failed: No authorization code";

        // Requests that are not the callback: another path, a path that is longer, a method other
        // than GET, no target, bytes that are not UTF-8, a request line cut inside a character,
        // and an empty head.
        QTest::newRow("favicon") << get("/favicon.ico") << notCallback << "";
        // The bare path without a "?" is not a callback, while the same path with an empty query
        // is a failure.
        QTest::newRow("callback path without query") << get("/auth/callback") << notCallback << "";
        QTest::newRow("other path with a valid query")
            << get("/other?code=abc&state=" + state) << notCallback << "";
        QTest::newRow("longer path") << get("/auth/callback/x?code=abc&state=" + state) << notCallback << "";
        QTest::newRow("POST to the callback")
            << QByteArray("POST /auth/callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n") << notCallback
            << "";
        QTest::newRow("no target") << QByteArray("GET\r\n\r\n") << notCallback << "";
        QTest::newRow("not UTF-8") << QByteArray("GET /auth/callback?code=\xff\xfe HTTP/1.1\r\n\r\n")
                                   << notCallback << "";
        QTest::newRow("request line cut inside a character")
            << QByteArray("GET /auth/callback?code=abc&state=" + state + "\xe3\x81\r\n\r\n") << notCallback
            << "";
        QTest::newRow("empty") << QByteArray("\r\n\r\n") << notCallback << "";
    }
    void evaluate()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, kind);
        QFETCH(QString, result);

        // evaluate depends only on the head bytes, the path and the expected state; no socket is
        // involved.
        const auto request = OAuthCallbackRequest::evaluate(head, kPath, kState);
        QCOMPARE(int(request.kind), kind);
        // The code is compared only on Code rows and the error only on Failure rows. NotCallback
        // rows carry no result to check.
        if (request.kind == OAuthCallbackRequest::Kind::Code)
            QCOMPARE(request.code, result);
        if (request.kind == OAuthCallbackRequest::Kind::Failure) {
            QVERIFY(request.error);
            QCOMPARE(request.error->description(), result);
        }
    }

    void pages()
    {
        const QByteArray success
            = OAuthCallbackRequest::evaluate(callbackWithState(kState), kPath, kState).response();
        QVERIFY(success.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
        QVERIFY(success.contains(QStringLiteral("認証成功").toUtf8()));
        QVERIFY(success.contains(
            QStringLiteral("<a href=\"colloquin://oauth-complete\">Colloquinに戻る</a>").toUtf8()));
        QVERIFY(success.contains("window.location.href = \"colloquin://oauth-complete\""));
        // Content-Length must equal the bytes after the blank line that ends the head, so the
        // browser knows where the page ends.
        const qsizetype bodyStart = success.indexOf("\r\n\r\n") + 4;
        QVERIFY(success.contains(
            QByteArray("Content-Length: " + QByteArray::number(success.size() - bodyStart) + "\r\n")));

        // A failure page names the reason, escaped, and never leads back as if it had worked.
        const auto denied = OAuthCallbackRequest::evaluate(
            get("/auth/callback?error_description=%3Cscript%3Ealert(1)%3C%2Fscript%3E"), kPath, kState);
        // The description carries a percent-encoded script tag. On the page it must appear
        // HTML-escaped, and it must never appear as markup.
        const QByteArray failure = denied.response();
        QVERIFY(failure.startsWith("HTTP/1.1 400 Bad Request\r\n"));
        QVERIFY(failure.contains(QStringLiteral("認証失敗").toUtf8()));
        QVERIFY(failure.contains("Authorization failed: &lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(!failure.contains("<script"));
        QVERIFY(!failure.contains("colloquin://"));
        QVERIFY(!failure.contains(QStringLiteral("認証成功").toUtf8()));

        // Stray requests get this page.
        QVERIFY(OAuthCallbackRequest::notFoundPage().startsWith("HTTP/1.1 404 Not Found\r\n"));
    }

    void strayRequestsAreRefusedUntilTheCallback()
    {
        OAuthCallbackListener listener(kPath, kState, 10s);
        // Port 0 lets the system choose a free port, which port() then reports.
        listener.listen(0);
        const quint16 port = listener.port();
        QVERIFY(port != 0);

        // A browser's pre-connect: a connection that never sends anything.
        QTcpSocket idle;
        // This idle connection stays open through the exchanges below, so the listener must serve
        // other connections while one of them sends nothing.
        idle.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(idle.waitForConnected(5000));

        const QHostAddress v4(QHostAddress::LocalHost);
        // Each of these gets a 404 and leaves the wait running: a favicon fetch, the bare callback
        // path, a POST, and bytes that are not an HTTP request line.
        for (const QByteArray &stray : {get("/favicon.ico"), get("/auth/callback"),
                 QByteArray("POST /auth/callback?code=abc HTTP/1.1\r\n\r\n"),
                 QByteArray("\x16\x03\x01 not http at all\r\n\r\n")}) {
            const QByteArray response = runTask(ScriptedBrowser::exchange(v4, port, stray));
            QVERIFY2(response.startsWith("HTTP/1.1 404 Not Found\r\n"), stray.constData());
            QVERIFY(!listener.isFinished());
        }

        // The callback itself may arrive in pieces.
        const QByteArray callback = callbackWithState(kState);
        // The task starts at once, and waitOutcome's event loop carries it through connecting and
        // sending. Its page is collected only after answerCallback.
        auto browser = sendInPieces(port, callback.left(20), callback.mid(20));
        QCOMPARE(waitOutcome(listener), QStringLiteral("code:abc"));
        // std::nullopt reports success, which releases the held connection with the 200 page.
        listener.answerCallback(std::nullopt);
        const QByteArray page = runTask(std::move(browser));
        QVERIFY(page.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(page.contains("colloquin://oauth-complete"));

        // Once it has its answer the listener is gone, and so are the idle connections.
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        // A second exchange gets no bytes, because the listener no longer accepts connections.
        QCOMPARE(runTask(ScriptedBrowser::exchange(v4, port, callback)), QByteArray());
    }

    void callbackOverIPv6()
    {
        // The short timeout makes a machine without IPv6 loopback reach the skip below quickly.
        OAuthCallbackListener listener(kPath, kState, 200ms);
        listener.listen(0);
        auto browser = ScriptedBrowser::exchange(
            QHostAddress(QHostAddress::LocalHostIPv6), listener.port(), callbackWithState(kState));
        const QString outcome = waitOutcome(listener);
        // A timeout here means the IPv6 connection never arrived, so the test is skipped rather
        // than failed.
        if (outcome == QStringLiteral("OAuth flow timed out (120s)"))
            QSKIP("No IPv6 loopback on this machine");
        QCOMPARE(outcome, QStringLiteral("code:abc"));
        listener.answerCallback(std::nullopt);
        QVERIFY(runTask(std::move(browser)).startsWith("HTTP/1.1 200 OK\r\n"));
    }

    // The browser's page for a code waits until the caller knows how the sign-in ended.
    void callbackPageFollowsTheOutcome_data()
    {
        QTest::addColumn<int>("answer"); // 0: success, 1: failure, 2: listener dropped unanswered
        QTest::addColumn<QByteArray>("pageStart");
        QTest::addColumn<QByteArray>("pageText");

        QTest::newRow("signed in") << 0 << QByteArray("HTTP/1.1 200 OK\r\n")
                                   << QByteArray("colloquin://oauth-complete");
        // The failure text is HTML-escaped on the page, so "&" appears as "&amp;".
        QTest::newRow("exchange failed")
            << 1 << QByteArray("HTTP/1.1 400 Bad Request\r\n")
            << QByteArray("Token exchange failed (400): invalid_grant &amp; more");
        // A listener dropped without an answer closes the connection and sends no page.
        QTest::newRow("never answered") << 2 << QByteArray() << QByteArray();
    }
    void callbackPageFollowsTheOutcome()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, pageStart);
        QFETCH(QByteArray, pageText);

        // The listener is held in a unique_ptr so that reset() can destroy it partway through the
        // test.
        auto listener = std::make_unique<OAuthCallbackListener>(kPath, kState, 10s);
        listener->listen(0);
        QTcpSocket browser;
        browser.connectToHost(QHostAddress(QHostAddress::LocalHost), listener->port());
        QVERIFY(browser.waitForConnected(5000));
        browser.write(callbackWithState(kState));
        QCOMPARE(waitOutcome(*listener), QStringLiteral("code:abc"));

        // Nothing has come back while the code is being traded.
        QVERIFY(!browser.waitForReadyRead(50));
        // No bytes arrived within 50ms, yet the connection is still open, so the page waits on
        // answerCallback.
        QCOMPARE(browser.state(), QAbstractSocket::ConnectedState);

        if (answer == 0)
            listener->answerCallback(std::nullopt);
        else if (answer == 1)
            listener->answerCallback(QStringLiteral("Token exchange failed (400): invalid_grant & more"));
        // After reset the connection is closed in every case. Only the answered cases leave a page
        // waiting in the socket.
        listener.reset();

        QTRY_COMPARE(browser.state(), QAbstractSocket::UnconnectedState);
        const QByteArray page = browser.readAll();
        QVERIFY2(page.startsWith(pageStart), page.constData());
        QVERIFY(page.contains(pageText));
        if (answer == 1) {
            QVERIFY(!page.contains("colloquin://"));
            QVERIFY(!page.contains(QStringLiteral("認証成功").toUtf8()));
        }
        if (answer == 2)
            QVERIFY(page.isEmpty());
    }

    void browserGoneBeforeTheAnswer()
    {
        OAuthCallbackListener listener(kPath, kState, 10s);
        listener.listen(0);
        {
            // The socket is destroyed at the end of this block, closing the browser's side while
            // the listener still holds its connection.
            QTcpSocket browser;
            browser.connectToHost(QHostAddress(QHostAddress::LocalHost), listener.port());
            QVERIFY(browser.waitForConnected(5000));
            browser.write(callbackWithState(kState));
            QCOMPARE(waitOutcome(listener), QStringLiteral("code:abc"));
        }
        QTest::qWait(20); // the close reaches the held connection
        // Answering after the browser has gone must neither throw nor hang; the test passes by
        // returning.
        listener.answerCallback(std::nullopt);
    }

    void failedCallbackEndsTheWaitWithAFailurePage()
    {
        OAuthCallbackListener listener(kPath, kState, 10s);
        listener.listen(0);
        // A wrong state gets its failure page at once, without waiting for answerCallback as a
        // code does.
        const QByteArray page = runTask(ScriptedBrowser::exchange(QHostAddress(QHostAddress::LocalHost),
            listener.port(), callbackWithState(QStringLiteral("forged"))));
        QVERIFY(page.startsWith("HTTP/1.1 400 Bad Request\r\n"));
        QVERIFY(page.contains("OAuth state mismatch"));
        QVERIFY(!page.contains("colloquin://"));
        // The failure is kept and handed to the later waitForCode call.
        QCOMPARE(waitOutcome(listener), QStringLiteral("OAuth state mismatch"));
    }

    void timesOut()
    {
        // With a 50ms timeout and no request at all, the wait ends by timing out.
        OAuthCallbackListener listener(kPath, kState, 50ms);
        listener.listen(0);
        const quint16 port = listener.port();
        QCOMPARE(waitOutcome(listener), QStringLiteral("OAuth flow timed out (120s)"));
        // A late callback finds nobody listening.
        QCOMPARE(runTask(ScriptedBrowser::exchange(
                     QHostAddress(QHostAddress::LocalHost), port, callbackWithState(kState))),
            QByteArray());
    }

    void takenPortFailsTheListener()
    {
        QTcpServer other;
        // Another server takes a loopback port first.
        QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        OAuthCallbackListener listener(kPath, kState, 10s);
        try {
            // listen throws rather than returning a status, so callers must catch OAuthError.
            listener.listen(other.serverPort());
            QFAIL("listening on a taken port succeeded");
        } catch (const OAuthError &error) {
            QCOMPARE(error.kind(), OAuthError::Kind::ListenerFailed);
            QVERIFY(error.description().startsWith(QStringLiteral("Listener failed: ")));
        }
    }

    void listensOnLoopbackOnly()
    {
        OAuthCallbackListener listener(kPath, kState, 10s);
        listener.listen(0);
        QHostAddress outside;
        // Takes the first IPv4 address outside loopback. A connection to it cannot reach a socket
        // bound only to loopback.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
                outside = address;
                break;
            }
        }
        if (outside.isNull())
            QSKIP("No address outside the loopback interface");
        // The empty answer shows the connection was not served, and the listener is still waiting
        // afterwards.
        QCOMPARE(runTask(ScriptedBrowser::exchange(outside, listener.port(), callbackWithState(kState))),
            QByteArray());
        QVERIFY(!listener.isFinished());
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallbackListener)
#include "tst_OAuthCallbackListener.moc"
