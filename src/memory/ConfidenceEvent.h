#pragma once

#include <QHashFunctions>
#include <QString>

// Something that moves a memory's confidence: the fact was seen again, a reply used it without
// dispute, or a reply that touches it contradicts it.
class ConfidenceEvent
{
public:
    enum Value { Reobserved, AcceptedUse, Contradicted };

    constexpr ConfidenceEvent(Value value)
        : m_value(value)
    {
    }

    // The case name: "reobserved", "acceptedUse" or "contradicted" (log lines use it).
    QString description() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(ConfidenceEvent event, size_t seed = 0) noexcept
{
    return qHash(int(event.value()), seed);
}
