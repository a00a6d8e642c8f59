/*
 * Classifies one request head from the sign-in browser and builds the raw HTTP responses sent
 * back. evaluate reads only the request line and its query. It leaves kind at NotCallback on any
 * mismatch and otherwise settles on Code or Failure. response maps that kind to one of the three
 * page builders, all framed by one helper with a fixed set of headers.
 */
#include "clients/OAuthCallbackRequest.h"

#include "common/Text.h"

#include <QList>
#include <QUrlQuery>

namespace {

QByteArray httpResponse(const QByteArray &statusLine, const QByteArray &contentType, const QByteArray &body)
{
    // Content-Length is the byte count of the already encoded body; Connection: close tells the
    // browser the socket ends after this answer, and no-store keeps the pages out of caches.
    return statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// The first item of that name with a non-empty value; an item without "=" has none.
std::optional<QString> firstValue(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &[key, value] : items) {
        if (key == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

} // namespace

bool OAuthCallbackRequest::isHeadComplete(const QByteArray &buffer)
{
    // A bare LF pair is accepted too, for clients that end lines without CR.
    return buffer.contains("\r\n\r\n") || buffer.contains("\n\n");
}

OAuthCallbackRequest OAuthCallbackRequest::evaluate(
    const QByteArray &head, const QString &callbackPath, const QString &expectedState)
{
    OAuthCallbackRequest result;

    // Only the first line matters; a head with no newline is taken whole as its request line.
    qsizetype lineEnd = head.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = head.size();
    QByteArray requestLine = head.left(lineEnd);
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);

    // Invalid UTF-8 leaves the result NotCallback, which is answered with 404.
    const std::optional<QString> line = Text::strictUtf8(requestLine);
    if (!line)
        return result;

    // Example: "GET /cb?code=x&state=s HTTP/1.1" splits into three parts. The path before '?' must
    // equal callbackPath exactly, and a path with no query at all is no callback either.
    const QStringList parts = line->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0] != QLatin1String("GET"))
        return result;
    const QString &target = parts[1];
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question < 0 || QStringView(target).left(question) != callbackPath)
        return result;

    const QUrlQuery query(target.mid(question + 1));
    const auto items = query.queryItems(QUrl::FullyDecoded);

    // From here the request is a callback, so every path below ends the sign-in; Failure stays the
    // kind until a code with a matching state is found.
    result.kind = Kind::Failure;
    if (const auto code = firstValue(items, QStringLiteral("code"))) {
        const auto state = firstValue(items, QStringLiteral("state"));
        // A code whose state is missing, empty or different is refused as a state mismatch rather
        // than passed on.
        if (!state || *state != expectedState) {
            result.error = OAuthError::stateMismatch();
            return result;
        }
        result.kind = Kind::Code;
        result.code = *code;
        return result;
    }
    // Without a usable code, the vendor's error_description is shown if given; an empty
    // description counts as none.
    const auto description = firstValue(items, QStringLiteral("error_description"));
    result.error
        = OAuthError::authorizationFailed(description.value_or(QStringLiteral("No authorization code")));
    return result;
}

QByteArray OAuthCallbackRequest::response() const
{
    switch (kind) {
    case Kind::Code:
        return successPage();
    case Kind::Failure:
        // A Failure from evaluate always carries an error, but a default text is still given for a
        // result built by hand.
        return failurePage(error.value_or(OAuthError::invalidCallback()).description());
    case Kind::NotCallback:
        break;
    }
    return notFoundPage();
}

QByteArray OAuthCallbackRequest::successPage()
{
    // Opening the app's link scheme brings the window back to the front.
    const QByteArray body = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>認証成功</title></head>\n"
        "<body><h1>認証成功</h1>\n"
        "<p><a href=\"colloquin://oauth-complete\">Colloquinに戻る</a></p>\n"
        "<script>window.location.href = \"colloquin://oauth-complete\";\n"
        "setTimeout(function () { window.close(); }, 500);</script>\n"
        "</body></html>\n")
                                .toUtf8();
    return httpResponse("HTTP/1.1 200 OK", "text/html; charset=utf-8", body);
}

QByteArray OAuthCallbackRequest::failurePage(const QString &description)
{
    // No script and no link back: nothing here may look like the sign-in went through.
    const QByteArray body
        = (QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>認証失敗</title></head>\n"
               "<body><h1>認証失敗</h1>\n<p>")
            + description.toHtmlEscaped()
            + QStringLiteral("</p>\n"
                             "</body></html>\n"))
              .toUtf8();
    return httpResponse("HTTP/1.1 400 Bad Request", "text/html; charset=utf-8", body);
}

QByteArray OAuthCallbackRequest::notFoundPage()
{
    return httpResponse("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found");
}
