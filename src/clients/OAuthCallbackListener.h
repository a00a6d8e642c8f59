#pragma once

#include "clients/OAuthError.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The local HTTP endpoint the browser is redirected to at the end of a sign-in. It listens on
// the loopback addresses only, answers stray requests with 404 and keeps waiting, and ends on
// the first real callback or when the time-out passes, whichever comes first.
//
// A callback that carries a code is not answered at once: its connection is held until the
// caller knows whether the sign-in went through (answerCallback), so the browser never shows
// success for a sign-in that then failed.
class OAuthCallbackListener : public QObject
{
    Q_OBJECT

public:
    OAuthCallbackListener(QString callbackPath, QString expectedState, std::chrono::milliseconds timeout,
        QObject *parent = nullptr);
    ~OAuthCallbackListener() override;

    // Binds 127.0.0.1 and ::1 on `port` (0: one free port for both) and starts the time-out.
    // Throws OAuthError::listenerFailed when an address cannot be bound; a system without IPv6
    // is served on 127.0.0.1 alone.
    void listen(quint16 port);
    quint16 port() const { return m_port; }

    // The authorisation code of the callback; throws the OAuthError that ended the wait (the
    // browser has then had its failure page).
    QCoro::Task<QString> waitForCode();

    // Sends the page that ends the browser's part after a code came in: success when `failure`
    // is empty, otherwise the failure page with that description. Nothing when the browser has
    // gone meanwhile. A listener destroyed first drops the connection without a page.
    void answerCallback(const std::optional<QString> &failure);

    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished();

private:
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);
    void finish(std::optional<QString> code, std::optional<OAuthError> error);
    void stopListening();

    QString m_callbackPath;
    QString m_expectedState;
    std::chrono::milliseconds m_timeout;
    std::vector<QTcpServer *> m_servers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QPointer<QTcpSocket> m_callbackSocket; // a callback with a code, waiting for its page
    QTimer m_timer;
    quint16 m_port = 0;
    bool m_finished = false;
    QString m_code;
    std::optional<OAuthError> m_error;
};
