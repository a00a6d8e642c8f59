#pragma once

#include "clients/OAuthError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the sign-in listener makes of one HTTP request, and the bytes it answers with.
//
// Only "GET <callback path>?<query>" is the browser coming back from the vendor; anything else
// (a favicon, a pre-connect, another local program) is answered with 404 and ignored. A
// callback ends the sign-in: with the code when it carries one and the state matches, with a
// failure otherwise. Its page says which, and only success sends the browser back to the app;
// the success page is sent only once the sign-in has gone through.
class OAuthCallbackRequest
{
public:
    enum class Kind { NotCallback, Code, Failure };

    Kind kind = Kind::NotCallback;
    QString code;
    std::optional<OAuthError> error;

    // The request head ends with an empty line; `buffer` holds it when this is true.
    static bool isHeadComplete(const QByteArray &buffer);
    static OAuthCallbackRequest evaluate(
        const QByteArray &head, const QString &callbackPath, const QString &expectedState);

    // The full HTTP response for this outcome; for a code, the success page.
    QByteArray response() const;

    static QByteArray successPage();
    // Says that the sign-in failed and why (`description`, shown as plain text).
    static QByteArray failurePage(const QString &description);
    static QByteArray notFoundPage();
};
