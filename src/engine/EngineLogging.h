#pragma once

#include "common/Logging.h"

// The engine's log categories. Routing and decision execution log as the orchestrator.
COLLOQUIN_DECLARE_LOG(lcOrchestrator)
COLLOQUIN_DECLARE_LOG(lcReactionEngine)
COLLOQUIN_DECLARE_LOG(lcAutonomousSpeaker)
