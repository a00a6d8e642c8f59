#pragma once

#include <QLoggingCategory>

// One logging category per component, named "colloquin.<Component>".
// In the component's header or .cpp:  COLLOQUIN_DECLARE_LOG(lcOrchestrator)
// In exactly one .cpp:                COLLOQUIN_LOG(lcOrchestrator, "Orchestrator")
#define COLLOQUIN_DECLARE_LOG(name) Q_DECLARE_LOGGING_CATEGORY(name)
#define COLLOQUIN_LOG(name, component) Q_LOGGING_CATEGORY(name, "colloquin." component)
