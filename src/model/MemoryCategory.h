#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// What kind of fact a memory holds. The raw value is what the `category` column stores (its
// CHECK constraint admits exactly these five); the declaration order is the order of allCases.
class MemoryCategory
{
public:
    enum Value { Personality, Emotion, Relationship, Preference, Affinity };

    constexpr MemoryCategory(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match; any other text is no category.
    static std::optional<MemoryCategory> fromRawValue(const QString &raw);
    static const QList<MemoryCategory> &allCases();

    QString rawValue() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(MemoryCategory category, size_t seed = 0) noexcept
{
    return qHash(int(category.value()), seed);
}
