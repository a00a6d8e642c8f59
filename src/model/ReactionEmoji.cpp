/*
 * Maps each ReactionEmoji to its exact UTF-16 code-unit sequence through a table indexed by
 * enumerator. The picker list and the reverse lookup both come from that same table.
 */
#include "model/ReactionEmoji.h"

#include <iterator>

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

// Adding an enumerator without a raw value, or a raw value without an enumerator, fails the build,
// so indexing by m_value stays in range.
static_assert(std::size(kRawValues) == ReactionEmoji::Surprise + 1, "one raw value per emoji");

} // namespace

std::optional<ReactionEmoji> ReactionEmoji::fromRawValue(const QString &raw)
{
    for (const ReactionEmoji emoji : allCases()) {
        // Scans all 18 entries in picker order and returns the first equal one; an empty string
        // matches none.
        if (raw == QStringView(kRawValues[emoji.value()]))
            return emoji;
    }
    return std::nullopt;
}

const QList<ReactionEmoji> &ReactionEmoji::allCases()
{
    // The table holds one raw value per enumerator in declaration order, so the picker order
    // follows from it.
    static const QList<ReactionEmoji> cases = [] {
        QList<ReactionEmoji> all;
        for (int i = 0; i < int(std::size(kRawValues)); ++i)
            all.append(Value(i));
        return all;
    }();
    return cases;
}

QString ReactionEmoji::rawValue() const
{
    return QString::fromUtf16(kRawValues[m_value]);
}
