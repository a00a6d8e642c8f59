/*
 * Maps each ReactionEmoji value to its stored text through kRawValues, which value() indexes
 * directly, so the table must follow the order of the Value enumerators. allCases lists the
 * enumerators for iteration and is built once, on first use.
 */
#include "storage/ReactionEmoji.h"

namespace {

// Indexed by ReactionEmoji::Value.
const char16_t *const kRawValues[] = {
    u"\U0001F44D",
    u"\U0001F44E",
    u"\U0001F914",
    u"\U0001F4A1",
    u"\u274C",
    u"\U0001F525",
    u"\U0001F440",
    u"\U0001F602",
    u"\U0001F3AF",
    u"\u26A1",
    u"\u2764\uFE0F",
    u"\U0001F64F",
    u"\u2705",
    u"\u26A0\uFE0F",
    u"\U0001F680",
    u"\U0001F4AF",
    u"\U0001F91D",
    u"\U0001F62E",
};

} // namespace

std::optional<ReactionEmoji> ReactionEmoji::fromRawValue(const QString &raw)
{
    for (const ReactionEmoji emoji : allCases()) {
        // The comparison is exact, code unit for code unit, so the same symbol written with a
        // different trailing code point is not recognised.
        if (raw == QStringView(kRawValues[emoji.value()]))
            return emoji;
    }
    return std::nullopt;
}

const QList<ReactionEmoji> &ReactionEmoji::allCases()
{
    static const QList<ReactionEmoji> cases = {
        ThumbsUp,
        ThumbsDown,
        Thinking,
        Lightbulb,
        XCircle,
        Fire,
        Eye,
        Laugh,
        Target,
        Bolt,
        Heart,
        Hands,
        CheckCircle,
        Warning,
        Rocket,
        Hundred,
        Handshake,
        Surprise,
    };
    return cases;
}

QString ReactionEmoji::rawValue() const
{
    return QString::fromUtf16(kRawValues[m_value]);
}
