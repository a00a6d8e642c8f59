/*
 * Converts SpeakUrgency to and from its raw text and reads it from JSON. Parsing renders each case
 * with `rawValue` and compares it with the input, so the two directions share one spelling.
 */
#include "model/SpeakUrgency.h"

namespace SpeakUrgencies {

QString rawValue(SpeakUrgency urgency)
{
    switch (urgency) {
    case SpeakUrgency::high:
        return QStringLiteral("high");
    case SpeakUrgency::medium:
        return QStringLiteral("medium");
    case SpeakUrgency::low:
        return QStringLiteral("low");
    }
    // Reached only for a value outside the three enumerators, such as a cast integer; such a value
    // is written as medium.
    return QStringLiteral("medium");
}

std::optional<SpeakUrgency> fromRawValue(QStringView text)
{
    for (const SpeakUrgency u : allCases()) {
        if (text == rawValue(u))
            return u;
    }
    return std::nullopt;
}

std::optional<SpeakUrgency> fromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRawValue(value.toString());
}

} // namespace SpeakUrgencies
