#include "clients/AbortableNetwork.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

// The answer to a request made after the abort: it never reaches the network (not even a
// connection that would then idle in the pool) and ends as an aborted request, from the event
// loop, once its caller has had the chance to connect to it.
class AbortedReply final : public QNetworkReply
{
public:
    AbortedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            setError(OperationCanceledError, QStringLiteral("Operation canceled"));
            setFinished(true);
            Q_EMIT errorOccurred(OperationCanceledError);
            Q_EMIT finished();
        });
    }

    void abort() override { }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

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
    if (m_aborted)
        return new AbortedReply(operation, request, this);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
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
