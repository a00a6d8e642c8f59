/*
 * Converts message roles to and from the texts stored in the role column; fromRawValue scans
 * allCases for the matching text.
 */
#include "model/MessageRole.h"

std::optional<MessageRole> MessageRole::fromRawValue(const QString &raw)
{
    for (const MessageRole role : allCases()) {
        // Exact comparison, so "User" or "facilitator-internal" yield nothing.
        if (role.rawValue() == raw)
            return role;
    }
    return std::nullopt;
}

const QList<MessageRole> &MessageRole::allCases()
{
    static const QList<MessageRole> cases = {User, Agent, System, FacilitatorInternal, Autonomous, Reaction};
    return cases;
}

QString MessageRole::rawValue() const
{
    switch (m_value) {
    case User:
        return QStringLiteral("user");
    case Agent:
        return QStringLiteral("agent");
    case System:
        return QStringLiteral("system");
    case FacilitatorInternal:
        return QStringLiteral("facilitator_internal");
    case Autonomous:
        return QStringLiteral("autonomous");
    case Reaction:
        return QStringLiteral("reaction");
    }
    // Reached only for a number outside the enumerators; the empty text matches no role when read
    // back.
    return {};
}
