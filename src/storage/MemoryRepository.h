#pragma once

#include "model/AgentMemory.h"
#include "storage/Repository.h"

#include <QList>

#include <optional>

// The `agent_memories` table: one statement per operation. Not one opens a transaction of its
// own; callers that need several statements to hold together wrap them in transaction().
class MemoryRepository : public Repository
{
public:
    using Repository::Repository;

    // Absent optional fields are stored as NULL.
    void insert(const AgentMemory &memory);

    // Most important first, then most recently accessed.
    QList<AgentMemory> fetchAll(const QString &agentId) const;
    QList<AgentMemory> fetchTop(const QString &agentId, int limit) const;

    qint64 count(const QString &agentId) const;

    // The memory of this agent, category and subject (absent: memories without a subject) whose
    // content is most similar to `content`, when that similarity is at least `threshold`. A
    // similarity of 0 never matches; of equally similar memories the first row wins.
    std::optional<AgentMemory> findSimilar(const QString &agentId, MemoryCategory category,
        const std::optional<QString> &aboutAgentId, const QString &content, double threshold) const;

    // Memories whose last access is more than `days` days before SQLite's current time.
    QList<AgentMemory> fetchIdle(const QString &agentId, int days) const;

    // Deletes the memories with importance at most `importanceLimit` idle for more than `days`
    // days; returns how many were deleted.
    qint64 deleteDecayed(const QString &agentId, double importanceLimit, int days);

    // Both refresh last_accessed. The importance is stored as given (callers keep it at or
    // below 1.0); the confidence is clamped with clampConfidence first.
    void updateImportance(const QString &id, double importance);
    void updateConfidence(const QString &id, double confidence);

    // Refreshes last_accessed only.
    void touch(const QString &id);

    void remove(const QString &id);
    void deleteAll(const QString &agentId);

    // Never fails: a missing or mistyped column takes its default (empty text, no optional
    // text, category preference, importance and confidence 0.5).
    static AgentMemory memory(const SQLiteRow &row);

    // Word overlap (intersection over union) of the two texts' lower-cased white-space words of
    // at least 2 characters; 0 when neither has such a word. Punctuation stays in the words.
    static double contentSimilarity(const QString &a, const QString &b);

    // Above 0.95 becomes 0.95, then at or below 0.05 becomes 0.05.
    static double clampConfidence(double confidence);
};
