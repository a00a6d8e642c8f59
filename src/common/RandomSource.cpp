/*
 * Derives bounded integers and unit doubles from a subclass's next64; the system source draws from
 * Qt's system generator.
 */
#include "common/RandomSource.h"

#include <QRandomGenerator>

#include <limits>

qint64 RandomSource::bounded(qint64 low, qint64 high)
{
    // An empty or reversed range gives low without drawing.
    if (high <= low)
        return low;
    const quint64 span = static_cast<quint64>(high) - static_cast<quint64>(low) + 1; // 0 = full range
    if (span == 0)
        return static_cast<qint64>(next64());
    // Reject the lowest (2^64 mod span) values so every residue is equally likely.
    const quint64 threshold = (0 - span) % span;
    // threshold is 2^64 mod span in unsigned arithmetic; span 3 gives 1.
    quint64 value;
    do {
        value = next64();
    } while (value < threshold);
    // Unsigned addition wraps back correctly for negative low: low -5, span 11 yields -5 to 5.
    return static_cast<qint64>(static_cast<quint64>(low) + value % span);
}

double RandomSource::unit()
{
    // The top 53 bits times 2^-53 stay below 1, so 1.0 never occurs.
    return static_cast<double>(next64() >> 11) * 0x1.0p-53;
}

quint64 SystemRandomSource::next64()
{
    return QRandomGenerator::system()->generate64();
}
