#pragma once

#include "memory/ConfidenceEvent.h"
#include "model/MemoryCategory.h"

#include <QHash>
#include <QString>
#include <QStringList>

class AgentRepository;
class MemoryRepository;

// Moves memories' confidence on feedback and decays idle memories. Stateless; safe on any
// thread. Logs to colloquin.MemoryDecayService.
namespace MemoryDecayService {

inline constexpr double kMinConfidence = 0.05;
inline constexpr double kMaxConfidence = 0.95;
inline constexpr int kIdleDays = 30;
inline constexpr double kConfidenceDecay = 0.97;
inline constexpr double kDeleteImportance = 0.05;
inline constexpr int kDeleteIdleDays = 90;

// reobserved +0.08, acceptedUse +0.03, contradicted -0.15.
const QHash<ConfidenceEvent, double> &confidenceDeltas();
// The importance factor applied once per decay of an idle memory, per category.
const QHash<MemoryCategory, double> &decayRates();
// The 15 contradiction phrases, in the order they are tested.
const QStringList &negationPhrases();

// confidence + the event's delta, lowered to 0.95 when above, then raised to 0.05 when at or
// below it.
double applyConfidenceEvent(ConfidenceEvent event, double confidence);

// Whether the lower-cased text contains a contradiction phrase anywhere.
bool hasNegation(const QString &text);

// Per agent: deletes faint memories idle over 90 days, then decays the memories idle over 30
// days, all in one transaction. Never fails: an error ends the pass with one error log line.
void runDecay(const AgentRepository &agents, MemoryRepository &memories);

} // namespace MemoryDecayService
