#pragma once

#include "connectors/CLIDetector.h"
#include "model/Connector.h"
#include "model/ConnectorDetectionResult.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>

class ConnectorRepository;

// What the wizards that run their own connector detection (agent creation, onboarding) share
// about its rows and finds.
namespace DetectionRows {

// Sets the status of the first row with `id`; false when no row has it.
bool setStatus(QList<ConnectorDetectionResult> &rows, const QString &id, const DetectionStatus &status);

// Whether a connector record is stored under `command`. A failed read counts as not stored
// and is logged at debug level through `category`.
bool isStored(const ConnectorRepository &connectors, const QString &command, const QLoggingCategory &category);

// The connector a local server that answered stands for: OpenAI-compatible at its base URL,
// detected at `now`.
Connector localServerConnector(const CLIDetector::LocalAPIServer &server, const QDateTime &now);

} // namespace DetectionRows
