#pragma once

#include "clients/APIMessageConnector.h"
#include "connectors/CLIDetector.h"

#include <QList>

#include <chrono>

class AnalyticsManager;
class ChatGPTOAuthManager;
class DatabaseManager;
class SandboxManager;

// What a connector set-up view model works with. Filled once by AppServices; every pointer
// must outlive the view models built on it (the application's services do), since a detection
// pass may still store a server after its sheet is gone.
struct ConnectorSetupServices
{
    DatabaseManager *storage = nullptr;
    // Its `secrets` hold the keys and sign-in tokens; its `network` also carries the local
    // server probes; its `endpoints` give the OpenAI API base URL.
    APIMessageConnector::Dependencies api;
    ChatGPTOAuthManager *account = nullptr;
    SandboxManager *sandbox = nullptr;
    AnalyticsManager *analytics = nullptr; // may be null: nothing is recorded
    CLIDetector::Context detection;
    QList<CLIDetector::LocalAPIServer> localServers = CLIDetector::localServers();
    // How long a tool added by its path may take to print its version.
    std::chrono::milliseconds versionProbeLimit {5000};
};
