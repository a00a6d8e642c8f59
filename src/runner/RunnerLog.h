#pragma once

#include "common/Logging.h"

// The log category of the agent turn runner and its paths.
COLLOQUIN_DECLARE_LOG(lcAgentRunner)
