/*
 * Pulls <memories> JSON blocks out of an agent's reply, turns their entries into candidates, and
 * saves them as new or reinforced memories before cutting the agent back toward its memory limit.
 * extract returns the reply without its closed blocks, plus every candidate read; readMemoriesJSON
 * checks one block's body and candidate checks one entry. saveCandidates then handles each
 * candidate: a similar stored memory is boosted, otherwise a new one is inserted, and prune runs
 * once at the end. Each storage statement is wrapped so that a database error skips only that
 * statement.
 */
#include "memory/MemoryExtractor.h"

#include "common/Id.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "memory/MemoryDecayService.h"
#include "storage/DatabaseError.h"
#include "storage/MemoryRepository.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

COLLOQUIN_LOG(lcMemoryExtractor, "MemoryExtractor")

namespace MemoryExtractor {

namespace {

// The match includes the newline before the tag, so removing a block also removes that newline:
// "Hi\n<memories>[]</memories>\nBye" becomes "Hi\nBye".
const QRegularExpression &blockStart()
{
    // No multi-line option: "^" is only the start of the text, other blocks start after "\n".
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)[ \\t]*<memories>"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QString kClosingTag = QStringLiteral("</memories>");

const QString kFence = QStringLiteral("```");

// The lines between a leading ``` line (or several) and the next ``` line.
QString unfence(const QString &text)
{
    // Lines after the closing fence are dropped, and with no closing fence the body runs to the
    // end. Example: the lines "```json", "[1]", "```" give "[1]".
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype i = 0;
    while (i < lines.size() && lines.at(i).startsWith(kFence))
        ++i;
    QStringList body;
    for (; i < lines.size() && !lines.at(i).startsWith(kFence); ++i)
        body.append(lines.at(i));
    return body.join(QLatin1Char('\n'));
}

bool allValuesAreStrings(const QJsonObject &object)
{
    return std::all_of(object.begin(), object.end(), [](const auto &value) { return value.isString(); });
}

void swallow(const auto &statement)
{
    // Only DatabaseError is caught; any other exception leaves the caller.
    try {
        statement();
    } catch (const DatabaseError &error) {
        // Saving is best effort per statement; the remaining candidates still go through.
        qCWarning(lcMemoryExtractor, "A memory statement failed and was skipped: %s",
            qUtf8Printable(error.description()));
    }
}

// Marks the memories to delete so that the agent is back to the limit, taking only from
// categories above their own cap, least important and oldest first.
QList<AgentMemory> pruneVictims(QList<AgentMemory> memories, qint64 count)
{
    QHash<MemoryCategory, int> perCategory;
    for (const AgentMemory &memory : memories)
        ++perCategory[memory.category];
    // Ascending importance, ties broken by ascending createdAt; the sort is stable, so full ties
    // keep fetch order.
    std::stable_sort(memories.begin(), memories.end(), [](const AgentMemory &a, const AgentMemory &b) {
        if (a.importance != b.importance)
            return a.importance < b.importance;
        return a.createdAt < b.createdAt;
    });

    const qint64 toDelete = count - kMaxMemoriesPerAgent;
    QHash<MemoryCategory, int> marked;
    QList<AgentMemory> victims;
    for (const AgentMemory &memory : memories) {
        if (victims.size() >= toDelete)
            break;
        // A memory is taken only while its category's count, minus what is already marked, stays
        // above its cap, so fewer than toDelete may come back. Example: with six emotion memories
        // (cap 5), toDelete 3 and every other category at or under its cap, only one victim is
        // chosen and the agent stays over the limit.
        if (perCategory.value(memory.category) - marked.value(memory.category)
            > categoryCap(memory.category)) {
            victims.append(memory);
            ++marked[memory.category];
        }
    }
    return victims;
}

void prune(MemoryRepository &repository, const Agent &agent)
{
    qint64 count = 0;
    QList<AgentMemory> memories;
    try {
        count = repository.count(agent.id);
        if (count <= kMaxMemoriesPerAgent)
            return;
        memories = repository.fetchAll(agent.id);
    } catch (const DatabaseError &) {
        return;
    }
    const QList<AgentMemory> victims = pruneVictims(memories, count);
    for (const AgentMemory &victim : victims)
        swallow([&] { repository.remove(victim.id); });
    if (!victims.isEmpty())
        qCInfo(lcMemoryExtractor, "Pruned %lld memories for %s (exceeded cap of %lld)",
            qint64(victims.size()), qUtf8Printable(agent.name), qint64(kMaxMemoriesPerAgent));
}

} // namespace

double baseImportance(MemoryCategory category)
{
    switch (category) {
    case MemoryCategory::Personality:
        return 0.8;
    case MemoryCategory::Emotion:
    case MemoryCategory::Relationship:
        return 0.75;
    case MemoryCategory::Preference:
        return 0.65;
    case MemoryCategory::Affinity:
        return 0.7;
    }
    // Reached only by a value outside the enum's cases; it equals the preference weight.
    return 0.65;
}

int categoryCap(MemoryCategory category)
{
    switch (category) {
    case MemoryCategory::Personality:
        return 8;
    case MemoryCategory::Emotion:
        return 5;
    case MemoryCategory::Relationship:
        return 10;
    case MemoryCategory::Preference:
        return 5;
    case MemoryCategory::Affinity:
        return 7;
    }
    // Fallback for values outside the enum's cases, equal to the emotion and preference caps.
    return 5;
}

Extraction extract(const QString &reply)
{
    QList<MemoryCandidate> candidates;
    QString cleaned;
    qsizetype copiedUpTo = 0;
    qsizetype searchFrom = 0;
    bool found = false;
    while (true) {
        const QRegularExpressionMatch start = blockStart().match(reply, searchFrom);
        if (!start.hasMatch())
            break;
        const qsizetype bodyStart = start.capturedEnd();
        qsizetype close = reply.indexOf(kClosingTag, bodyStart);
        if (close < 0)
            break; // an unclosed block stays in the text
        // The block ends where its JSON ends: a closing tag inside a JSON string would cut the
        // list short, so while the body does not parse the next closing tag is tried. When
        // none parses, the block ends at the first one and yields nothing.
        const qsizetype firstClose = close;
        std::optional<QList<MemoryCandidate>> parsed;
        while (close >= 0) {
            // readMemoriesJSON returns an empty list, not nullopt, for a valid array with a bad
            // entry, so such a body ends the search at this tag. Example: in
            // [{"category":"emotion","content":"a </memories> b"}] the first tag cuts inside the
            // string, parsing fails, and the second tag closes the block.
            parsed = readMemoriesJSON(QStringView(reply).mid(bodyStart, close - bodyStart).toString());
            if (parsed)
                break;
            close = reply.indexOf(kClosingTag, close + kClosingTag.size());
        }
        if (!parsed)
            close = firstClose;
        // Set even for a block that yields nothing, so the returned text is still cleaned and
        // trimmed.
        found = true;
        if (parsed)
            candidates.append(*parsed);
        // Copies the text from the previous block's end to this block's match start.
        cleaned.append(QStringView(reply).mid(copiedUpTo, start.capturedStart() - copiedUpTo));
        copiedUpTo = close + kClosingTag.size();
        // The next search starts after this block, so a tag inside its body is never read as a new
        // block.
        searchFrom = copiedUpTo;
    }
    // Without any closed block the reply comes back untouched, not trimmed.
    if (!found)
        return {reply, {}};
    // Text after the last removed block, including any unclosed block, is kept.
    cleaned.append(QStringView(reply).mid(copiedUpTo));
    return {Text::trimmed(cleaned), candidates};
}

std::optional<QList<MemoryCandidate>> readMemoriesJSON(const QString &body)
{
    QString text = Text::trimmed(body);
    if (text.startsWith(kFence))
        text = unfence(text);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // nullopt only for invalid JSON or a non-array top level; an empty array gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray entries = document.array();
    QList<MemoryCandidate> candidates;
    for (const QJsonValue &entry : entries) {
        // All or nothing: a single non-object entry, or a single non-string value such as a
        // number, empties the whole list, while entries that fail the later checks are dropped one
        // at a time.
        if (!entry.isObject() || !allValuesAreStrings(entry.toObject()))
            return QList<MemoryCandidate>();
    }
    for (const QJsonValue &entry : entries) {
        if (auto parsed = candidate(entry.toObject()))
            candidates.append(std::move(*parsed));
    }
    return candidates;
}

std::optional<MemoryCandidate> candidate(const QJsonObject &object)
{
    const auto category = MemoryCategory::fromRawValue(object.value(QLatin1String("category")).toString());
    if (!category)
        return std::nullopt;
    const QString content = object.value(QLatin1String("content")).toString();
    // Content only needs one non-blank character; it is stored untrimmed.
    if (Text::trimmed(content).isEmpty())
        return std::nullopt;

    MemoryCandidate result;
    result.category = *category;
    result.content = Text::graphemePrefix(content, kMaxContentLength);
    if (object.contains(QLatin1String("about"))) {
        const QString about = Text::trimmed(object.value(QLatin1String("about")).toString());
        if (!about.isEmpty())
            result.about = about;
    }
    return result;
}

void saveCandidates(MemoryRepository &repository, const Agent &agent,
    const QList<MemoryCandidate> &candidates, const QString &sessionId,
    const std::optional<QString> &triggerMessageId, const QDateTime &now)
{
    for (const MemoryCandidate &candidate : candidates) {
        std::optional<AgentMemory> similar;
        // A failed lookup leaves similar empty, so the candidate is inserted as new.
        swallow([&] {
            similar = repository.findSimilar(agent.id, candidate.category, candidate.aboutAgentId,
                candidate.content, kSimilarityThreshold);
        });

        if (similar) {
            // A repeat raises importance by kRepeatImportanceBoost, up to 1.0, and confidence by
            // the reobserved step, capped at 0.95 by applyConfidenceEvent.
            const double importance = std::min(similar->importance + kRepeatImportanceBoost, 1.0);
            const double confidence
                = MemoryDecayService::applyConfidenceEvent(ConfidenceEvent::Reobserved, similar->confidence);
            swallow([&] { repository.updateImportance(similar->id, importance); });
            swallow([&] { repository.updateConfidence(similar->id, confidence); });
            qCInfo(lcMemoryExtractor, "Boosted memory %s importance to %f, confidence to %f",
                qUtf8Printable(similar->id), importance, confidence);
            continue;
        }

        AgentMemory memory;
        memory.id = newId();
        memory.agentId = agent.id;
        memory.sessionId = sessionId;
        memory.category = candidate.category;
        memory.content = candidate.content;
        memory.importance = baseImportance(candidate.category);
        memory.confidence = kNewConfidence;
        memory.createdAt = TimeFormat::toIso(now);
        // lastAccessed starts out equal to createdAt.
        memory.lastAccessed = memory.createdAt;
        memory.aboutAgentId = candidate.aboutAgentId;
        memory.triggerMessageId = triggerMessageId;
        swallow([&] { repository.insert(memory); });
        // Quotes a fact about the user: debug level, off unless asked for.
        qCDebug(lcMemoryExtractor, "Created memory for %s: [%s] %s (trigger: %s)", qUtf8Printable(agent.name),
            qUtf8Printable(memory.category.rawValue()),
            qUtf8Printable(Text::graphemePrefix(memory.content, kLoggedContentLength)),
            qUtf8Printable(triggerMessageId.value_or(QStringLiteral("none"))));
    }
    // Runs once per call, after all candidates, even when the list is empty or every statement
    // failed.
    prune(repository, agent);
}

} // namespace MemoryExtractor
