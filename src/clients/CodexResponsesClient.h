#pragma once

#include "clients/HttpExchange.h"
#include "clients/OpenAIAPIClient.h"
#include "clients/OpenAIChatTypes.h"
#include "clients/OpenAIResponsesRequest.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>

// The streamed responses exchange of a signed-in ChatGPT account: one POST to the account
// backend, answered with server-sent events whose text deltas are joined into one reply.
// The access token and account id come from the OpenAI client it is handed for each call.
class CodexResponsesClient
{
public:
    CodexResponsesClient(QUrl responsesUrl, std::chrono::milliseconds timeout);

    // The request with its headers in the backend's expected order. Logs an error (once per
    // request) when the client carries no account id; the request goes out without it.
    // Throws JsonCodingError when the body cannot be encoded.
    HttpRequest makeRequest(const OpenAIAPIClient &client, const OpenAIResponsesRequest &body) const;

    QCoro::Task<OpenAIChatResponse> streamCodexResponse(
        OpenAIAPIClient client, OpenAIResponsesRequest body) const;

    // Performs the request as a stream. A status outside 200 to 299 fails with the client's
    // status error after reading at most 4097 bytes of the body. Otherwise the text deltas are
    // joined until "[DONE]" or "response.completed"; an "error" or "response.failed" event
    // fails with `streamingError` and the event's message, and a stream that ends before either
    // end marker fails too (with `timeout` when it stalled).
    static QCoro::Task<OpenAIChatResponse> streamTextDeltas(OpenAIAPIClient client, HttpRequest request);

private:
    QUrl m_responsesUrl;
    std::chrono::milliseconds m_timeout;
};
