#pragma once

#include "connectors/CLIDetector.h"
#include "model/Connector.h"
#include "model/ConnectorTemplate.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

// Probes one connector at a time: finds one command-line tool, or asks one local server for its
// models. The wizards run their own detections through it, so tests can answer in the order
// they choose. Both calls are awaited from the GUI thread and never block it.
class ConnectorProbe
{
public:
    virtual ~ConnectorProbe() = default;

    // The tool as found now (path, version, detection time), or nothing.
    virtual QCoro::Task<std::optional<Connector>> detect(ConnectorTemplate tool) = 0;
    // The number of models the server lists, or nothing when it does not answer so.
    virtual QCoro::Task<std::optional<qint64>> probeLocalServer(CLIDetector::LocalAPIServer server) = 0;

    // The local servers to probe, in order.
    virtual QList<CLIDetector::LocalAPIServer> localServers() const = 0;
};
