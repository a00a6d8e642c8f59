#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <deque>

class QTcpSocket;

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QString path; // without the query, not decoded
    QString query; // the text after "?", not decoded; empty when there was none
    bool hasQuery = false;
    HttpHeaderList headers; // in the order received
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// One scripted answer.
struct FakeHttpReply
{
    enum class Mode {
        Whole, // head and body at once, with Content-Length
        Streamed, // chunked transfer encoding, one chunk per entry of `chunks`
        CutOff, // Content-Length of the whole body, but the connection closes after `cutOffAfter` bytes
        Malformed, // `body` is written as it is, with no HTTP head, then the connection closes
        Silent, // nothing is ever answered; the connection stays open
    };

    int status = 200;
    HttpHeaderList headers;
    QByteArray body;
    Mode mode = Mode::Whole;
    QList<QByteArray> chunks;
    int headDelayMs = 0; // pause before the head is written
    int chunkDelayMs = 0; // pause before each chunk of a streamed body
    qsizetype cutOffAfter = 0;
    bool breakOff = false; // a streamed body stops without its final chunk and the connection is dropped

    static FakeHttpReply json(int status, const QByteArray &body);
    static FakeHttpReply text(
        int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static FakeHttpReply streamed(const QList<QByteArray> &chunks, int chunkDelayMs = 0,
        const QByteArray &contentType = "text/event-stream");
    static FakeHttpReply cutOff(int status, const QByteArray &body, qsizetype sentBytes);
    static FakeHttpReply malformed(const QByteArray &bytes);
    static FakeHttpReply silent();
    FakeHttpReply &withHeader(const QByteArray &name, const QByteArray &value);
    FakeHttpReply &delayed(int headDelayMs);
    FakeHttpReply &brokenOff();
};

// A real HTTP/1.1 server on 127.0.0.1 with a free port, for tests. It records every request
// and answers them in order from the queued replies, then with the default reply (404 when
// none was set). Every answer closes its connection.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // On `port`, or on a free one when it is 0: a server that starts later at a known place.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString &path = QString()) const;
    QString urlText(const QString &path = QString()) const;

    void enqueue(const FakeHttpReply &reply) { m_replies.push_back(reply); }
    void setDefaultReply(const FakeHttpReply &reply) { m_default = reply; }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    RecordedRequest lastRequest() const
    {
        return m_requests.isEmpty() ? RecordedRequest() : m_requests.last();
    }
    void clearRequests() { m_requests.clear(); }
    // Connections accepted and not yet closed by either side.
    int openConnections() const { return m_openConnections; }
    void clearReplies() { m_replies.clear(); }

Q_SIGNALS:
    void requestRecorded();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const FakeHttpReply &reply);
    void writeHeadAndBody(QPointer<QTcpSocket> socket, FakeHttpReply reply);
    void writeChunk(QPointer<QTcpSocket> socket, FakeHttpReply reply, qsizetype index);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::deque<FakeHttpReply> m_replies;
    FakeHttpReply m_default = FakeHttpReply::text(404, "not found");
    QList<RecordedRequest> m_requests;
    int m_openConnections = 0;
};
