/*
 * Converts memory categories to and from their stored text through one literal table indexed by
 * the enum value.
 */
#include "model/MemoryCategory.h"

#include <iterator>

namespace {

// Indexed by MemoryCategory::Value.
const char *const kRawValues[] = {"personality", "emotion", "relationship", "preference", "affinity"};

// Fails the build if a category is added to the enum without a matching text, or if a text is
// added without a category.
static_assert(std::size(kRawValues) == MemoryCategory::Affinity + 1, "one raw value per category");

} // namespace

std::optional<MemoryCategory> MemoryCategory::fromRawValue(const QString &raw)
{
    for (const MemoryCategory category : allCases()) {
        // Compares against the Latin-1 literal directly, so the match is exact and case-sensitive.
        if (raw == QLatin1String(kRawValues[category.value()]))
            return category;
    }
    return std::nullopt;
}

const QList<MemoryCategory> &MemoryCategory::allCases()
{
    static const QList<MemoryCategory> cases {Personality, Emotion, Relationship, Preference, Affinity};
    return cases;
}

QString MemoryCategory::rawValue() const
{
    return QString::fromLatin1(kRawValues[m_value]);
}
