#pragma once

#include "clients/SSEEvent.h"
#include "clients/SSEParser.h"

#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <optional>

// Reads the events of an event-stream body as its bytes arrive. Bytes are parsed as soon as the
// reply has them, whether or not anyone is waiting, so the reader never waits for its consumer.
// The reply stays owned by the caller and must outlive the reading.
class SSEStreamReader : public QObject
{
    Q_OBJECT

public:
    explicit SSEStreamReader(QNetworkReply *reply, QObject *parent = nullptr);

    // The next event in order of arrival; nothing once the body has ended. One consumer at a
    // time; a consumer still waiting when the reader is destroyed is never resumed.
    QCoro::Task<std::optional<SSEEvent>> next();

    bool atEnd() const { return m_ended && m_pending.empty(); }
    // True when the body ended through a network failure (dropped connection, time-out,
    // cancellation) instead of its regular end. A block left open by such a failure is not
    // delivered, since its data may be incomplete.
    bool failed() const { return m_failure.has_value(); }
    std::optional<QNetworkReply::NetworkError> failure() const { return m_failure; }
    QString failureText() const { return m_failureText; }

private:
    struct Wait;

    void readAvailable();
    void finishReading();
    // Resumes the waiting consumer from the event loop, never from inside the reply's signal.
    void wake();

    QPointer<QNetworkReply> m_reply;
    SSEParser m_parser;
    std::deque<SSEEvent> m_pending;
    bool m_ended = false;
    std::optional<QNetworkReply::NetworkError> m_failure;
    QString m_failureText;
    std::coroutine_handle<> m_waiter;
};
