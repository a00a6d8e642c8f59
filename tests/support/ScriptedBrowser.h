#pragma once

#include "platform/UrlOpener.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// Stands in for the user's browser in sign-in tests. When the app opens the vendor's sign-in
// page, it plays the scripted part: stray requests first, then the redirect back to the app's
// callback listener with the scripted query, or nothing at all. Every request goes to the
// loopback address of the redirect URI's port and every answer is kept for inspection.
class ScriptedBrowser final : public UrlOpener
{
public:
    enum class Answer {
        Approve, // code and the state from the sign-in URL
        WrongState, // code and another state
        Deny, // "error=access_denied" and a description
        Nothing, // the user never finishes
    };

    Answer answer = Answer::Approve;
    QString code = QStringLiteral("test-code");
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    // Raw requests sent before the callback, each on its own connection.
    QList<QByteArray> strayRequests;
    // Whether the desktop reports the link as opened.
    bool opens = true;

    bool openUrl(const QUrl &url) override;

    QList<QUrl> opened;
    QList<QByteArray> responses; // one per request, in order; empty when nothing came back

    // No scripted part is still running (its last answer may arrive after the sign-in ends).
    bool idle() const { return m_playing == 0; }

    // The value of a query item of the last sign-in URL.
    QString lastQueryItem(const QString &name) const;

    // One raw request on a new connection; everything the peer sends until it closes.
    static QCoro::Task<QByteArray> exchange(QHostAddress address, quint16 port, QByteArray request);

private:
    QCoro::Task<> play(QUrl url);
    QCoro::Task<> playScript(QUrl url);

    int m_playing = 0;
};
