#include "clients/AbortableNetwork.h"

#include <QNetworkReply>

AbortableNetwork::AbortableNetwork(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

// The replies are children and go with the manager, closing their connections; no reply is
// aborted here, since that would resume its awaiting work inside this destructor.
AbortableNetwork::~AbortableNetwork() = default;

void AbortableNetwork::abortAll()
{
    if (m_aborted)
        return;
    m_aborted = true;
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies)) {
        if (reply)
            abortLater(reply);
    }
    m_replies.clear();
}

QNetworkReply *AbortableNetwork::createRequest(
    Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    if (m_aborted) {
        abortLater(reply);
        return reply;
    }
    m_replies.removeIf([](const QPointer<QNetworkReply> &known) { return !known || known->isFinished(); });
    m_replies.append(reply);
    return reply;
}

void AbortableNetwork::abortLater(QNetworkReply *reply)
{
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (!reply->isFinished())
                reply->abort();
        },
        Qt::QueuedConnection);
}
