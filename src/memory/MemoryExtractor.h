#pragma once

#include "memory/MemoryCandidate.h"
#include "model/Agent.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class MemoryRepository;

// Reads the memories block that agents append to their replies and saves its entries into the
// agent's memories. Stateless; safe on any thread. Logs to colloquin.MemoryExtractor.
namespace MemoryExtractor {

inline constexpr double kSimilarityThreshold = 0.5; // a stored memory this similar is a repeat
inline constexpr double kRepeatImportanceBoost = 0.15;
inline constexpr double kNewConfidence = 0.5;
inline constexpr int kMaxMemoriesPerAgent = 80;
inline constexpr int kMaxContentLength = 200; // user-perceived characters
inline constexpr int kLoggedContentLength = 50;

// The importance a new memory of the category starts with.
double baseImportance(MemoryCategory category);
// How many memories of the category pruning leaves when the agent is over its limit.
int categoryCap(MemoryCategory category);

struct Extraction
{
    QString text; // the reply without its memories blocks, trimmed; unchanged when it had none
    QList<MemoryCandidate> candidates; // of every block, in order
};

// Removes every memories block ("<memories>" at the start of the text or of a line, up to the
// "</memories>" where its JSON ends: the first closing tag, or a later one when the text up to
// the first does not parse, as when a memory quotes the tag) and parses their JSON. Never
// fails: an unreadable block ends at its first closing tag, is removed and yields no candidates.
Extraction extract(const QString &reply);

// One block body: a JSON array of objects whose every value is a string, optionally inside a
// ``` fence. Nothing when it is not JSON or not an array; no candidates when an entry is not
// such an object.
std::optional<QList<MemoryCandidate>> readMemoriesJSON(const QString &body);

// One entry: needs a known "category" and a non-blank "content"; a blank "about" is absent.
std::optional<MemoryCandidate> candidate(const QJsonObject &object);

// Merges each candidate into a similar stored memory of the same category and subject, or
// inserts it with `now` as both timestamps; then prunes the agent back to 80 memories. Every
// database failure is swallowed per statement. Synchronous: MemoryService runs it off the GUI
// thread.
void saveCandidates(MemoryRepository &repository, const Agent &agent,
    const QList<MemoryCandidate> &candidates, const QString &sessionId,
    const std::optional<QString> &triggerMessageId, const QDateTime &now);

} // namespace MemoryExtractor
