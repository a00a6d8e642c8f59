#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The strategy a routing decision selects. Stored and exchanged as its raw value text.
class RoutingAction
{
public:
    enum Value { Assign, Discuss, Self, Review, Chain, Vote };

    constexpr RoutingAction(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match of a raw value; any other text (blanks included) is no action.
    static std::optional<RoutingAction> fromRawValue(const QString &raw);
    static const QList<RoutingAction> &allCases();

    QString rawValue() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(RoutingAction action, size_t seed = 0) noexcept
{
    return qHash(int(action.value()), seed);
}
