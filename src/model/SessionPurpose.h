#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The kind of a session. The raw value is what the `purpose` column stores; the declaration
// order is the order pickers show.
class SessionPurpose
{
public:
    enum Value {
        FreeChat,
        Discussion,
        Brainstorm,
        CodeReview,
        DailyStandup,
        Learning,
        Creative,
        Task,
        Research,
        Custom
    };

    constexpr SessionPurpose(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match; any other text is no purpose.
    static std::optional<SessionPurpose> fromRawValue(const QString &raw);
    static const QList<SessionPurpose> &allCases();

    QString rawValue() const;
    // Label and one-line summary for the current locale (the Japanese text is the key).
    QString displayName() const;
    QString summary() const;
    // Symbol name of the purpose's icon.
    QString icon() const;
    // The English instruction block for agents' system prompts; empty for Custom, whose text
    // comes from the session's own setting.
    QString systemInstruction() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(SessionPurpose purpose, size_t seed = 0) noexcept
{
    return qHash(int(purpose.value()), seed);
}
