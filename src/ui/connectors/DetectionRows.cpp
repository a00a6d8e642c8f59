#include "ui/connectors/DetectionRows.h"

#include "common/Error.h"
#include "common/TimeFormat.h"
#include "storage/ConnectorRepository.h"

namespace DetectionRows {

bool setStatus(QList<ConnectorDetectionResult> &rows, const QString &id, const DetectionStatus &status)
{
    for (ConnectorDetectionResult &row : rows) {
        if (row.id != id)
            continue;
        row.status = status;
        return true;
    }
    return false;
}

bool isStored(const ConnectorRepository &connectors, const QString &command, const QLoggingCategory &category)
{
    try {
        return connectors.fetch(command).has_value();
    } catch (const std::exception &error) {
        qCDebug(category).noquote() << QStringLiteral("Connector lookup for %1 failed, counted as not stored: %2")
                                           .arg(command, Error::describe(error));
        return false;
    }
}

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
