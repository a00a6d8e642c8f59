#pragma once

#include "common/RandomSource.h"

#include <QList>

// Chance that a test sets draw by draw: scripted unit() values and raw 64-bit values, taken in
// order; when the script is used up, a seeded generator goes on.
class ScriptedRandomSource final : public RandomSource
{
public:
    explicit ScriptedRandomSource(quint64 seed = 1)
        : m_fallback(seed)
    {
    }

    // The next unit() returns `value` (in [0, 1)).
    void pushUnit(double value) { m_script.append(quint64(value * 0x1.0p53) << 11); }
    // The next bounded(0, n) returns `value` (for spans far below 2^64).
    void pushRaw(quint64 value) { m_script.append(value); }

    quint64 next64() override
    {
        if (!m_script.isEmpty())
            return m_script.takeFirst();
        return m_fallback.next64();
    }

private:
    QList<quint64> m_script;
    SeededRandomSource m_fallback;
};
