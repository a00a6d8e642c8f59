#include "clients/CodexResponsesClient.h"

#include "clients/APIError.h"
#include "clients/SSEStreamReader.h"
#include "common/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

// The exchange belongs to the OpenAI client's component, so it logs under the same category.
COLLOQUIN_LOG(lcCodexResponses, "OpenAIAPIClient")

namespace {

// An error body is read up to the byte that brings it past this size, and no further.
constexpr qsizetype kErrorBodyLimit = 4096;

bool hasHead(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// A redirect shows its head before the reply either follows it (the answer is the head that
// comes next) or refuses it under the redirect policy (the reply finishes with an error).
bool atRedirect(const QNetworkReply &reply)
{
    static constexpr int kRedirects[] = {301, 302, 303, 305, 307, 308};
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !reply.isFinished()
        && std::find(std::begin(kRedirects), std::end(kRedirects), status) != std::end(kRedirects)
        && reply.hasRawHeader("Location");
}

// A reply that ended before its answer was usable, or whose transfer failed after its head.
[[noreturn]] void throwTransferFailure(const QNetworkReply &reply)
{
    HttpExchange::throwIfTransportFailed(reply);
    throw APIError::connectionFailed(reply.errorString());
}

// The text an "error" or "response.failed" event gives for what went wrong.
QString failureMessage(const QJsonObject &event, const QString &type)
{
    const QJsonValue message = event.value(QLatin1String("message"));
    if (message.isString())
        return message.toString();
    const QJsonValue nested = event.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (nested.isString())
        return nested.toString();
    const QJsonValue ofResponse = event.value(QLatin1String("response"))
                                      .toObject()
                                      .value(QLatin1String("error"))
                                      .toObject()
                                      .value(QLatin1String("message"));
    if (ofResponse.isString())
        return ofResponse.toString();
    return type;
}

} // namespace

CodexResponsesClient::CodexResponsesClient(QUrl responsesUrl, std::chrono::milliseconds timeout)
    : m_responsesUrl(std::move(responsesUrl))
    , m_timeout(timeout)
{
}

HttpRequest CodexResponsesClient::makeRequest(
    const OpenAIAPIClient &client, const OpenAIResponsesRequest &body) const
{
    HttpRequest request;
    request.url = m_responsesUrl;
    request.method = "POST";
    request.timeout = m_timeout;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("accept", "text/event-stream");
    if (client.apiKey())
        request.setHeader("Authorization", "Bearer " + client.apiKey()->toUtf8());
    request.setHeader("OpenAI-Beta", "responses=experimental");
    request.setHeader("originator", "codex_cli_rs");
    if (client.chatgptAccountId())
        request.setHeader("chatgpt-account-id", client.chatgptAccountId()->toUtf8());
    else
        qCCritical(lcCodexResponses, "No chatgpt-account-id — Codex request may be rejected");
    request.body = body.toJson();
    return request;
}

QCoro::Task<OpenAIChatResponse> CodexResponsesClient::streamCodexResponse(
    OpenAIAPIClient client, OpenAIResponsesRequest body) const
{
    HttpRequest request = makeRequest(client, body);
    co_return co_await streamTextDeltas(std::move(client), std::move(request));
}

QCoro::Task<OpenAIChatResponse> CodexResponsesClient::streamTextDeltas(
    OpenAIAPIClient client, HttpRequest request)
{
    // The bearer token must not follow a redirect to another origin; the shared request keeps
    // redirects to the same origin.
    const HttpExchange::ReplyHolder holder(HttpExchange::send(client.network(), request));
    QNetworkReply *reply = holder.get();

    while ((!hasHead(*reply) || atRedirect(*reply)) && !reply->isFinished()) {
        co_await HttpExchange::ReplyWait {reply, true};
        if (!holder.get())
            HttpExchange::throwReplyDropped();
    }
    if (!hasHead(*reply))
        throwTransferFailure(*reply);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        HttpResponse response;
        response.status = status;
        response.headers = reply->rawHeaderPairs();
        for (;;) {
            response.body += reply->read(kErrorBodyLimit + 1 - response.body.size());
            if (response.body.size() > kErrorBodyLimit || reply->isFinished())
                break;
            co_await HttpExchange::ReplyWait {reply, true};
            if (!holder.get())
                HttpExchange::throwReplyDropped();
        }
        // A failed transfer counts; an error Qt gives for the status itself does not.
        if (reply->isFinished() && reply->error() != QNetworkReply::NoError && reply->error() < 200)
            throwTransferFailure(*reply);
        // The rest of the body is dropped with the reply, which closes the connection.
        client.validateResponse(response);
    }

    auto reader = std::make_unique<SSEStreamReader>(reply);
    QString text;
    bool complete = false;
    while (!complete) {
        const std::optional<SSEEvent> event = co_await reader->next();
        if (!event)
            break;
        if (event->data == QLatin1String("[DONE]")) {
            complete = true;
            break;
        }
        const QJsonDocument document = QJsonDocument::fromJson(event->data.toUtf8());
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        const QJsonValue type = object.value(QLatin1String("type"));
        const QJsonValue delta = object.value(QLatin1String("delta"));
        // An event whose known keys hold other types does not decode and is dropped.
        if ((!type.isUndefined() && !type.isNull() && !type.isString())
            || (!delta.isUndefined() && !delta.isNull() && !delta.isString()))
            continue;
        const QString typeText = type.toString();
        if (typeText == QLatin1String("response.output_text.delta") && delta.isString())
            text += delta.toString();
        else if (typeText == QLatin1String("response.completed"))
            complete = true;
        else if (typeText == QLatin1String("error") || typeText == QLatin1String("response.failed"))
            throw APIError::streamingError(failureMessage(object, typeText));
    }

    if (!complete) {
        if (!holder.get())
            HttpExchange::throwReplyDropped();
        if (reader->failed()) {
            const QNetworkReply::NetworkError error = *reader->failure();
            if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
                throw APIError::timeout();
            throw APIError::streamingError(reader->failureText());
        }
        throw APIError::streamingError(QStringLiteral("The stream ended before the response was complete"));
    }
    // Whatever follows the end marker is never read.
    reader.reset();
    if (holder.get() && !reply->isFinished())
        reply->abort();
    co_return OpenAIChatResponse::withText(text);
}
