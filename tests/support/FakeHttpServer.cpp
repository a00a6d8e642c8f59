/*
 * Minimal HTTP/1.1 server on localhost for tests. Each socket's bytes are buffered until a full
 * head and Content-Length body have arrived. The request is then parsed into a RecordedRequest,
 * and the next queued FakeHttpReply, or the default, is written back. A reply can be whole,
 * chunked with delays, cut off mid-body, raw bytes, or never sent, and it can wait before its
 * head. Delayed writes hold the socket through a QPointer, so a socket deleted in the meantime is
 * skipped.
 */
#include "FakeHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Any status not listed gets the reason phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Names match case-insensitively and the first match wins. A missing header gives an empty
    // array; hasHeader tells it apart from an empty value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeHttpReply FakeHttpReply::json(int status, const QByteArray &body)
{
    return text(status, body, "application/json");
}

FakeHttpReply FakeHttpReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeHttpReply reply;
    reply.status = status;
    reply.body = body;
    // Appended, not set, so withHeader can add a second Content-Type rather than replace this one.
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeHttpReply FakeHttpReply::streamed(
    const QList<QByteArray> &chunks, int chunkDelayMs, const QByteArray &contentType)
{
    FakeHttpReply reply;
    // No body is set; the chunks are sent with chunked transfer encoding instead.
    reply.mode = Mode::Streamed;
    reply.chunks = chunks;
    reply.chunkDelayMs = chunkDelayMs;
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeHttpReply FakeHttpReply::cutOff(int status, const QByteArray &body, qsizetype sentBytes)
{
    // Built on json, so the head announces the full body length. A 100-byte body with sentBytes 40
    // claims 100 bytes and sends 40 before the abort.
    FakeHttpReply reply = json(status, body);
    reply.mode = Mode::CutOff;
    reply.cutOffAfter = sentBytes;
    return reply;
}

FakeHttpReply FakeHttpReply::malformed(const QByteArray &bytes)
{
    FakeHttpReply reply;
    // The bytes go out as they are, with no status line or headers.
    reply.mode = Mode::Malformed;
    reply.body = bytes;
    return reply;
}

FakeHttpReply FakeHttpReply::silent()
{
    FakeHttpReply reply;
    // Nothing is written and the server never closes the connection.
    reply.mode = Mode::Silent;
    return reply;
}

// Returns *this so calls chain off a factory, e.g. json(200, body).withHeader(name,
// value).delayed(50).
FakeHttpReply &FakeHttpReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeHttpReply &FakeHttpReply::delayed(int delayMs)
{
    // Delays the whole reply, head included.
    headDelayMs = delayMs;
    return *this;
}

FakeHttpReply &FakeHttpReply::brokenOff()
{
    // Only streamed replies use this: after the last chunk the socket is aborted instead of
    // sending the terminating zero chunk.
    breakOff = true;
    return *this;
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
}

FakeHttpServer::~FakeHttpServer()
{
    m_server.close();
}

bool FakeHttpServer::listen(quint16 port)
{
    // Port 0 asks the system for a free port.
    return m_server.listen(QHostAddress::LocalHost, port);
}

QUrl FakeHttpServer::url(const QString &path) const
{
    return QUrl(urlText(path));
}

QString FakeHttpServer::urlText(const QString &path) const
{
    // The numeric loopback address matches the LocalHost binding in listen().
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + path;
}

void FakeHttpServer::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parented to the server, so a socket the client never closes is deleted with it.
        socket->setParent(this);
        ++m_openConnections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Drops the socket's buffer and count, and deletes it later because it is still inside its
        // own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_openConnections;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    // Bytes accumulate per socket across readyRead calls until a whole request is there.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // No blank line yet, so the head is incomplete; wait for more bytes.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    RecordedRequest request;
    // Splitting on \n and trimming each line also handles \r\n line ends.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // "GET /a?b=1 HTTP/1.1" gives method GET, path /a, hasQuery true and query b=1.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    // hasQuery tells "/x?", which has an empty query, apart from "/x".
    request.hasQuery = question >= 0;
    if (request.hasQuery)
        request.query = QString::fromUtf8(target.mid(question + 1));
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with one at its start, is not a header and is skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // The body is not complete; parsing restarts from the head on the next readyRead.
    if (buffer.size() - bodyStart < contentLength)
        return;
    request.body = buffer.mid(bodyStart, contentLength);
    // Bytes after this request stay in the buffer but are parsed only on the next readyRead.
    buffer.remove(0, bodyStart + contentLength);

    m_requests.append(request);
    FakeHttpReply reply = m_default;
    // Queued replies answer requests in arrival order; once the queue is empty, every request gets
    // m_default.
    if (!m_replies.empty()) {
        reply = m_replies.front();
        m_replies.pop_front();
    }
    // Emitted after the request joins m_requests and before any reply is written.
    Q_EMIT requestRecorded();
    answer(socket, reply);
}

void FakeHttpServer::answer(QTcpSocket *socket, const FakeHttpReply &reply)
{
    // The QPointer becomes null if the socket is deleted before a delayed write, which then does
    // nothing.
    QPointer<QTcpSocket> guarded(socket);
    // The request stays recorded but is never answered.
    if (reply.mode == FakeHttpReply::Mode::Silent)
        return;
    if (reply.headDelayMs > 0) {
        QTimer::singleShot(
            reply.headDelayMs, this, [this, guarded, reply] { writeHeadAndBody(guarded, reply); });
        return;
    }
    writeHeadAndBody(guarded, reply);
}

void FakeHttpServer::writeHeadAndBody(QPointer<QTcpSocket> socket, FakeHttpReply reply)
{
    if (!socket)
        return;
    // The raw bytes replace the whole response, then the connection closes.
    if (reply.mode == FakeHttpReply::Mode::Malformed) {
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A cut-off reply still announces the full Content-Length while sending less.
    head += "Connection: close\r\n";
    if (reply.mode == FakeHttpReply::Mode::Streamed)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);

    switch (reply.mode) {
    case FakeHttpReply::Mode::Whole:
        socket->write(reply.body);
        socket->disconnectFromHost();
        break;
    case FakeHttpReply::Mode::CutOff:
        // flush pushes the partial body out before abort drops the connection without a graceful
        // close.
        socket->write(reply.body.left(reply.cutOffAfter));
        socket->flush();
        socket->abort();
        break;
    case FakeHttpReply::Mode::Streamed:
        writeChunk(socket, reply, 0);
        break;
    case FakeHttpReply::Mode::Malformed:
    case FakeHttpReply::Mode::Silent:
        break;
    }
}

// Sends the chunk at index, then moves on to the next, until the list ends.
void FakeHttpServer::writeChunk(QPointer<QTcpSocket> socket, FakeHttpReply reply, qsizetype index)
{
    if (!socket)
        return;
    // After the last chunk, a broken-off reply aborts without the zero-size end chunk; otherwise
    // the end chunk is sent and the connection closes.
    if (index >= reply.chunks.size()) {
        if (reply.breakOff) {
            socket->flush();
            socket->abort();
            return;
        }
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    auto send = [this, socket, reply, index] {
        if (!socket)
            return;
        const QByteArray &chunk = reply.chunks.at(index);
        // The size is written in hex, so a 26-byte chunk is announced as "1a". An empty chunk
        // writes nothing, because a zero size would end the body early, but it still costs one
        // delay.
        if (!chunk.isEmpty())
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        socket->flush();
        writeChunk(socket, reply, index + 1);
    };
    // Each chunk waits chunkDelayMs, the first included. With no delay, all chunks are written
    // within this one call.
    if (reply.chunkDelayMs > 0)
        QTimer::singleShot(reply.chunkDelayMs, this, send);
    else
        send();
}
