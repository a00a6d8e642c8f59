/*
 * Defines the three engine log categories with their display names.
 */
#include "engine/EngineLogging.h"

COLLOQUIN_LOG(lcOrchestrator, "Orchestrator")
COLLOQUIN_LOG(lcReactionEngine, "ReactionEngine")
COLLOQUIN_LOG(lcAutonomousSpeaker, "AutonomousSpeaker")
