#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

class QNetworkReply;

// An access manager for one piece of work that its owner may abandon: `abortAll` aborts every
// request started through it that has not finished (the peer sees the connection closed) and
// makes every request started later fail at once. The replies end as aborted ones
// (OperationCanceledError) from the event loop, never inside `abortAll`, so whoever awaits them
// resumes after the caller of the stop has returned. Destroying the manager drops its replies.
class AbortableNetwork final : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit AbortableNetwork(QObject *parent = nullptr);
    ~AbortableNetwork() override;

    void abortAll();
    bool isAborted() const { return m_aborted; }

protected:
    QNetworkReply *createRequest(
        Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    static void abortLater(QNetworkReply *reply);

    bool m_aborted = false;
    QList<QPointer<QNetworkReply>> m_replies;
};
