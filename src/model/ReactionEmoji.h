#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The 18 emoji offered to the user and to the agents, in picker order. Raw values are exact
// code-point sequences: the heart and the warning sign carry U+FE0F, and their bare forms are
// not reaction emoji.
class ReactionEmoji
{
public:
    enum Value {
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

    constexpr ReactionEmoji(Value value)
        : m_value(value)
    {
    }

    // Exact code-point comparison; no normalisation.
    static std::optional<ReactionEmoji> fromRawValue(const QString &raw);
    static const QList<ReactionEmoji> &allCases();

    QString rawValue() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(ReactionEmoji emoji, size_t seed = 0) noexcept
{
    return qHash(int(emoji.value()), seed);
}
