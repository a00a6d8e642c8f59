#pragma once

#include "model/Agent.h"
#include "model/AutonomousIntent.h"

// A session member that wants to speak unprompted, with its wish.
struct AutonomousCandidate
{
    Agent agent; // as the session's roster holds it
    AutonomousIntent intent;
};
