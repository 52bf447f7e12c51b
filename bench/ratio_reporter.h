// SPDX-License-Identifier: Zlib
// A console reporter that also remembers each benchmark's time, so that a
// program can print its figures as ratios against a baseline measured in the
// same run.  Shared machines are noisy; ratios of neighbours are not.
#ifndef ZAMOKU_RATIO_REPORTER_H
#define ZAMOKU_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the figures are read by people and by scripts alike.
    RatioReporter() : benchmark::ConsoleReporter(benchmark::ConsoleReporter::OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The median (or single) time of a benchmark in nanoseconds; 0 if missing.
    double time(const std::string &name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

    // Prints time(name) / time(baseline); returns it, or -1 if either is missing.
    double ratio(const std::string &name, const std::string &baseline, const char *goal = nullptr)
    {
        auto a = times_.find(name), b = times_.find(baseline);
        if (a == times_.end() || b == times_.end() || b->second <= 0) {
            std::printf("ratio %-40s : not measured\n", name.c_str());
            return -1;
        }
        double r = a->second / b->second;
        std::printf("ratio %-40s / %-32s = %7.3f%s%s\n", name.c_str(), baseline.c_str(), r, goal ? "   goal " : "",
                    goal ? goal : "");
        return r;
    }

private:
    std::map<std::string, double> times_;
};

#endif
