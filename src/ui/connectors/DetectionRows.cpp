#include "ui/connectors/DetectionRows.h"

#include "common/Error.h"
#include "common/TimeFormat.h"
#include "connectors/ConnectorProbe.h"
#include "storage/ConnectorRepository.h"

#include <algorithm>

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

bool appendStoredAPIConnectors(const ConnectorRepository &connectors, QList<Connector> &detected,
    QList<ConnectorDetectionResult> &rows, const QLoggingCategory &category)
{
    QList<Connector> stored;
    try {
        stored = connectors.fetchAll();
    } catch (const std::exception &error) {
        qCDebug(category).noquote()
            << QStringLiteral("Reading the saved connectors failed, none added: %1").arg(Error::describe(error));
        return false;
    }
    bool added = false;
    for (const Connector &connector : std::as_const(stored)) {
        if (connector.connectorType != ConnectorType::api)
            continue;
        const bool offered = std::any_of(detected.cbegin(), detected.cend(),
            [&](const Connector &kept) { return kept.command == connector.command; });
        if (offered)
            continue;
        detected.append(connector);
        rows.append({connector.command, CLIDetector::displayName(connector.command), DetectionStatus::found(connector)});
        added = true;
    }
    return added;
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

QCoro::Task<std::optional<Connector>> detect(
    std::shared_ptr<ConnectorProbe> probe, ConnectorTemplate tool, const QLoggingCategory &category)
{
    try {
        QCoro::Task<std::optional<Connector>> call = probe->detect(tool);
        std::optional<Connector> found = co_await std::move(call);
        co_return found;
    } catch (const std::exception &error) {
        qCDebug(category).noquote() << QStringLiteral("Detecting %1 failed, counted as not found: %2")
                                           .arg(tool.command, Error::describe(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> probeServer(
    std::shared_ptr<ConnectorProbe> probe, CLIDetector::LocalAPIServer server, const QLoggingCategory &category)
{
    try {
        QCoro::Task<std::optional<qint64>> call = probe->probeLocalServer(server);
        std::optional<qint64> models = co_await std::move(call);
        co_return models;
    } catch (const std::exception &error) {
        qCDebug(category).noquote() << QStringLiteral("Probing %1 failed, counted as not found: %2")
                                           .arg(server.id, Error::describe(error));
    }
    co_return std::nullopt;
}

} // namespace DetectionRows
