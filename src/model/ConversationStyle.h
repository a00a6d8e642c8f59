#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The current pace of a session's conversation, stored as its raw value.
class ConversationStyle
{
public:
    enum Value { Deep, Normal, Casual, Converging };

    constexpr ConversationStyle(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match; any other text is no style.
    static std::optional<ConversationStyle> fromRawValue(const QString &raw);
    static const QList<ConversationStyle> &allCases();

    QString rawValue() const;
    // Label for the current locale (the Japanese text is the key).
    QString displayName() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(ConversationStyle style, size_t seed = 0) noexcept
{
    return qHash(int(style.value()), seed);
}
