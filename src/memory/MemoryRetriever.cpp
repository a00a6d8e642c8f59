/*
 * Ranks an agent's stored memories against a context text and finds agents outside a given set
 * whose affinity memories fit it. Both paths turn the context into a set of lower-cased keywords
 * with extractKeywords and compare each memory's content with that set by Jaccard similarity. They
 * then mix the similarity with recency (halving every kRecencyHalfLifeDays of lastAccessed age),
 * importance and confidence into a score. retrieve scores at most kLoadLimit loaded memories and
 * touches the ones it returns in one transaction. findRelatedAgents reads every excluded member's
 * memories once and adds a bonus for those about each candidate.
 */
#include "memory/MemoryRetriever.h"

#include "common/Logging.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseError.h"
#include "storage/MemoryRepository.h"

#include <algorithm>
#include <cmath>

COLLOQUIN_LOG(lcMemoryRetriever, "MemoryRetriever")

namespace MemoryRetriever {

namespace {

// Marks count as word characters so that a combining accent stays inside the word it follows
// instead of splitting it.
bool isWordCharacter(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

void addKeyword(QSet<QString> &keywords, const QString &word)
{
    // Counts user-perceived characters, not UTF-16 units, so a one-letter run such as "c" is
    // dropped even when that letter is a base letter plus a combining mark, or a letter outside
    // the Basic Multilingual Plane.
    if (Text::graphemeCount(word) >= 2)
        keywords.insert(word);
}

double mean(const QList<double> &values)
{
    // An empty list yields 0 instead of dividing by zero.
    if (values.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    return sum / double(values.size());
}

} // namespace

QSet<QString> extractKeywords(const QString &text)
{
    // Splitting at white space and then at every other non-word character is the same as
    // taking the maximal runs of letters, marks and digits.
    const QString lowered = text.toLower();
    QSet<QString> keywords;
    QString word;
    for (qsizetype i = 0; i < lowered.size();) {
        // Walk code points, so letters outside the Basic Multilingual Plane count as letters.
        const qsizetype start = i;
        // A high surrogate without a following low surrogate is classified on its own, is not a
        // letter, and so ends the current word.
        char32_t codePoint = lowered.at(i++).unicode();
        if (QChar::isHighSurrogate(codePoint) && i < lowered.size() && lowered.at(i).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(char16_t(codePoint), lowered.at(i++).unicode());
        if (isWordCharacter(codePoint)) {
            // Appends the original one or two UTF-16 units, so the keyword keeps the text's own
            // encoding of the code point.
            word.append(QStringView(lowered).mid(start, i - start));
        } else if (!word.isEmpty()) {
            addKeyword(keywords, word);
            word.clear();
        }
    }
    // The last run has no separator after it to flush it. For example, "Hello, C++ world" gives
    // {"hello", "world"}.
    if (!word.isEmpty())
        addKeyword(keywords, word);
    return keywords;
}

double jaccardSimilarity(const QString &text, const QSet<QString> &keywords)
{
    const QSet<QString> own = extractKeywords(text);
    // Since own is non-empty here, the union is never empty. For example, own {cats, dogs, fish}
    // against {cats, fish, birds} shares 2 of 4, giving 0.5.
    if (own.isEmpty())
        return 0.0;
    const qsizetype shared = QSet<QString>(own).intersect(keywords).size();
    const qsizetype all = QSet<QString>(own).unite(keywords).size();
    return double(shared) / double(all);
}

double recencyScore(const QString &timestamp, const QDateTime &now)
{
    const QDateTime time = TimeFormat::parse(timestamp).value_or(now);
    // A timestamp in the future gives a negative age and a score above 1. An age of 14 days gives
    // 0.5, and an unreadable timestamp gives age 0 and score 1.
    const double ageDays = double(time.msecsTo(now)) / 1000.0 / 86400.0;
    return std::pow(2.0, -ageDays / kRecencyHalfLifeDays);
}

double scoreMemory(const AgentMemory &memory, const QSet<QString> &keywords, const QDateTime &now)
{
    // For example, similarity 0.5, recency 0.5, importance 0.4 and confidence 0.6 give 0.15 + 0.1
    // + 0.1 + 0.15 = 0.5.
    return 0.3 * jaccardSimilarity(memory.content, keywords) + 0.2 * recencyScore(memory.lastAccessed, now)
        + 0.25 * memory.importance + 0.25 * memory.confidence;
}

QList<AgentMemory> retrieve(MemoryRepository &memories, const QString &agentId, const QString &context,
    int limit, const QDateTime &now)
{
    // Memories beyond the first kLoadLimit that fetchTop returns are never considered. A
    // DatabaseError from this load reaches the caller.
    const QList<AgentMemory> loaded = memories.fetchTop(agentId, kLoadLimit);
    if (loaded.isEmpty())
        return {};

    const QSet<QString> keywords = extractKeywords(context);
    QList<AgentMemory> result;
    // With no keywords nothing can be scored, so the loaded order is kept. A negative limit yields
    // no memories.
    if (keywords.isEmpty()) {
        result = loaded.mid(0, std::max(limit, 0));
    } else {
        struct Scored
        {
            double score;
            qsizetype index;
        };
        QList<Scored> scored;
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            const double score = scoreMemory(loaded.at(i), keywords, now);
            // Memories below the minimum are dropped even when fewer than `limit` remain.
            if (score >= kMinMemoryScore)
                scored.append({score, i});
        }
        // The stable sort keeps the loaded order among equal scores. Storing indices means only
        // the kept records are copied.
        std::stable_sort(
            scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
        for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
            result.append(loaded.at(scored.at(i).index));
    }

    // One transaction: one disk sync for all touches. A failed touch is skipped; the
    // transaction itself failing to open or commit costs only the freshness of these rows.
    try {
        // An empty result opens no transaction at all.
        if (!result.isEmpty())
            memories.transaction([&] {
                for (const AgentMemory &memory : result) {
                    try {
                        memories.touch(memory.id);
                    } catch (const DatabaseError &error) {
                        qCDebug(lcMemoryRetriever, "Access time of memory %s not refreshed: %s",
                            qUtf8Printable(memory.id), qUtf8Printable(error.description()));
                    }
                }
            });
    } catch (const DatabaseError &error) {
        qCDebug(lcMemoryRetriever, "Access times of the retrieved memories not refreshed: %s",
            qUtf8Printable(error.description()));
    }

    if (!keywords.isEmpty())
        qCInfo(lcMemoryRetriever, "Retrieved %lld memories for agent %s", qint64(result.size()),
            qUtf8Printable(agentId));
    return result;
}

QList<RelatedAgent> findRelatedAgents(const AgentRepository &agents, const MemoryRepository &memories,
    const QStringList &excludeIds, const QString &context, int limit, const QDateTime &now)
{
    QList<Agent> candidates;
    for (const Agent &agent : agents.fetchAll()) {
        if (!excludeIds.contains(agent.id) && !agent.isOnVacation)
            candidates.append(agent);
    }
    if (candidates.isEmpty())
        return {};

    const QSet<QString> keywords = extractKeywords(context);
    if (keywords.isEmpty())
        return {};

    // Every member's memories are read once and reused for each candidate; the result is the
    // same as reading them anew per candidate.
    QList<QList<AgentMemory>> memberMemories;
    // These lists run parallel to excludeIds. An excluded id with no memories contributes an empty
    // list.
    memberMemories.reserve(excludeIds.size());
    for (const QString &memberId : excludeIds)
        memberMemories.append(memories.fetchAll(memberId));

    QList<RelatedAgent> retained;
    for (const Agent &candidate : candidates) {
        QList<AgentMemory> own;
        // Only affinity memories describe a candidate's interests. A candidate without any is
        // skipped.
        for (const AgentMemory &memory : memories.fetchAll(candidate.id)) {
            if (memory.category == MemoryCategory::Affinity)
                own.append(memory);
        }
        if (own.isEmpty())
            continue;

        QList<AgentMemory> aboutCandidate;
        for (const QList<AgentMemory> &ofMember : memberMemories) {
            for (const AgentMemory &memory : ofMember) {
                // Any category counts here, as long as the member's memory is about this
                // candidate.
                if (memory.aboutAgentId == candidate.id)
                    aboutCandidate.append(memory);
            }
        }

        double bestSimilarity = 0.0;
        QString reason;
        QList<double> confidences;
        QList<double> importances;
        QList<double> recencies;
        for (const AgentMemory &memory : own) {
            const double similarity = jaccardSimilarity(memory.content, keywords);
            // The strict comparison keeps the first of tied memories as the reason. When nothing
            // matches, the reason stays empty and the similarity stays 0.
            if (similarity > bestSimilarity) {
                bestSimilarity = similarity;
                reason = memory.content;
            }
            confidences.append(memory.confidence);
            importances.append(memory.importance);
            recencies.append(recencyScore(memory.lastAccessed, now));
        }
        const double averageConfidence = mean(confidences);
        // For example, best 0.4, confidence 0.8, importance 0.5 and recency 1 give 0.2 + 0.16 +
        // 0.1 + 0.1 = 0.56.
        const double base = 0.5 * bestSimilarity + 0.2 * averageConfidence + 0.2 * mean(importances)
            + 0.1 * mean(recencies);

        double bonus = 0.0;
        if (!aboutCandidate.isEmpty()) {
            QList<double> similarities;
            for (const AgentMemory &memory : aboutCandidate)
                similarities.append(jaccardSimilarity(memory.content, keywords));
            // A mean similarity of 0.3 is cut to the 0.1 cap.
            bonus = std::min(mean(similarities), kMaxRelatedBonus);
        }
        const double score = std::min(base + bonus, 1.0);

        // Continuing the example, 0.56 ≥ 0.42 and confidence 0.8 ≥ 0.6, so the candidate is kept.
        // A high score alone is not enough without the average confidence.
        if (score >= kMinRelatedScore && averageConfidence >= kMinRelatedConfidence)
            retained.append(RelatedAgent {candidate.id, candidate.name, reason, score});
    }

    // Equal scores keep the order in which fetchAll returned the candidates.
    std::stable_sort(retained.begin(), retained.end(),
        [](const RelatedAgent &a, const RelatedAgent &b) { return a.score > b.score; });
    return retained.mid(0, std::max(limit, 0));
}

} // namespace MemoryRetriever
