#pragma once

#include "platform/MemorySecretStore.h"
#include "runner/APIMessageSender.h"
#include "support/FakeHttpServer.h"

#include <QNetworkAccessManager>

#include <memory>

// A real OpenAI-compatible server on 127.0.0.1, keyless as local servers are, and the
// production sender that reaches it.
struct LocalModelServer
{
    FakeHttpServer server;
    QNetworkAccessManager network;
    MemorySecretStore secrets;
    std::unique_ptr<APIMessageSender> sender;

    LocalModelServer()
    {
        server.listen();
        APIMessageConnector::Dependencies dependencies;
        dependencies.secrets = &secrets;
        dependencies.network = &network;
        sender = std::make_unique<APIMessageSender>(dependencies);
    }

    // The connector record that names the server.
    Connector connector(const QString &command) const
    {
        Connector local;
        local.command = command;
        local.connectorType = ConnectorType::api;
        local.apiConnectorType = APIConnectorType::openaiCompatible;
        local.apiBaseURL = server.urlText(QStringLiteral("/v1"));
        local.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        return local;
    }
};
