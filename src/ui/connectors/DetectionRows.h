#pragma once

#include "connectors/CLIDetector.h"
#include "model/Connector.h"

#include <QDateTime>

// What every connector detection on screen (the wizards' runner, the connector setup sheet)
// shares about its finds.
namespace DetectionRows {

// The connector a local server that answered stands for: OpenAI-compatible at its base URL,
// detected at `now`.
Connector localServerConnector(const CLIDetector::LocalAPIServer &server, const QDateTime &now);

} // namespace DetectionRows
