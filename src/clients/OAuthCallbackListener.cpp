#include "clients/OAuthCallbackListener.h"

#include "clients/OAuthCallbackRequest.h"

#include <QCoro/QCoroSignal>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A request head larger than this is no browser callback.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// Idle pre-connects are kept open, but a flood of them is not.
constexpr int kMaxConnections = 32;
// How long the final page may take to leave before its connection is dropped.
constexpr int kPageFlushMs = 5000;

void answerAndClose(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    socket->disconnectFromHost();
}

// The final page is sent on a connection the listener no longer owns (see read), so it can
// finish leaving after the listener is gone; a peer that does not close is dropped after a while.
void sendFinalPage(QTcpSocket *socket, const QByteArray &page)
{
    QTimer::singleShot(kPageFlushMs, Qt::PreciseTimer, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    answerAndClose(socket, page);
}

} // namespace

OAuthCallbackListener::OAuthCallbackListener(
    QString callbackPath, QString expectedState, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_callbackPath(std::move(callbackPath))
    , m_expectedState(std::move(expectedState))
    , m_timeout(timeout)
{
    m_timer.setSingleShot(true);
    // Precise: a coarse timer may end the sign-in up to 5 % before its time-out.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt, OAuthError::timeout()); });
}

OAuthCallbackListener::~OAuthCallbackListener()
{
    stopListening();
    if (QTcpSocket *socket = m_callbackSocket.data()) {
        socket->abort();
        socket->deleteLater();
    }
}

void OAuthCallbackListener::listen(quint16 port)
{
    auto bind = [this](const QHostAddress &address, quint16 wantedPort) -> QTcpServer * {
        auto *server = new QTcpServer(this);
        if (!server->listen(address, wantedPort)) {
            const auto error = server->serverError();
            const QString message = server->errorString();
            delete server;
            // A system without IPv6 has no ::1 to bind; the browser then reaches us on 127.0.0.1.
            if (address.protocol() == QAbstractSocket::IPv6Protocol
                && (error == QAbstractSocket::UnsupportedSocketOperationError
                    || error == QAbstractSocket::SocketAddressNotAvailableError))
                return nullptr;
            stopListening();
            throw OAuthError::listenerFailed(message);
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        m_servers.push_back(server);
        return server;
    };

    QTcpServer *ipv4 = bind(QHostAddress(QHostAddress::LocalHost), port);
    m_port = ipv4->serverPort();
    bind(QHostAddress(QHostAddress::LocalHostIPv6), m_port);
    m_timer.start(m_timeout);
}

QCoro::Task<QString> OAuthCallbackListener::waitForCode()
{
    if (!m_finished)
        co_await qCoro(this, &OAuthCallbackListener::finished);
    if (m_error)
        throw *m_error;
    co_return QString(m_code); // a copy, or QCoro would move the member out
}

void OAuthCallbackListener::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        if (m_finished || m_buffers.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void OAuthCallbackListener::read(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end() || m_finished)
        return;
    it->append(socket->readAll());
    if (!OAuthCallbackRequest::isHeadComplete(*it)) {
        if (it->size() > kMaxHeadBytes) {
            m_buffers.erase(it);
            answerAndClose(socket, OAuthCallbackRequest::notFoundPage());
        }
        return;
    }

    const QByteArray head = *it;
    m_buffers.erase(it);
    const OAuthCallbackRequest request
        = OAuthCallbackRequest::evaluate(head, m_callbackPath, m_expectedState);
    if (request.kind == OAuthCallbackRequest::Kind::NotCallback) {
        answerAndClose(socket, request.response());
        return;
    }

    // The page has to outlive this listener, which the caller drops as soon as the sign-in ends.
    socket->disconnect(this);
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    if (request.kind == OAuthCallbackRequest::Kind::Code) {
        m_callbackSocket = socket;
        finish(request.code, std::nullopt);
    } else {
        sendFinalPage(socket, request.response());
        finish(std::nullopt, request.error);
    }
}

void OAuthCallbackListener::answerCallback(const std::optional<QString> &failure)
{
    QTcpSocket *socket = m_callbackSocket.data();
    m_callbackSocket.clear();
    // A browser that closed the tab meanwhile leaves a socket that is only waiting for deletion.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    sendFinalPage(
        socket, failure ? OAuthCallbackRequest::failurePage(*failure) : OAuthCallbackRequest::successPage());
}

void OAuthCallbackListener::finish(std::optional<QString> code, std::optional<OAuthError> error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_code = code.value_or(QString());
    m_error = std::move(error);
    stopListening();
    Q_EMIT finished();
}

void OAuthCallbackListener::stopListening()
{
    m_timer.stop();
    for (QTcpServer *server : m_servers)
        server->close();
    // Connections still open (pre-connects, half-sent requests) are of no further use.
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
