#include "clients/SSEStreamReader.h"

#include <QMetaObject>

struct SSEStreamReader::Wait
{
    SSEStreamReader *reader;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { reader->m_waiter = handle; }
    void await_resume() const noexcept { }
};

SSEStreamReader::SSEStreamReader(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , m_reply(reply)
{
    connect(reply, &QIODevice::readyRead, this, &SSEStreamReader::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &SSEStreamReader::finishReading);
    // A reply destroyed mid-body must still end the stream, or the consumer would wait for ever.
    connect(reply, &QObject::destroyed, this, [this] {
        if (m_ended)
            return;
        m_failure = QNetworkReply::OperationCanceledError;
        m_failureText = QStringLiteral("The reply was discarded before its end");
        m_ended = true;
        wake();
    });
    // Bytes that arrived before the reader was made are read now; a reply that has already
    // finished will not signal again.
    readAvailable();
    if (reply->isFinished())
        finishReading();
}

QCoro::Task<std::optional<SSEEvent>> SSEStreamReader::next()
{
    while (m_pending.empty() && !m_ended)
        co_await Wait {this};
    if (m_pending.empty())
        co_return std::nullopt;
    SSEEvent event = std::move(m_pending.front());
    m_pending.pop_front();
    co_return event;
}

void SSEStreamReader::readAvailable()
{
    if (!m_reply || m_ended)
        return;
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    QList<SSEEvent> events;
    m_parser.feed(bytes, events);
    for (SSEEvent &event : events)
        m_pending.push_back(std::move(event));
    if (!events.isEmpty())
        wake();
}

void SSEStreamReader::finishReading()
{
    if (m_ended)
        return;
    readAvailable();
    if (m_reply && m_reply->error() != QNetworkReply::NoError) {
        m_failure = m_reply->error();
        m_failureText = m_reply->errorString();
    } else {
        QList<SSEEvent> events;
        m_parser.finish(events);
        for (SSEEvent &event : events)
            m_pending.push_back(std::move(event));
    }
    m_ended = true;
    wake();
}

void SSEStreamReader::wake()
{
    if (!m_waiter)
        return;
    // Posted to this object, so it is dropped if the reader is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (const auto waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}
