#pragma once

#include "model/Reaction.h"
#include "storage/Repository.h"

#include <QList>

// The `reactions` table. Each participant holds at most one reaction per message: agents
// through the table's UNIQUE(message_id, agent_id), the user through toggleUserReaction,
// because SQLite never treats two NULL agent ids as equal.
class ReactionRepository : public Repository
{
public:
    using Repository::Repository;

    // Ordered by created_at, then insertion order.
    QList<Reaction> fetchReactions(const QString &messageId) const;

    // An agent that already reacted to the message only changes its emoji; the row keeps its id
    // and created_at. A user reaction (no agent) always inserts.
    void upsert(const Reaction &reaction);

    // The user's click on an emoji: adds the user's reaction, removes it when it already shows
    // this emoji, or switches it to this emoji (keeping its id and created_at).
    void toggleUserReaction(const QString &messageId, const QString &emoji);

    // Never fails: missing or mistyped columns read as empty text, or no agent.
    static Reaction reaction(const SQLiteRow &row);
    // The same from the values of kColumns, in that order (for column-ordered results).
    static Reaction reactionFromValues(const SQLiteValue *values);
    static constexpr char kColumns[] = "id, message_id, agent_id, emoji, created_at";
};
