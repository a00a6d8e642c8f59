/*
 * Builds the names an @mention may target from the roster, the user's name and whether any member
 * is the facilitator.
 */
#include "model/Session.h"

#include <algorithm>

QStringList Session::mentionableNames() const
{
    QStringList names;
    // Room for every agent, plus the user's name and the facilitator label.
    names.reserve(agents.size() + 2);
    for (const Agent &agent : agents)
        names.append(agent.name);
    if (!userName.isEmpty())
        names.append(userName);
    if (std::any_of(agents.cbegin(), agents.cend(), [](const Agent &agent) { return agent.isFacilitator; }))
        names.append(QStringLiteral("ファシリテーター"));
    return names;
}
