#pragma once

// The console output of Google Benchmark, then each figure beside its baseline measured in the
// same run, with the ratio and its target.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        const char *label, *measured, *baseline;
        double target; // 0: a diagnostic without a target
    };

    explicit RatioReporter(std::vector<Pair> pairs)
        : m_pairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions when there are several, else the single run.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !m_times.count(run.run_name.function_name))) {
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
                m_cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
                for (const auto &[name, counter] : run.counters)
                    m_counters[run.run_name.function_name][name] = counter.value;
            }
        }
    }

    // The median (or single) value of a run's counter; -1 when there is none.
    double counter(const std::string &function, const std::string &name) const
    {
        const auto run = m_counters.find(function);
        if (run == m_counters.end())
            return -1;
        const auto value = run->second.find(name);
        return value == run->second.end() ? -1 : value->second;
    }

    // False when a target is missed.
    bool printRatios() const
    {
        bool allMet = true;
        // The ratio is of wall times; the CPU ratio beside it is of the same runs' CPU times
        // (the machine is shared: a wall ratio can suffer from another process's load).
        std::printf("\n%-38s %14s %14s %8s %8s %8s\n", "figure (median)", "measured (us)", "baseline (us)",
            "ratio", "cpu", "target");
        for (const Pair &pair : m_pairs) {
            const auto measured = m_times.find(pair.measured);
            const auto baseline = m_times.find(pair.baseline);
            if (measured == m_times.end() || baseline == m_times.end())
                continue;
            const double ratio = measured->second / baseline->second;
            const double cpuRatio = m_cpuTimes.at(pair.measured) / m_cpuTimes.at(pair.baseline);
            if (pair.target <= 0) {
                // A diagnostic beside the targets: no target of its own.
                std::printf("%-38s %14.1f %14.1f %7.2fx %7.2fx %8s\n", pair.label, measured->second,
                    baseline->second, ratio, cpuRatio, "-");
                continue;
            }
            const bool met = ratio <= pair.target;
            allMet = allMet && met;
            std::printf("%-38s %14.1f %14.1f %7.2fx %7.2fx %7.1fx %s\n", pair.label, measured->second,
                baseline->second, ratio, cpuRatio, pair.target, met ? "ok" : "MISSED");
        }
        return allMet;
    }

private:
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_times; // microseconds
    std::map<std::string, double> m_cpuTimes; // microseconds
    std::map<std::string, std::map<std::string, double>> m_counters;
};
