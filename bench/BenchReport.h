#pragma once

// The common reporting of the benchmarks: each figure beside the floor measured in the same run,
// the CPU time of the thread (or threads) doing the work beside the wall time, its target and
// whether it is "met" or "missed". Targets are judged on CPU time, which a busy machine disturbs
// least; the wall time stands beside it. A figure without a CPU time is judged on its wall time.

#include <cstdio>
#include <optional>
#include <string>

// One figure in one unit: CPU time beside wall time; a negative value is unknown.
struct Timing
{
    double cpu = -1;
    double wall = -1;
};

class BenchReport
{
public:
    // What a ratio's target is judged on: CPU time, or wall time for a floor that mostly waits
    // (for the disk, say), whose CPU time says little.
    enum class Basis { Cpu, Wall };

    // measured / floor at most `maxRatio`; a `maxRatio` of 0 prints the ratio for information,
    // without a target.
    void ratio(const std::string &figure, Timing measured, Timing floor, double maxRatio,
        const std::string &unit, Basis basis = Basis::Cpu)
    {
        const Timing result {quotient(measured.cpu, floor.cpu), quotient(measured.wall, floor.wall)};
        if (maxRatio <= 0) {
            row(figure, pair(measured, unit), pair(floor, unit), pair(result, "x"), "", std::nullopt);
            return;
        }
        const double judgedRatio = basis == Basis::Wall ? result.wall : judged(result);
        const bool met = judgedRatio >= 0 && judgedRatio <= maxRatio;
        row(figure, pair(measured, unit), pair(floor, unit), pair(result, "x"),
            "<= " + number(maxRatio) + "x" + (basis == Basis::Wall ? " wall" : ""), met);
    }

    // At most `limit`, in the figure's unit; a floor, when given, is shown beside it with the
    // ratio, for scale.
    void atMost(
        const std::string &figure, Timing measured, double limit, const std::string &unit, Timing floor = {})
    {
        const bool met = judged(measured) >= 0 && judged(measured) <= limit;
        const bool hasFloor = floor.cpu >= 0 || floor.wall >= 0;
        const Timing result {quotient(measured.cpu, floor.cpu), quotient(measured.wall, floor.wall)};
        row(figure, pair(measured, unit), hasFloor ? pair(floor, unit) : "",
            hasFloor ? pair(result, "x") : "", "<= " + number(limit) + " " + unit, met);
    }

    // At least `limit` (a rate, for example), in the figure's unit.
    void atLeast(const std::string &figure, Timing measured, double limit, const std::string &unit)
    {
        const bool met = judged(measured) >= limit;
        row(figure, pair(measured, unit), "", "", ">= " + number(limit) + " " + unit, met);
    }

    // A single quantity (memory, say) at most `maxExtra` above its floor.
    void extraAtMost(
        const std::string &figure, double measured, double floor, double maxExtra, const std::string &unit)
    {
        const bool met = measured >= 0 && floor >= 0 && measured - floor <= maxExtra;
        const std::string sign = measured >= floor ? "+" : "-";
        row(figure, number(measured) + " " + unit, number(floor) + " " + unit,
            sign + number(measured >= floor ? measured - floor : floor - measured) + " " + unit,
            "<= +" + number(maxExtra) + " " + unit, met);
    }

    // A figure printed for information, without a target.
    void info(const std::string &figure, Timing measured, const std::string &unit)
    {
        row(figure, pair(measured, unit), "", "", "", std::nullopt);
    }

    // A plain value, for information.
    void note(const std::string &figure, double value, const std::string &unit)
    {
        row(figure, number(value) + " " + unit, "", "", "", std::nullopt);
    }

    bool allMet() const { return m_allMet; }

private:
    static double quotient(double a, double b) { return a >= 0 && b > 0 ? a / b : -1; }
    static double judged(Timing timing) { return timing.cpu >= 0 ? timing.cpu : timing.wall; }

    // Three significant digits or more, no exponent.
    static std::string number(double value)
    {
        char text[32];
        const double size = value < 0 ? -value : value;
        std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
        return text;
    }
    // "CPU / wall unit"; an unknown side is "-".
    static std::string pair(Timing timing, const std::string &unit)
    {
        const auto side = [](double value) { return value < 0 ? std::string("-") : number(value); };
        return side(timing.cpu) + " / " + side(timing.wall) + (unit == "x" ? "x" : " " + unit);
    }

    void row(const std::string &figure, const std::string &measured, const std::string &floor,
        const std::string &result, const std::string &target, std::optional<bool> met)
    {
        if (!m_headerPrinted) {
            m_headerPrinted = true;
            std::printf("\n%-44s %-24s %-24s %-17s %-14s\n", "figure (CPU / wall)", "measured", "floor",
                "ratio", "target");
        }
        std::printf("%-44s %-24s %-24s %-17s %-14s %s\n", figure.c_str(), measured.c_str(), floor.c_str(),
            result.c_str(), target.c_str(), met ? (*met ? "met" : "missed") : "");
        if (met && !*met)
            m_allMet = false;
        std::fflush(stdout);
    }

    bool m_headerPrinted = false;
    bool m_allMet = true;
};
