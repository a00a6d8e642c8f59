#pragma once

#include "common/Error.h"
#include "runner/AgentRunnerError.h"

#include <QString>

#include <exception>

// A turn whose run was stopped (by the user, a deleted session or agent, the quit path) has
// neither answered nor failed: the engine shows nothing for it.
inline bool isStoppedRun(const std::exception &error)
{
    const auto *runner = dynamic_cast<const AgentRunnerError *>(&error);
    return runner && runner->errorCase() == AgentRunnerError::Case::stopped;
}

inline QString unknownErrorText()
{
    return QStringLiteral("Unknown error");
}
