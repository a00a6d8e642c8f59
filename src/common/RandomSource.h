#pragma once

#include <QtGlobal>

#include <algorithm>
#include <random>
#include <vector>

// Chance, injected so tests can seed it.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    // A uniformly chosen 64-bit value; everything else derives from it.
    virtual quint64 next64() = 0;

    // Uniform integer in [low, high] (both inclusive), without modulo bias.
    qint64 bounded(qint64 low, qint64 high);
    // Uniform double in [0, 1) with 53 random bits.
    double unit();

    template<typename T> void shuffle(std::vector<T> &items)
    {
        for (std::size_t i = items.size(); i > 1; --i) {
            const auto j = static_cast<std::size_t>(bounded(0, static_cast<qint64>(i) - 1));
            std::swap(items[i - 1], items[j]);
        }
    }
    template<typename List> void shuffleList(List &items)
    {
        for (qsizetype i = items.size(); i > 1; --i)
            items.swapItemsAt(i - 1, bounded(0, i - 1));
    }
};

// The operating system's secure generator.
class SystemRandomSource final : public RandomSource
{
public:
    quint64 next64() override;
};

// Deterministic generator for tests and reproducible runs.
class SeededRandomSource final : public RandomSource
{
public:
    explicit SeededRandomSource(quint64 seed)
        : m_engine(seed)
    {
    }
    quint64 next64() override { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};
