#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// Who or what produced a message. The raw values are exactly the texts the `role` column's
// CHECK constraint admits.
class MessageRole
{
public:
    enum Value { User, Agent, System, FacilitatorInternal, Autonomous, Reaction };

    constexpr MessageRole(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match; any other text is no role.
    static std::optional<MessageRole> fromRawValue(const QString &raw);
    static const QList<MessageRole> &allCases();

    QString rawValue() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(MessageRole role, size_t seed = 0) noexcept
{
    return qHash(int(role.value()), seed);
}
