/*
 * Converts RoutingAction to and from its lowercase stored text. The reverse lookup reuses
 * rawValue, so the switch is the only place each text is spelled.
 */
#include "model/RoutingAction.h"

std::optional<RoutingAction> RoutingAction::fromRawValue(const QString &raw)
{
    for (const RoutingAction action : allCases()) {
        if (action.rawValue() == raw)
            return action;
    }
    return std::nullopt;
}

const QList<RoutingAction> &RoutingAction::allCases()
{
    static const QList<RoutingAction> cases = {Assign, Discuss, Self, Review, Chain, Vote};
    return cases;
}

QString RoutingAction::rawValue() const
{
    switch (m_value) {
    case Assign:
        return QStringLiteral("assign");
    case Discuss:
        return QStringLiteral("discuss");
    case Self:
        return QStringLiteral("self");
    case Review:
        return QStringLiteral("review");
    case Chain:
        return QStringLiteral("chain");
    case Vote:
        return QStringLiteral("vote");
    }
    // Reached only for a number outside the six enumerators, which yields an empty string.
    return {};
}
