#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How urgently an agent wants to speak. Declared (and listed) high, medium, low; the
// enumerator values are the ranks, so the built-in comparisons give low < medium < high.
enum class SpeakUrgency { high = 2, medium = 1, low = 0 };

namespace SpeakUrgencies {

// Declaration order: high, medium, low.
constexpr std::array<SpeakUrgency, 3> allCases()
{
    return {SpeakUrgency::high, SpeakUrgency::medium, SpeakUrgency::low};
}

QString rawValue(SpeakUrgency urgency);
// Exact, case-sensitive; nothing for any other text.
std::optional<SpeakUrgency> fromRawValue(QStringView text);

inline QJsonValue toJson(SpeakUrgency urgency)
{
    return rawValue(urgency);
}
// Nothing unless the value is one of the three raw texts.
std::optional<SpeakUrgency> fromJson(const QJsonValue &value);

} // namespace SpeakUrgencies
