/*
 * Sends one API request per call through a connector created from the stored dependencies.
 */
#include "runner/APIMessageSender.h"

APIMessageSender::APIMessageSender(APIMessageConnector::Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
}

QCoro::Task<APIMessageResult> APIMessageSender::send(Connector connector, QString prompt,
    std::optional<QString> systemPrompt, QString model, MessageConnectorOptions options)
{
    APIMessageConnector::Dependencies dependencies = m_dependencies;
    // A network manager in the options replaces the stored one for this call only, so the caller
    // can abort this request alone.
    if (options.network)
        dependencies.network = options.network;
    std::unique_ptr<APIMessageConnector> api = co_await APIMessageConnector::create(connector, dependencies);
    APIMessageResult result = co_await api->send(prompt, systemPrompt, {}, model, options);
    co_return result;
}
