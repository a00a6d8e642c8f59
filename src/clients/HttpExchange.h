#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// One request as a client prepares it: headers go out in the order given.
struct HttpRequest
{
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The longest pause without any data moving before the request fails as timed out.
    std::chrono::milliseconds timeout {std::chrono::seconds(60)};

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// The whole answer to a request.
struct HttpResponse
{
    // Absent when the peer's answer was not an HTTP response.
    std::optional<int> status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// Time-outs of the two kinds of exchange every model-API client makes.
struct HttpTimeouts
{
    std::chrono::milliseconds send {std::chrono::seconds(180)};
    std::chrono::milliseconds list {std::chrono::seconds(10)};
};

// How a vendor maps the statuses it treats specially.
struct StatusRules
{
    QString unauthorizedLabel; // the connector label of `unauthorized`
    bool forbiddenIsUnauthorized = false; // 403 counts as 401
    bool readsRetryAfter = true; // a 429 takes its retry time from "Retry-After"
};

namespace HttpExchange {

// Checks an answer before it is decoded: not HTTP gives `invalidResponse` ("Not an HTTP
// response"); 200 to 299 pass; 429 gives `rateLimited`; 401 (and 403 when the rules say so)
// gives `unauthorized`; any other status `httpError` with the first 500 characters of the
// body, with `secret` never quoted.
void validate(const HttpResponse &response, const StatusRules &rules, const std::optional<QString> &secret);

// Sends the request and reads the whole body into memory. Any HTTP status is returned, not
// thrown. A transfer that fails throws APIError: `timeout` when no data moved for the
// request's time-out, `invalidResponse` ("Not an HTTP response") when the peer did not speak
// HTTP, `connectionFailed` otherwise (refused, dropped, cut off, unknown host). Redirects are
// followed only within the same host, scheme and port, so credentials never travel elsewhere.
// A header value holding CR, LF or NUL throws `invalidURL` before anything is sent.
QCoro::Task<HttpResponse> perform(QNetworkAccessManager *network, HttpRequest request);

// The request as Qt sends it: headers in order, redirects kept to the same origin; the
// time-out is not part of it (see `send`). A header value holding CR, LF or NUL throws
// `invalidURL` ("Invalid header value for <name>"), so such a request is never sent.
QNetworkRequest networkRequest(const HttpRequest &request);

// Sends the request and returns its reply, which the caller owns (see ReplyHolder). For
// exchanges that read the body as it arrives. Once no data has moved for the request's
// time-out, never sooner, the reply is aborted (its error is then OperationCanceledError).
// Throws as `networkRequest` does.
QNetworkReply *send(QNetworkAccessManager *network, const HttpRequest &request);

// Throws the APIError `perform` gives for a reply whose transfer failed (see above); returns
// when the reply carries an HTTP status or finished cleanly.
void throwIfTransportFailed(const QNetworkReply &reply);

// Throws the `connectionFailed` of a reply that its access manager destroyed before the
// exchange was over.
[[noreturn]] void throwReplyDropped();

// Owns the reply of one exchange: frees it when the exchange is over, unless its access manager
// has freed it already (then `get()` is null).
class ReplyHolder
{
public:
    explicit ReplyHolder(QNetworkReply *started)
        : m_reply(started)
    {
    }
    ReplyHolder(const ReplyHolder &) = delete;
    ReplyHolder &operator=(const ReplyHolder &) = delete;
    ~ReplyHolder();

    QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

// Awaited, resumes when the reply finishes or, with `everyStep`, also at its head and at each
// arrival of bytes. It also resumes when the reply is destroyed unfinished because its access
// manager went away, where a plain wait on the reply's signals would never resume; that case
// resumes from the event loop, not from inside the manager's destructor.
struct ReplyWait
{
    QNetworkReply *reply;
    bool everyStep = false;

    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }
};

// The base URL with one path component appended below its path; a trailing "/" of the base
// is not doubled.
QUrl appendingPathComponent(const QUrl &base, const QString &component);

// A text of the user's that must parse as an absolute URL; nothing otherwise.
std::optional<QUrl> parseURL(const QString &text);

// Body text fit to quote in an error or a log line: strict UTF-8 (the empty text when it is
// not; `nonUtf8Text` in its place for logs), every occurrence of `secret` replaced, and cut to
// the first `maxCharacters` user-perceived characters.
QString quotedBody(const QByteArray &body, const std::optional<QString> &secret,
    qsizetype maxCharacters = 500, const QString &nonUtf8Text = QString());

// Seconds from a "Retry-After" value: the whole value must be plain decimal digits (HTTP's
// delta-seconds, leading zeros allowed) for a number of seconds below 2^63. A sign, a fraction,
// an exponent, a hexadecimal form, blanks around the digits, an HTTP date or anything else give
// nothing.
std::optional<double> retryAfterSeconds(const std::optional<QByteArray> &value);

} // namespace HttpExchange
