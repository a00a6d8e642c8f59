/*
 * Builds the connector record for a local server that answered detection: typed as an
 * OpenAI-compatible API at the server's base URL, with the detection time stored as ISO text.
 */
#include "ui/connectors/DetectionRows.h"

#include "common/TimeFormat.h"

namespace DetectionRows {

Connector localServerConnector(const CLIDetector::LocalAPIServer &server, const QDateTime &now)
{
    Connector connector;
    connector.command = server.id;
    connector.detectedAt = TimeFormat::toIso(now);
    connector.connectorType = ConnectorType::api;
    connector.apiConnectorType = APIConnectorType::openaiCompatible;
    connector.apiBaseURL = server.baseURL;
    return connector;
}

} // namespace DetectionRows
