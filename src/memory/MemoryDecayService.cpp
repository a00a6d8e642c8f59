/*
 * Moves memory confidence by fixed per-event steps within a clamp, spots contradiction phrases in
 * reply text, and runs the periodic decay over every agent's memories. The three tables are
 * function-local statics, built on first use and only read afterwards. runDecay walks the agents
 * one at a time, each inside its own repository transaction, where decayAgent first deletes faded
 * memories and then lowers the importance and confidence of idle ones. Inside a transaction, a
 * failed update of one memory is logged and skipped; an error that escapes an agent's transaction
 * ends the whole pass.
 */
#include "memory/MemoryDecayService.h"

#include "common/Logging.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseError.h"
#include "storage/MemoryRepository.h"

#include <algorithm>

COLLOQUIN_LOG(lcMemoryDecay, "MemoryDecayService")

namespace MemoryDecayService {

const QHash<ConfidenceEvent, double> &confidenceDeltas()
{
    static const QHash<ConfidenceEvent, double> deltas {
        {ConfidenceEvent::Reobserved, 0.08},
        {ConfidenceEvent::AcceptedUse, 0.03},
        {ConfidenceEvent::Contradicted, -0.15},
    };
    return deltas;
}

const QHash<MemoryCategory, double> &decayRates()
{
    static const QHash<MemoryCategory, double> rates {
        {MemoryCategory::Personality, 0.95},
        {MemoryCategory::Emotion, 0.93},
        {MemoryCategory::Relationship, 0.93},
        {MemoryCategory::Preference, 0.9},
        {MemoryCategory::Affinity, 0.92},
    };
    return rates;
}

const QStringList &negationPhrases()
{
    static const QStringList phrases {
        QStringLiteral("違う"),
        QStringLiteral("違います"),
        QStringLiteral("間違い"),
        QStringLiteral("間違って"),
        QStringLiteral("それは違"),
        QStringLiteral("正しくない"),
        QStringLiteral("そうじゃない"),
        QStringLiteral("そうではない"),
        QStringLiteral("訂正"),
        QStringLiteral("修正して"),
        QStringLiteral("誤り"),
        QStringLiteral("wrong"),
        QStringLiteral("incorrect"),
        QStringLiteral("not true"),
        QStringLiteral("that's not"),
    };
    return phrases;
}

double applyConfidenceEvent(ConfidenceEvent event, double confidence)
{
    // An event missing from the table adds 0. Example: reobserved on 0.9 gives 0.98, lowered to
    // 0.95; contradicted on 0.12 gives -0.03, raised to 0.05.
    double result = confidence + confidenceDeltas().value(event);
    if (result > kMaxConfidence)
        result = kMaxConfidence;
    if (result <= kMinConfidence)
        result = kMinConfidence;
    return result;
}

bool hasNegation(const QString &text)
{
    // The English phrases are all lower case, so lowering the text lets them match in any
    // capitalisation.
    const QString lowered = text.toLower();
    return std::any_of(negationPhrases().cbegin(), negationPhrases().cend(),
        [&](const QString &phrase) { return lowered.contains(phrase); });
}

namespace {

// One agent's pass. Faded memories go first: the decay updates refresh last_accessed, so a
// deletion after them could never find a memory that is idle now.
void decayAgent(MemoryRepository &memories, const QString &agentId, qint64 &decayed, qint64 &deleted)
{
    deleted += memories.deleteDecayed(agentId, kDeleteImportance, kDeleteIdleDays);
    for (const AgentMemory &memory : memories.fetchIdle(agentId, kIdleDays)) {
        // A category missing from the table keeps a factor of 1.0. Example: a preference memory at
        // 0.6 becomes 0.9 × 0.6 = 0.54; the min keeps the result at most 1.0.
        const double importance = std::min(decayRates().value(memory.category, 1.0) * memory.importance, 1.0);
        // Confidence shrinks by 3% per pass, e.g. 0.5 to 0.485, and stops at 0.05.
        const double confidence = std::max(memory.confidence * kConfidenceDecay, kMinConfidence);
        // A single failed update leaves that value for the next pass.
        try {
            memories.updateImportance(memory.id, importance);
        } catch (const DatabaseError &error) {
            qCWarning(lcMemoryDecay, "Importance of memory %s left for the next pass: %s", qUtf8Printable(memory.id),
                qUtf8Printable(error.description()));
        }
        try {
            memories.updateConfidence(memory.id, confidence);
        } catch (const DatabaseError &error) {
            qCWarning(lcMemoryDecay, "Confidence of memory %s left for the next pass: %s", qUtf8Printable(memory.id),
                qUtf8Printable(error.description()));
        }
        qCInfo(lcMemoryDecay, "Decayed memory %s: importance %f -> %f, confidence %f -> %f",
            qUtf8Printable(memory.id), memory.importance, importance, memory.confidence, confidence);
        ++decayed;
    }
}

} // namespace

void runDecay(const AgentRepository &agents, MemoryRepository &memories)
{
    qint64 decayed = 0;
    qint64 deleted = 0;
    try {
        for (const Agent &agent : agents.fetchAll()) {
            // Counted per agent and added to the totals only after its transaction returns, so an
            // agent whose pass throws adds nothing to them.
            qint64 agentDecayed = 0;
            qint64 agentDeleted = 0;
            memories.transaction([&] { decayAgent(memories, agent.id, agentDecayed, agentDeleted); });
            decayed += agentDecayed;
            deleted += agentDeleted;
        }
    } catch (const Error &error) {
        qCCritical(lcMemoryDecay, "Memory decay failed: %s", qUtf8Printable(error.description()));
        return;
    }
    // Quiet when nothing changed.
    if (decayed > 0 || deleted > 0)
        qCInfo(lcMemoryDecay, "Memory decay: decayed %lld, deleted %lld", decayed, deleted);
}

} // namespace MemoryDecayService
