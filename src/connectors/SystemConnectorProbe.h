#pragma once

#include "connectors/ConnectorProbe.h"

class QNetworkAccessManager;

// The machine itself: tools through CLIDetector's lookups on the thread pool, servers through
// `network` (long-lived; it must outlive every probe started with it).
class SystemConnectorProbe final : public ConnectorProbe
{
public:
    explicit SystemConnectorProbe(QNetworkAccessManager &network,
        CLIDetector::Context context = CLIDetector::Context::system(), int ollamaPort = 11434,
        int lmStudioPort = 1234);

    QCoro::Task<std::optional<Connector>> detect(ConnectorTemplate tool) override;
    QCoro::Task<std::optional<qint64>> probeLocalServer(CLIDetector::LocalAPIServer server) override;
    QList<CLIDetector::LocalAPIServer> localServers() const override;

private:
    QNetworkAccessManager *m_network;
    CLIDetector::Context m_context;
    int m_ollamaPort;
    int m_lmStudioPort;
};
