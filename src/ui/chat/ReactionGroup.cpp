/*
 * Groups a message's reactions by emoji and gives each group its chip text and tooltip. group
 * makes one pass over the reactions, appending each reactor's resolved name to the group of its
 * emoji and creating that group the first time the emoji appears. It then orders the groups by
 * emoji code points.
 */
#include "ui/chat/ReactionGroup.h"

#include <algorithm>

namespace {

QString reactorName(const Reaction &reaction, const Session *session, const QHash<QString, QString> &knownNames)
{
    if (!reaction.agentId) {
        if (session && !session->userName.isEmpty())
            return session->userName;
        return QStringLiteral("You");
    }
    if (session) {
        for (const Agent &agent : session->agents) {
            if (agent.id == *reaction.agentId)
                return agent.name;
        }
    }
    return knownNames.value(*reaction.agentId, QStringLiteral("Unknown"));
}

} // namespace

QList<ReactionGroup> ReactionGroup::group(
    const QList<Reaction> &reactions, const Session *session, const QHash<QString, QString> &knownNames)
{
    QList<ReactionGroup> groups;
    for (const Reaction &reaction : reactions) {
        // A linear search over the groups made so far finds the one with this emoji.
        auto it = std::find_if(
            groups.begin(), groups.end(), [&](const ReactionGroup &g) { return g.emoji == reaction.emoji; });
        if (it == groups.end()) {
            groups.append({reaction.emoji, {}});
            it = groups.end() - 1;
        }
        // One name per reaction, so a reactor who reacted twice with the same emoji is listed
        // twice.
        it->reactorNames.append(reactorName(reaction, session, knownNames));
    }
    // Code points, not UTF-16 units: the two orders differ for characters above U+E000.
    std::stable_sort(groups.begin(), groups.end(), [](const ReactionGroup &a, const ReactionGroup &b) {
        const QList<uint> left = a.emoji.toUcs4();
        const QList<uint> right = b.emoji.toUcs4();
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    });
    return groups;
}

QString ReactionGroup::chipText() const
{
    if (reactorNames.size() == 1)
        return emoji;
    return emoji + QLatin1Char(' ') + QString::number(reactorNames.size());
}

QString ReactionGroup::tooltip() const
{
    return reactorNames.join(QStringLiteral(", "));
}
