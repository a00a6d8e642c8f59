#pragma once

#include "model/Reaction.h"
#include "model/Session.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The reactions of one message that share an emoji: one chip under the bubble.
struct ReactionGroup
{
    QString emoji;
    QStringList reactorNames; // in the order the reactions came

    // The groups of a message's reactions, ordered by the emoji text compared code point by
    // code point (not by count or time). Reactor names: the user's own reaction (no agent id)
    // is the session's userName, else "You"; an agent's is the first member with that id, else
    // its name in `knownNames` (every agent that exists, by id: one that left the session), else
    // "Unknown".
    static QList<ReactionGroup> group(const QList<Reaction> &reactions, const Session *session,
        const QHash<QString, QString> &knownNames = {});

    // The emoji alone for one reaction, else the emoji, a space and the count.
    QString chipText() const;
    // The reactors' names joined by ", ".
    QString tooltip() const;

    bool operator==(const ReactionGroup &) const = default;
};
