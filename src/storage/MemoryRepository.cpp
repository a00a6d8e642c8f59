/*
 * Stores and reads an agent's memories in the agent_memories table and scores how alike two memory
 * texts are. Every row read goes through memory(), which maps a row to an AgentMemory with
 * fallbacks for unknown or NULL values. findSimilar narrows candidates in SQL by agent, category
 * and subject, then ranks them with contentSimilarity, a word-set overlap. The age-based queries
 * compare last_accessed with now minus a number of days. The importance and confidence updates
 * also reset last_accessed, which restarts that age.
 */
#include "storage/MemoryRepository.h"

#include "common/Text.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Builds a date modifier for datetime('now', ?). For days = 30 it gives "-30 days", so
// last_accessed < datetime('now', '-30 days') picks rows untouched for more than 30 days.
SQLiteValue dayModifier(int days)
{
    return SQLiteValue::text(QLatin1Char('-') + QString::number(days) + QStringLiteral(" days"));
}

QList<AgentMemory> memories(const QList<SQLiteRow> &rows)
{
    QList<AgentMemory> out;
    out.reserve(rows.size());
    for (const SQLiteRow &row : rows)
        out.append(MemoryRepository::memory(row));
    return out;
}

// A NULL or non-real column gives the fallback; memory() passes 0.5, the same value as the column
// defaults.
double realOr(const SQLiteRow &row, const QString &column, double fallback)
{
    return row.value(column).asReal().value_or(fallback);
}

// Words as contentSimilarity sees them: split at white space only, so punctuation stays part
// of a word and a text without spaces is one word.
QSet<QString> whitespaceWords(const QString &text)
{
    static const QRegularExpression separators(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> words;
    for (const QString &piece : text.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (Text::graphemeCount(piece) >= 2)
            words.insert(piece);
    }
    return words;
}

} // namespace

void MemoryRepository::insert(const AgentMemory &memory)
{
    db().execute(QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content, "
                                "importance, confidence, created_at, last_accessed, about_agent_id, "
                                "trigger_message_id)\n"
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {SQLiteValue::text(memory.id), SQLiteValue::text(memory.agentId),
            SQLiteValue::optionalText(memory.sessionId), SQLiteValue::text(memory.category.rawValue()),
            SQLiteValue::text(memory.content), SQLiteValue::real(memory.importance),
            SQLiteValue::real(memory.confidence), SQLiteValue::text(memory.createdAt),
            SQLiteValue::text(memory.lastAccessed), SQLiteValue::optionalText(memory.aboutAgentId),
            SQLiteValue::optionalText(memory.triggerMessageId)});
}

QList<AgentMemory> MemoryRepository::fetchAll(const QString &agentId) const
{
    return memories(db().query(QStringLiteral("SELECT * FROM agent_memories WHERE agent_id = ? ORDER BY "
                                              "importance DESC, last_accessed DESC"),
        {SQLiteValue::text(agentId)}));
}

QList<AgentMemory> MemoryRepository::fetchTop(const QString &agentId, int limit) const
{
    // In SQLite a negative LIMIT means no limit, so a negative limit returns every memory of the
    // agent in the same order as fetchAll.
    return memories(db().query(QStringLiteral("SELECT * FROM agent_memories WHERE agent_id = ? ORDER BY "
                                              "importance DESC, last_accessed DESC LIMIT ?"),
        {SQLiteValue::text(agentId), SQLiteValue::integer(limit)}));
}

qint64 MemoryRepository::count(const QString &agentId) const
{
    const auto row
        = db().queryFirst(QStringLiteral("SELECT COUNT(*) as cnt FROM agent_memories WHERE agent_id = ?"),
            {SQLiteValue::text(agentId)});
    // COUNT always yields a row; the 0 only covers queryFirst returning nothing.
    return row ? Row::integer(*row, QStringLiteral("cnt")) : 0;
}

std::optional<AgentMemory> MemoryRepository::findSimilar(const QString &agentId, MemoryCategory category,
    const std::optional<QString> &aboutAgentId, const QString &content, double threshold) const
{
    // Two queries because "about_agent_id = ?" can never match NULL in SQL; memories about no
    // particular agent need IS NULL.
    const QList<SQLiteRow> rows = aboutAgentId
        ? db().query(QStringLiteral("SELECT * FROM agent_memories WHERE agent_id = ? AND category = ? AND "
                                    "about_agent_id = ?"),
            {SQLiteValue::text(agentId), SQLiteValue::text(category.rawValue()),
                SQLiteValue::text(*aboutAgentId)})
        : db().query(QStringLiteral("SELECT * FROM agent_memories WHERE agent_id = ? AND category = ? AND "
                                    "about_agent_id IS NULL"),
            {SQLiteValue::text(agentId), SQLiteValue::text(category.rawValue())});

    std::optional<AgentMemory> best;
    double bestSimilarity = 0.0;
    for (const SQLiteRow &row : rows) {
        AgentMemory candidate = memory(row);
        const double similarity = contentSimilarity(candidate.content, content);
        // The strict comparison keeps the first of equally similar rows. Because bestSimilarity
        // starts at 0, a candidate scoring 0 is never returned, even when the threshold is 0.
        if (similarity >= threshold && similarity > bestSimilarity) {
            bestSimilarity = similarity;
            best = std::move(candidate);
        }
    }
    return best;
}

QList<AgentMemory> MemoryRepository::fetchIdle(const QString &agentId, int days) const
{
    return memories(db().query(
        QStringLiteral(
            "SELECT * FROM agent_memories WHERE agent_id = ? AND last_accessed < datetime('now', ?)"),
        {SQLiteValue::text(agentId), dayModifier(days)}));
}

qint64 MemoryRepository::deleteDecayed(const QString &agentId, double importanceLimit, int days)
{
    // Both conditions must hold: a memory with importance 0.3, with importanceLimit 0.3 and 30
    // days, goes only if it was last accessed more than 30 days ago.
    return db().execute(
        QStringLiteral("DELETE FROM agent_memories WHERE agent_id = ? AND importance <= ? AND "
                       "last_accessed < datetime('now', ?)"),
        {SQLiteValue::text(agentId), SQLiteValue::real(importanceLimit), dayModifier(days)});
}

void MemoryRepository::updateImportance(const QString &id, double importance)
{
    db().execute(
        QStringLiteral(
            "UPDATE agent_memories SET importance = ?, last_accessed = datetime('now') WHERE id = ?"),
        {SQLiteValue::real(importance), SQLiteValue::text(id)});
}

void MemoryRepository::updateConfidence(const QString &id, double confidence)
{
    // The stored confidence is clamped here, while insert stores the given value as it is.
    db().execute(
        QStringLiteral(
            "UPDATE agent_memories SET confidence = ?, last_accessed = datetime('now') WHERE id = ?"),
        {SQLiteValue::real(clampConfidence(confidence)), SQLiteValue::text(id)});
}

void MemoryRepository::touch(const QString &id)
{
    db().execute(QStringLiteral("UPDATE agent_memories SET last_accessed = datetime('now') WHERE id = ?"),
        {SQLiteValue::text(id)});
}

void MemoryRepository::remove(const QString &id)
{
    db().execute(QStringLiteral("DELETE FROM agent_memories WHERE id = ?"), {SQLiteValue::text(id)});
}

void MemoryRepository::deleteAll(const QString &agentId)
{
    db().execute(
        QStringLiteral("DELETE FROM agent_memories WHERE agent_id = ?"), {SQLiteValue::text(agentId)});
}

AgentMemory MemoryRepository::memory(const SQLiteRow &row)
{
    AgentMemory memory;
    memory.id = Row::text(row, QStringLiteral("id"));
    memory.agentId = Row::text(row, QStringLiteral("agent_id"));
    memory.sessionId = Row::optionalText(row, QStringLiteral("session_id"));
    // A category text the enum does not know is read as Preference instead of failing the row.
    memory.category = MemoryCategory::fromRawValue(Row::text(row, QStringLiteral("category")))
                          .value_or(MemoryCategory::Preference);
    memory.content = Row::text(row, QStringLiteral("content"));
    memory.importance = realOr(row, QStringLiteral("importance"), 0.5);
    memory.confidence = realOr(row, QStringLiteral("confidence"), 0.5);
    memory.createdAt = Row::text(row, QStringLiteral("created_at"));
    memory.lastAccessed = Row::text(row, QStringLiteral("last_accessed"));
    memory.aboutAgentId = Row::optionalText(row, QStringLiteral("about_agent_id"));
    memory.triggerMessageId = Row::optionalText(row, QStringLiteral("trigger_message_id"));
    return memory;
}

double MemoryRepository::contentSimilarity(const QString &a, const QString &b)
{
    const QSet<QString> wordsA = whitespaceWords(a);
    const QSet<QString> wordsB = whitespaceWords(b);
    // Two texts with no words score 0 instead of dividing 0 by 0. If only one text is empty, the
    // union is non-empty and the score is 0.
    if (wordsA.isEmpty() && wordsB.isEmpty())
        return 0.0;
    // intersect and unite change their set in place, so both work on copies. "the cat sat" against
    // "the cat ran" shares 2 of 4 words, giving 0.5.
    const qsizetype shared = QSet<QString>(wordsA).intersect(wordsB).size();
    const qsizetype all = QSet<QString>(wordsA).unite(wordsB).size();
    return double(shared) / double(all);
}

double MemoryRepository::clampConfidence(double confidence)
{
    // Keeps confidence within 0.05 to 0.95: 1.2 becomes 0.95 and 0 becomes 0.05.
    if (confidence > 0.95)
        confidence = 0.95;
    if (confidence <= 0.05)
        confidence = 0.05;
    return confidence;
}
