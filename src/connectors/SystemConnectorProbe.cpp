#include "connectors/SystemConnectorProbe.h"

SystemConnectorProbe::SystemConnectorProbe(
    QNetworkAccessManager &network, CLIDetector::Context context, int ollamaPort, int lmStudioPort)
    : m_network(&network)
    , m_context(std::move(context))
    , m_ollamaPort(ollamaPort)
    , m_lmStudioPort(lmStudioPort)
{
}

// Both forward at once: the returned tasks hold copies of what they need, so the probe may go
// before they end.
QCoro::Task<std::optional<Connector>> SystemConnectorProbe::detect(ConnectorTemplate tool)
{
    return CLIDetector::detectAsync(std::move(tool), m_context);
}

QCoro::Task<std::optional<qint64>> SystemConnectorProbe::probeLocalServer(CLIDetector::LocalAPIServer server)
{
    return CLIDetector::probeLocalServer(m_network, std::move(server));
}

QList<CLIDetector::LocalAPIServer> SystemConnectorProbe::localServers() const
{
    return CLIDetector::localServers(m_ollamaPort, m_lmStudioPort);
}
