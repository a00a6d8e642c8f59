/*
 * Reads and writes rows of the reactions table through the shared connection. reaction and
 * reactionFromValues turn rows into Reaction values, and upsert stores agent reactions.
 * toggleUserReaction handles the user's own reaction, whose agent id is NULL: it looks the
 * reaction up, then inserts it through upsert, deletes it or updates it.
 */
#include "storage/ReactionRepository.h"

#include "common/Id.h"
#include "common/TimeFormat.h"

QList<Reaction> ReactionRepository::fetchReactions(const QString &messageId) const
{
    // rowid breaks ties between reactions that carry the same created_at text.
    const QList<SQLiteRow> rows = db().query(
        QStringLiteral("SELECT * FROM reactions WHERE message_id = ? ORDER BY created_at ASC, rowid ASC"),
        {SQLiteValue::text(messageId)});
    QList<Reaction> reactions;
    reactions.reserve(rows.size());
    for (const SQLiteRow &row : rows)
        reactions.append(reaction(row));
    return reactions;
}

void ReactionRepository::upsert(const Reaction &reaction)
{
    db().execute(QStringLiteral("INSERT INTO reactions (id, message_id, agent_id, emoji, created_at)\n"
                                "VALUES (?, ?, ?, ?, ?)\n"
                                "ON CONFLICT(message_id, agent_id) DO UPDATE SET emoji = excluded.emoji"),
        {SQLiteValue::text(reaction.id), SQLiteValue::text(reaction.messageId),
            SQLiteValue::optionalText(reaction.agentId), SQLiteValue::text(reaction.emoji),
            SQLiteValue::text(reaction.createdAt)});
}

void ReactionRepository::toggleUserReaction(const QString &messageId, const QString &emoji)
{
    // One transaction, so a toggle from another thread cannot slip between the look-up and
    // the write and leave the user with two reactions.
    db().transaction([&] {
        // The test has to be agent_id IS NULL, because agent_id = NULL is never true in SQL.
        const auto existing = db().queryFirst(
            QStringLiteral("SELECT id, emoji FROM reactions WHERE message_id = ? AND agent_id IS NULL"),
            {SQLiteValue::text(messageId)});
        if (!existing) {
            // When there is no reaction yet, a new one gets a fresh id and the current time.
            // upsert runs on the same connection, so the recursive lock and the open transaction
            // cover it too.
            upsert(Reaction {newId(), messageId, std::nullopt, emoji, TimeFormat::nowIso()});
            return;
        }
        const QString id = Row::text(*existing, QStringLiteral("id"));
        // Clicking the same emoji again removes the reaction; a different emoji rewrites only the
        // emoji column, so the id and created_at stay.
        if (Row::text(*existing, QStringLiteral("emoji")) == emoji)
            db().execute(QStringLiteral("DELETE FROM reactions WHERE id = ?"), {SQLiteValue::text(id)});
        else
            db().execute(QStringLiteral("UPDATE reactions SET emoji = ? WHERE id = ?"),
                {SQLiteValue::text(emoji), SQLiteValue::text(id)});
    });
}

Reaction ReactionRepository::reaction(const SQLiteRow &row)
{
    const SQLiteValue values[] = {
        row.value(QStringLiteral("id")),
        row.value(QStringLiteral("message_id")),
        row.value(QStringLiteral("agent_id")),
        row.value(QStringLiteral("emoji")),
        row.value(QStringLiteral("created_at")),
    };
    return reactionFromValues(values);
}

Reaction ReactionRepository::reactionFromValues(const SQLiteValue *values)
{
    // Positions follow kColumns and the array built in reaction: id, message_id, agent_id, emoji,
    // created_at. Only agent_id keeps "no value" as absent.
    return Reaction {
        values[0].asText().value_or(QString()),
        values[1].asText().value_or(QString()),
        values[2].asText(),
        values[3].asText().value_or(QString()),
        values[4].asText().value_or(QString()),
    };
}
