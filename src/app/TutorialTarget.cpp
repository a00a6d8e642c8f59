/*
 * Maps each tutorial target to its raw string and back, with allCases giving the fixed order for
 * iteration and lookup.
 */
#include "app/TutorialTarget.h"

namespace TutorialTargets {

const QList<TutorialTarget> &allCases()
{
    static const QList<TutorialTarget> cases {TutorialTarget::MessageInput, TutorialTarget::AgentList,
        TutorialTarget::AddAgent, TutorialTarget::AddSession};
    return cases;
}

QString rawValue(TutorialTarget target)
{
    switch (target) {
    case TutorialTarget::MessageInput:
        return QStringLiteral("messageInput");
    case TutorialTarget::AgentList:
        return QStringLiteral("agentList");
    case TutorialTarget::AddAgent:
        return QStringLiteral("addAgent");
    case TutorialTarget::AddSession:
        return QStringLiteral("addSession");
    }
    // Reached only for a value outside the four enumerators, which gives an empty string.
    return {};
}

// An exact, case-sensitive match is needed: an unknown string such as "AgentList" gives nullopt.
std::optional<TutorialTarget> fromRawValue(const QString &raw)
{
    for (const TutorialTarget target : allCases()) {
        if (rawValue(target) == raw)
            return target;
    }
    return std::nullopt;
}

} // namespace TutorialTargets
