/*
 * Defines the runner's shared log category, shown as "AgentRunner".
 */
#include "runner/RunnerLog.h"

COLLOQUIN_LOG(lcAgentRunner, "AgentRunner")
