#pragma once

#include "connectors/CLIDetector.h"
#include "model/Connector.h"
#include "model/ConnectorDetectionResult.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>

class ConnectorProbe;
class ConnectorRepository;

#include <memory>
#include <optional>

// What the wizards that run their own connector detection (agent creation, onboarding) share
// about its rows and finds.
namespace DetectionRows {

// Sets the status of the first row with `id`; false when no row has it.
bool setStatus(QList<ConnectorDetectionResult> &rows, const QString &id, const DetectionStatus &status);

// Whether a connector record is stored under `command`. A failed read counts as not stored
// and is logged at debug level through `category`.
bool isStored(const ConnectorRepository &connectors, const QString &command, const QLoggingCategory &category);

// Appends every stored API connector that `detected` does not offer yet to `detected`, and a
// found row for it to `rows`; whether any was added. A failed read adds none and is logged at
// debug level through `category`.
bool appendStoredAPIConnectors(const ConnectorRepository &connectors, QList<Connector> &detected,
    QList<ConnectorDetectionResult> &rows, const QLoggingCategory &category);

// The connector a local server that answered stands for: OpenAI-compatible at its base URL,
// detected at `now`.
Connector localServerConnector(const CLIDetector::LocalAPIServer &server, const QDateTime &now);

// The probe's find for `tool`, or nothing; a failed probe counts as not found and is logged at
// debug level through `category`.
QCoro::Task<std::optional<Connector>> detect(
    std::shared_ptr<ConnectorProbe> probe, ConnectorTemplate tool, const QLoggingCategory &category);
// The number of models the local server answered with, or nothing; a failed probe counts as no
// answer and is logged at debug level through `category`.
QCoro::Task<std::optional<qint64>> probeServer(
    std::shared_ptr<ConnectorProbe> probe, CLIDetector::LocalAPIServer server, const QLoggingCategory &category);

} // namespace DetectionRows
