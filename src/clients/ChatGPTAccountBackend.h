#pragma once

#include "clients/OpenAIAPIClient.h"
#include "clients/OpenAIChatTypes.h"
#include "clients/OpenAIResponsesInputMessage.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What the API connector needs from a ChatGPT-account sign-in: a valid access token for a key
// reference, and the streamed responses exchange on a client that carries that token and the
// account id. Implemented by the account sign-in; connectors built without one fail on the
// account path.
class ChatGPTAccountBackend
{
public:
    virtual ~ChatGPTAccountBackend() = default;

    // The access token stored under `keyRef`, refreshed when close to expiry; nothing when no
    // token set is stored there. Throws the sign-in's errors.
    virtual QCoro::Task<std::optional<QString>> validAccessToken(QString keyRef) = 0;

    // The streamed reply of the account's responses endpoint, joined into one text.
    virtual QCoro::Task<OpenAIChatResponse> streamCodexResponse(OpenAIAPIClient client, QString model,
        QList<OpenAIResponsesInputMessage> input, std::optional<QString> instructions,
        std::optional<double> temperature, bool webSearch)
        = 0;
};
