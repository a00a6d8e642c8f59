#include "clients/HttpExchange.h"

#include "clients/APIError.h"
#include "common/ErrorJson.h"
#include "common/Text.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Connection and proxy failures, and protocol failures; the other codes stand for an
    // HTTP status, which the caller checks itself.
    const int code = static_cast<int>(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::UnknownNetworkError;
}

// Aborts `reply` once no data has moved for `limit`. Qt's own transfer time-out runs on a
// coarse timer, which may fire up to 5 % early; the time-out is a promise, so this one is precise.
void watchTransfer(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    if (limit.count() <= 0)
        return;
    auto *timer = new QTimer(reply);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->setInterval(limit);
    const auto restart = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    QObject::connect(reply, &QNetworkReply::redirected, timer, restart);
    QObject::connect(reply, &QIODevice::readyRead, timer, restart);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    timer->start();
}

} // namespace

QNetworkRequest HttpExchange::networkRequest(const HttpRequest &request)
{
    QNetworkRequest prepared(request.url);
    for (const auto &[name, value] : request.headers) {
        // Qt writes a value as it is given, so a line end in it (say, in a pasted key) would end
        // the header and start another one. Only the name is quoted: the value may be a secret.
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            throw APIError::invalidURL(
                QStringLiteral("Invalid header value for ") + QString::fromLatin1(name));
        prepared.setRawHeader(name, value);
    }
    prepared.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return prepared;
}

QNetworkReply *HttpExchange::send(QNetworkAccessManager *network, const HttpRequest &request)
{
    const QNetworkRequest prepared = networkRequest(request);
    QNetworkReply *reply = request.method == "GET"
        ? network->get(prepared)
        : network->sendCustomRequest(prepared, request.method, request.body);
    watchTransfer(reply, request.timeout);
    return reply;
}

void HttpExchange::throwIfTransportFailed(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        throw APIError::timeout();
    if (error == QNetworkReply::ProtocolFailure && !hasStatus)
        throw APIError::invalidResponse(QStringLiteral("Not an HTTP response"));
    if (isTransportFailure(error))
        throw APIError::connectionFailed(reply.errorString());
}

void HttpExchange::throwReplyDropped()
{
    throw APIError::connectionFailed(QStringLiteral("The request was dropped before its reply arrived"));
}

HttpExchange::ReplyHolder::~ReplyHolder()
{
    if (m_reply)
        m_reply->deleteLater();
}

void HttpExchange::ReplyWait::await_suspend(std::coroutine_handle<> handle)
{
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    // Each wait resumes once; the other signals of this wait must not fire it again.
    auto once = [connections] {
        const auto current = std::exchange(*connections, {});
        for (const auto &connection : current)
            QObject::disconnect(connection);
        return !current.isEmpty();
    };
    auto resume = [once, handle] {
        if (once())
            handle.resume();
    };
    connections->append(QObject::connect(reply, &QNetworkReply::finished, reply, resume));
    if (everyStep) {
        connections->append(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, resume));
        connections->append(QObject::connect(reply, &QIODevice::readyRead, reply, resume));
    }
    connections->append(QObject::connect(reply, &QObject::destroyed, [once, handle] {
        if (once())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }));
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

namespace HttpExchange {

QCoro::Task<HttpResponse> perform(QNetworkAccessManager *network, HttpRequest request)
{
    const ReplyHolder holder(send(network, request));
    co_await ReplyWait {holder.get()};
    QNetworkReply *reply = holder.get();
    if (!reply)
        throwReplyDropped();

    throwIfTransportFailed(*reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpResponse response;
    if (status.isValid())
        response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}

void validate(const HttpResponse &response, const StatusRules &rules, const std::optional<QString> &secret)
{
    if (!response.status)
        throw APIError::invalidResponse(QStringLiteral("Not an HTTP response"));
    const int status = *response.status;
    if (status >= 200 && status <= 299)
        return;
    if (status == 429) {
        throw APIError::rateLimited(
            rules.readsRetryAfter ? retryAfterSeconds(response.header("Retry-After")) : std::nullopt);
    }
    if (status == 401 || (status == 403 && rules.forbiddenIsUnauthorized))
        throw APIError::unauthorized(rules.unauthorizedLabel);
    // A JSON error body is shown by its message ("HTTP 413: request entity too large"), not
    // as raw JSON; any other body is quoted as it is.
    if (const auto report = ErrorJson::fromBody(response.body))
        throw APIError::httpError(status, quotedBody(report->message.toUtf8(), secret));
    throw APIError::httpError(status, quotedBody(response.body, secret));
}

QUrl appendingPathComponent(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

std::optional<QUrl> parseURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

QString quotedBody(const QByteArray &body, const std::optional<QString> &secret, qsizetype maxCharacters,
    const QString &nonUtf8Text)
{
    std::optional<QString> decoded = Text::strictUtf8(body);
    if (!decoded)
        return nonUtf8Text;
    QString text = std::move(*decoded);
    // Replaced before the cut, so a secret that straddles the cut cannot leave a piece behind.
    if (secret && !secret->isEmpty())
        text.replace(*secret, QStringLiteral("[redacted]"));
    return Text::graphemePrefix(text, maxCharacters);
}

std::optional<double> retryAfterSeconds(const std::optional<QByteArray> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    // HTTP's delta-seconds: decimal digits and nothing else. A general number reader would also
    // take signs, fractions, exponents and hexadecimal forms ("0x0p+-5"), none of which a server
    // means as a wait.
    constexpr quint64 kLimit = quint64(1) << 63;
    quint64 seconds = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = quint64(c - '0');
        if (seconds > (kLimit - 1 - digit) / 10)
            return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    // Below 2^63 the whole number is shown as it is, so only values whose double still is
    // below it are kept.
    const auto result = double(seconds);
    if (result >= double(kLimit))
        return std::nullopt;
    return result;
}

} // namespace HttpExchange
