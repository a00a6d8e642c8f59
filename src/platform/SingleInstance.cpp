/*
 * Decides at start-up whether this process runs or passes its launch to one that is already
 * running. `claim` makes the folder private, then tries the lock file. The holder listens on a
 * local socket; any other process connects through `handOver`, sends a length-prefixed JSON
 * message and waits for a one-byte acknowledgement. On the listening side, `acceptConnection`
 * attaches `readFrom` to each connection. `readFrom` waits for a whole frame, decodes it,
 * acknowledges it and emits `messageReceived`. `m_error` records why the guard is off or a
 * hand-over failed.
 */
#include "platform/SingleInstance.h"

#include "common/Logging.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <optional>

COLLOQUIN_LOG(lcSingleInstance, "SingleInstance")

namespace {

constexpr char kAck = 'A';
constexpr int kHeaderBytes = 4;

QByteArray frame(const QByteArray &payload)
{
    // The length is written big-endian ahead of the payload; a 10-byte payload gets the header 00
    // 00 00 0A.
    QByteArray out(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

std::optional<SingleInstance::Message> decode(const QByteArray &payload)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // Anything but a JSON object is refused. Missing fields and non-string values become empty, so
    // {} decodes to a message with no arguments and an empty token.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SingleInstance::Message message;
    for (const QJsonValue &value : object.value(QStringLiteral("arguments")).toArray())
        message.arguments.append(value.toString());
    message.activationToken = object.value(QStringLiteral("activationToken")).toString();
    return message;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::defaultFolder()
{
    return PrivateFolder::runtime(AppPaths::dataFolder());
}

SingleInstance::Message SingleInstance::currentLaunch(const QStringList &arguments)
{
    Message message;
    // mid(1) drops the program name; an empty list gives no arguments.
    message.arguments = arguments.mid(1);
    message.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // The X11 variable is used only when the Wayland one is unset or empty.
    if (message.activationToken.isEmpty())
        message.activationToken = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return message;
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.socket");
}

QByteArray SingleInstance::encode(const Message &message)
{
    QJsonObject object;
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(message.arguments));
    object.insert(QStringLiteral("activationToken"), message.activationToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

SingleInstance::Outcome SingleInstance::claim(const Message &message, int timeoutMs)
{
    // mkpath creates the parent with ordinary permissions; only the last folder is made private.
    // On failure the process still runs as Primary, just without the guard.
    if (!QDir().mkpath(QFileInfo(m_folder).path()) || !PrivateFolder::ensure(m_folder, &m_error)) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot create the parent folder");
        qCWarning(lcSingleInstance).noquote()
            << QStringLiteral("Single-instance guard off, %1: %2").arg(m_folder, m_error);
        return Outcome::Primary;
    }
    // The lock decides who runs; a lock left by a process that died is taken over at once.
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // tryLock(0) does not wait. On failure the lock object is dropped so this process holds
    // nothing.
    if (m_lock->tryLock(0)) {
        // If listening fails, the process stays Primary and keeps the lock. Later launches then
        // find no socket and end with NoAnswer.
        if (!listen()) {
            qCWarning(lcSingleInstance).noquote()
                << QStringLiteral("Single-instance guard off, cannot listen: %1").arg(m_error);
        }
        return Outcome::Primary;
    }
    m_lock.reset();
    return handOver(message, timeoutMs);
}

bool SingleInstance::listen()
{
    // Holding the lock, any socket file left here belongs to no running instance.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket file to this user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

SingleInstance::Outcome SingleInstance::handOver(const Message &message, int timeoutMs)
{
    QByteArray payload = encode(message);
    if (payload.size() > kMaxMessageBytes) {
        // The window is still raised; the oversized arguments are left out.
        qCWarning(lcSingleInstance) << "Launch arguments too long to hand over; sending none";
        // Arguments are dropped and the token is cut to 1024 characters, keeping the fallback
        // message far below the limit.
        payload = encode(Message {{}, message.activationToken.left(1024)});
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running instance may have taken the lock a moment ago and not listen yet.
    while (true) {
        socket.connectToServer(socketPath());
        // The remaining time is clamped to 0 so an expired deadline does not turn into -1, which
        // Qt reads as waiting without limit.
        if (socket.waitForConnected(int(qMax<qint64>(0, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("no running instance answers on %1").arg(socketPath());
            return Outcome::NoAnswer;
        }
        // Retries every 50 ms until connected or until the deadline passes.
        QThread::msleep(50);
    }
    socket.write(frame(payload));
    // Each wait gets the remaining time, at least 1 ms, so every wait stays bounded by the
    // deadline.
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    // Waiting also stops when the running instance closes the connection without answering.
    while (socket.bytesAvailable() < 1 && !deadline.hasExpired()
        && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    // Only the acknowledgement byte counts; silence, a closed connection or any other byte gives
    // NoAnswer.
    if (socket.bytesAvailable() >= 1 && socket.read(1).at(0) == kAck)
        return Outcome::HandedOver;
    m_error = QStringLiteral("the running instance did not acknowledge within %1 ms").arg(timeoutMs);
    return Outcome::NoAnswer;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once disconnected. The capture of `socket` stays valid
        // because the readyRead connection goes with it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A client that never completes its message does not keep a connection open for ever.
        QTimer::singleShot(kDefaultTimeoutMs * 2, socket, [socket] { socket->abort(); });
        // Data may have arrived before readyRead was connected, so the socket is read once now.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    // peek leaves the header in the buffer, so a partial frame is re-examined on the next
    // readyRead.
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    // The announced length is checked before waiting for the body, so an oversized frame is
    // refused at once instead of being buffered.
    if (length > quint32(kMaxMessageBytes)) {
        qCWarning(lcSingleInstance) << "Refused a launch message of" << length << "bytes";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->skip(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    const auto message = decode(payload);
    if (!message) {
        qCWarning(lcSingleInstance) << "Refused a malformed launch message";
        socket->abort();
        return;
    }
    // The acknowledgement is written and flushed, and the connection is closed, before the signal
    // is emitted.
    socket->write(QByteArray(1, kAck));
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT messageReceived(*message);
}
