/*
 * Plays the browser side of a sign-in. openUrl records each URL and, when opens is set, starts
 * play() detached; play counts running scripts for idle(). playScript takes the port from the
 * redirect URI, sends every stray request, then a GET of the callback with the query chosen by
 * answer; exchange sends one raw request per connection.
 */
#include "ScriptedBrowser.h"

#include "common/Detach.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcScriptedBrowser, "colloquin.test.ScriptedBrowser")
}

bool ScriptedBrowser::openUrl(const QUrl &url)
{
    opened.append(url);
    if (!opens)
        return false;
    detach(play(url), lcScriptedBrowser(), QStringLiteral("scripted browser"));
    return true;
}

QString ScriptedBrowser::lastQueryItem(const QString &name) const
{
    if (opened.isEmpty())
        return QString();
    return QUrlQuery(opened.last()).queryItemValue(name, QUrl::FullyDecoded);
}

QCoro::Task<> ScriptedBrowser::play(QUrl url)
{
    ++m_playing;
    // The counter is decremented on both paths, so a script that throws still lets idle() become
    // true.
    try {
        co_await playScript(std::move(url));
    } catch (...) {
        --m_playing;
        throw;
    }
    --m_playing;
}

QCoro::Task<> ScriptedBrowser::playScript(QUrl url)
{
    const QUrlQuery query(url);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // A redirect URI without a port gives -1, which the cast turns into 65535.
    const auto port = static_cast<quint16>(redirect.port());

    for (const QByteArray &stray : std::as_const(strayRequests))
        responses.append(co_await exchange(address, port, stray));

    QUrlQuery callback;
    switch (answer) {
    case Answer::Nothing:
        co_return;
    case Answer::Approve:
        callback.addQueryItem(QStringLiteral("code"), code);
        // The state is copied from the sign-in URL, so the listener receives the state it issued.
        callback.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
        break;
    case Answer::WrongState:
        callback.addQueryItem(QStringLiteral("code"), code);
        callback.addQueryItem(
            QStringLiteral("state"), QStringLiteral("00000000-0000-0000-0000-000000000000"));
        break;
    case Answer::Deny:
        callback.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        callback.addQueryItem(QStringLiteral("error_description"), QStringLiteral("User denied"));
        break;
    }
    // Path and query go out percent-encoded; a redirect path /callback with Approve gives
    // /callback?code=test-code&state=<state>.
    const QByteArray target
        = redirect.path(QUrl::FullyEncoded).toUtf8() + '?' + callback.query(QUrl::FullyEncoded).toUtf8();
    responses.append(co_await exchange(address, port,
        "GET " + target + " HTTP/1.1\r\nHost: " + redirect.authority().toUtf8()
            + "\r\nAccept: text/html\r\n\r\n"));
}

QCoro::Task<QByteArray> ScriptedBrowser::exchange(QHostAddress address, quint16 port, QByteArray request)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // A refused connection goes straight back to unconnected.
    while (socket.state() != QAbstractSocket::ConnectedState
        && socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(&socket, &QAbstractSocket::stateChanged);
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_return QByteArray();
    QByteArray received;
    // Data is gathered as it arrives, because the peer may close right after writing.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.write(request);
    // Waits up to five seconds for the peer to close; whatever arrived by then, possibly nothing,
    // is returned.
    co_await qCoro(socket).waitForDisconnected(5s);
    received += socket.readAll();
    co_return received;
}
