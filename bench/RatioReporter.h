// Console reporter that also keeps each benchmark's bytes per second and time per run, so a program
// can print its figure beside the reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                msPerRun[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuMsPerRun[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
            }
            for (const auto &[name, counter] : run.counters) {
                counters[run.benchmark_name() + "|" + name] = counter.value;
            }
        }
    }
    double counter(const std::string &benchmark, const std::string &name) const {
        const auto it = counters.find(benchmark + "|" + name);
        return it == counters.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> counters;    // keyed "benchmark|counter"
    std::map<std::string, double> msPerRun;    // in the benchmark's own time unit
    std::map<std::string, double> cpuMsPerRun; // the same, in CPU time
};
