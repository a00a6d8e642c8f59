#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The four views the coach-mark tutorial points at. Raw values equal the case names.
enum class TutorialTarget { MessageInput, AgentList, AddAgent, AddSession };

namespace TutorialTargets {
const QList<TutorialTarget> &allCases();
QString rawValue(TutorialTarget target);
std::optional<TutorialTarget> fromRawValue(const QString &raw);
} // namespace TutorialTargets

inline size_t qHash(TutorialTarget target, size_t seed = 0) noexcept
{
    return qHash(int(target), seed);
}
