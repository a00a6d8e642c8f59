#include "runner/APIMessageSender.h"

APIMessageSender::APIMessageSender(APIMessageConnector::Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
}

QCoro::Task<APIMessageResult> APIMessageSender::send(Connector connector, QString prompt,
    std::optional<QString> systemPrompt, QString model, MessageConnectorOptions options)
{
    std::unique_ptr<APIMessageConnector> api
        = co_await APIMessageConnector::create(connector, m_dependencies);
    APIMessageResult result = co_await api->send(prompt, systemPrompt, {}, model, options);
    co_return result;
}
