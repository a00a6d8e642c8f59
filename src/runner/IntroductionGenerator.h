#pragma once

#include "model/Agent.h"

#include <QCoro/QCoroTask>
#include <QString>

// Produces a new agent's short self-introduction through the agent's own connector. The agent
// need not be stored. Throws an Error (IntroductionError or the failing service's own) whose
// description is the text shown to the user.
class IntroductionGenerator
{
public:
    virtual ~IntroductionGenerator() = default;

    virtual QCoro::Task<QString> generateIntroduction(Agent agent) = 0;

    // Stops the introductions in progress for the agent, for a screen that no longer waits for
    // them: their calls end with an error. Does not wait.
    virtual void abandon(const QString &agentId) { Q_UNUSED(agentId); }
};
