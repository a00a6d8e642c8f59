#pragma once

#include "memory/RelatedAgent.h"
#include "model/AgentMemory.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class AgentRepository;
class MemoryRepository;

// Chooses the memories that go into an agent's prompt and the agents outside the session whose
// interests fit the topic. Stateless; safe on any thread. Logs to colloquin.MemoryRetriever.
namespace MemoryRetriever {

inline constexpr int kLoadLimit = 100;
inline constexpr double kMinMemoryScore = 0.15;
inline constexpr double kRecencyHalfLifeDays = 14;
inline constexpr double kMinRelatedScore = 0.42;
inline constexpr double kMinRelatedConfidence = 0.6;
inline constexpr double kMaxRelatedBonus = 0.1;

// The lower-cased runs of letters, marks and digits of the text that have at least 2
// user-perceived characters.
QSet<QString> extractKeywords(const QString &text);

// Intersection over union of the text's keywords with `keywords`; 0 when the text has none.
double jaccardSimilarity(const QString &text, const QSet<QString> &keywords);

// 2^(-age in days / 14) of a stored timestamp; an unreadable one counts as `now`.
double recencyScore(const QString &timestamp, const QDateTime &now);

double scoreMemory(const AgentMemory &memory, const QSet<QString> &keywords, const QDateTime &now);

// At most `limit` of the agent's memories that fit `context`, best first, each touched in the
// database (the records keep the last_accessed they were loaded with). Throws DatabaseError
// when the memories cannot be loaded; failed touches are ignored.
QList<AgentMemory> retrieve(MemoryRepository &memories, const QString &agentId, const QString &context,
    int limit, const QDateTime &now);

// At most `limit` agents, not in `excludeIds` and not on vacation, whose affinity memories fit
// `context`, best first. Throws DatabaseError on any failed read.
QList<RelatedAgent> findRelatedAgents(const AgentRepository &agents, const MemoryRepository &memories,
    const QStringList &excludeIds, const QString &context, int limit, const QDateTime &now);

} // namespace MemoryRetriever
