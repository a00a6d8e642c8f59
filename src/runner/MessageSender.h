#pragma once

#include "clients/APIMessageResult.h"
#include "clients/MessageConnectorOptions.h"
#include "model/Connector.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Sends one prompt to the HTTP model API a connector names, with no earlier messages.
// APIMessageSender is the production sender; tests script the replies.
class MessageSender
{
public:
    virtual ~MessageSender() = default;
    // Throws the API connector's errors unchanged.
    virtual QCoro::Task<APIMessageResult> send(Connector connector, QString prompt,
        std::optional<QString> systemPrompt, QString model, MessageConnectorOptions options)
        = 0;
};
