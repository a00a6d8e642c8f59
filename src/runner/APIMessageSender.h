#pragma once

#include "clients/APIMessageConnector.h"
#include "runner/MessageSender.h"

// Makes a fresh APIMessageConnector for every call (it reads the connector's credentials) and
// sends through the operation of the connector's API type.
class APIMessageSender final : public MessageSender
{
public:
    explicit APIMessageSender(APIMessageConnector::Dependencies dependencies);

    QCoro::Task<APIMessageResult> send(Connector connector, QString prompt,
        std::optional<QString> systemPrompt, QString model, MessageConnectorOptions options) override;

private:
    APIMessageConnector::Dependencies m_dependencies;
};
