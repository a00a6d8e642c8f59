#pragma once

// The console output of Google Benchmark, then the figures in the common report (BenchReport):
// each pair's median beside its floor's, CPU time beside wall time, with the ratio, its target
// and "met" or "missed". A benchmark's CPU time is that of the thread running it, or of the
// whole process for a benchmark registered with MeasureProcessCPUTime() (work on a worker).

#include "BenchReport.h"

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        const char *label, *measured, *baseline;
        double target; // the largest ratio measured / baseline that meets it
        BenchReport::Basis basis = BenchReport::Basis::Cpu;
    };

    explicit RatioReporter(std::vector<Pair> pairs = {})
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
            const std::string &name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !m_runs.count(name))) {
                m_runs[name] = {{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()},
                    benchmark::GetTimeUnitString(run.time_unit)};
                for (const auto &[counter, value] : run.counters)
                    m_counters[name][counter] = value.value;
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

    // The median (or single) time per iteration of a run, in its unit(); unknown when it did not run.
    Timing timing(const std::string &function) const
    {
        const auto run = m_runs.find(function);
        return run == m_runs.end() ? Timing {} : run->second.timing;
    }
    std::string unit(const std::string &function) const
    {
        const auto run = m_runs.find(function);
        return run == m_runs.end() ? std::string() : run->second.unit;
    }

    // Where the program adds its other figures.
    BenchReport &report() { return m_report; }

    // Reports every pair that ran (a filter may leave some out); false when a target in the
    // report so far is missed.
    bool printRatios()
    {
        for (const Pair &pair : m_pairs)
            if (m_runs.count(pair.measured) && m_runs.count(pair.baseline))
                m_report.ratio(pair.label, timing(pair.measured), timing(pair.baseline), pair.target,
                    unit(pair.measured), pair.basis);
        return m_report.allMet();
    }

private:
    struct Result
    {
        Timing timing;
        std::string unit;
    };

    std::vector<Pair> m_pairs;
    std::map<std::string, Result> m_runs;
    std::map<std::string, std::map<std::string, double>> m_counters;
    BenchReport m_report;
};
