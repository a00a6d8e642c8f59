/*
 * Turns the results of a reply into memory changes: candidate subjects become an agent id, "user"
 * or nothing, and memories used for the prompt get a new confidence. updateMemoryConfidences picks
 * one event for the whole reply, tests each memory against the reply's keywords, and only then
 * writes every qualifying change in one transaction, so nothing is written while the memories are
 * still being scored.
 */
#include "runner/MemoryFeedback.h"

#include "common/Text.h"
#include "memory/ConfidenceEvent.h"
#include "memory/MemoryDecayService.h"
#include "memory/MemoryRetriever.h"
#include "runner/AgentRunner.h"
#include "storage/DatabaseManager.h"
#include "storage/MemoryRepository.h"
#include "runner/RunnerLog.h"

namespace MemoryFeedback {

namespace {

// Jaccard similarity must reach this value; exactly 0.15 passes because the test below uses "<".
constexpr double kSimilarityThreshold = 0.15;
// Only the first five matched keywords are logged, so a long memory keeps its log line short.
constexpr qsizetype kLoggedKeywords = 5;

// Quotes each kept keyword and joins them, e.g. {"tea","work"} gives ["tea", "work"]; an empty
// list gives [].
QString keywordList(const QStringList &keywords)
{
    QStringList quoted;
    for (const QString &keyword : keywords.mid(0, kLoggedKeywords))
        quoted.append(QLatin1Char('"') + keyword + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void resolveMemorySubjects(QList<MemoryCandidate> &candidates, const QList<Agent> &members)
{
    for (MemoryCandidate &candidate : candidates) {
        // A candidate with no subject keeps whatever aboutAgentId it already has.
        if (!candidate.about)
            continue;
        // Exact, case-sensitive comparison; "user" in lower case is treated as a member name.
        if (*candidate.about == QLatin1String("User") || *candidate.about == QStringLiteral("ユーザー")) {
            candidate.aboutAgentId = QStringLiteral("user");
            continue;
        }
        // Cleared first so that a subject no member has ends with no id rather than an earlier
        // one.
        candidate.aboutAgentId.reset();
        for (const Agent &member : members) {
            if (member.name == *candidate.about) {
                candidate.aboutAgentId = member.id;
                break;
            }
        }
    }
}

void updateMemoryConfidences(
    DatabaseManager &storage, const QList<AgentMemory> &memories, const QStringList &replyTexts, bool logging)
{
    // Joined with a space so that the last word of one reply and the first word of the next stay
    // separate keywords.
    const QString responseText = replyTexts.join(QLatin1Char(' '));
    const QSet<QString> responseKeywords = MemoryRetriever::extractKeywords(responseText);
    const bool hasNegation = MemoryDecayService::hasNegation(responseText);
    // One event for every memory: a single negation anywhere in the combined replies marks each
    // matched memory as contradicted.
    const ConfidenceEvent event = hasNegation ? ConfidenceEvent::Contradicted : ConfidenceEvent::AcceptedUse;
    const QString eventName = hasNegation ? QStringLiteral("contradicted") : QStringLiteral("acceptedUse");
    const qsizetype responseLength = Text::graphemeCount(responseText);

    struct Update
    {
        QString id;
        double confidence;
    };
    QList<Update> updates;
    for (const AgentMemory &memory : memories) {
        const double jaccard = MemoryRetriever::jaccardSimilarity(memory.content, responseKeywords);
        QStringList matched;
        for (const QString &keyword : MemoryRetriever::extractKeywords(memory.content)) {
            if (responseKeywords.contains(keyword))
                matched.append(keyword);
        }
        // Sorted because keywords come from a set with no fixed order, which keeps the log line
        // stable.
        matched.sort();
        if (logging)
            qCInfo(lcAgentRunner).noquote()
                << QStringLiteral(
                       "[ConfidenceCandidate] memoryId=%1 jaccard=%2 matchedKeywords=%3 hasNegation=%4 "
                       "refCount=%5 responseLen=%6")
                       .arg(memory.id, QString::asprintf("%.4f", jaccard), keywordList(matched),
                           hasNegation ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(memories.size())
                       .arg(responseLength);
        // Both a high enough similarity and at least one shared keyword are required.
        if (jaccard < kSimilarityThreshold || matched.isEmpty())
            continue;
        const double updated = MemoryDecayService::applyConfidenceEvent(event, memory.confidence);
        updates.append({memory.id, updated});
        if (logging)
            qCInfo(lcAgentRunner).noquote()
                << QStringLiteral("[ConfidenceUpdate] memoryId=%1 event=%2 old=%3 new=%4")
                       .arg(memory.id, eventName, QString::asprintf("%.2f", memory.confidence),
                           QString::asprintf("%.2f", updated));
    }
    // Nothing qualified, so no transaction is opened.
    if (updates.isEmpty())
        return;
    try {
        storage.memories().transaction([&] {
            for (const Update &update : updates) {
                // Caught inside the transaction so one failing row neither stops the loop nor
                // reaches the transaction.
                try {
                    storage.memories().updateConfidence(update.id, update.confidence);
                } catch (const std::exception &error) {
                    // One memory that cannot be written leaves the others to be updated.
                    qCWarning(lcAgentRunner, "Confidence of memory %s not updated: %s", qUtf8Printable(update.id),
                        error.what());
                }
            }
        });
    } catch (const std::exception &error) {
        // The transaction itself failing is only logged; the caller's reply handling goes on.
        qCWarning(lcAgentRunner, "Confidence updates after the reply were not stored: %s", error.what());
    }
}

} // namespace MemoryFeedback
