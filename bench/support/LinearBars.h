#pragma once

// A console reporter that also judges each benchmark run over sizes 125k..1M: the figure at
// 1M against a bar in seconds, and the cost per entry at 1M against the cost at 125k
// (linear when it grows at most 3 x: a quadratic operation grows 8 x; caches and the
// allocator account for the rest).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorvel::bench {

inline constexpr int kSmallest = 125'000;
inline constexpr int kLargest = 1'000'000;

inline void sizes(benchmark::internal::Benchmark* b) {
    for (int n = kSmallest; n <= kLargest; n *= 2) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

class LinearBars : public benchmark::ConsoleReporter {
public:
    LinearBars(bool colour, std::map<std::string, std::string> labels, const char* title, double barSeconds = 1.0)
        : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular),
          labels_(std::move(labels)),
          title_(title),
          barSeconds_(barSeconds) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            const std::string& args = run.run_name.args;
            const long long n = args.empty() ? 0 : std::stoll(args);
            seconds_[name][n] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Prints the verdicts; true when every bar was met.
    bool printBars() const {
        bool allMet = true;
        std::printf("\n== %s  figure at 1M   bar <= %.1f s   per entry 125k -> 1M   bar: linear (<= 3 x)\n", title_,
                    barSeconds_);
        for (const auto& [name, bySize] : seconds_) {
            const auto large = bySize.find(kLargest);
            const auto small = bySize.find(kSmallest);
            if (large == bySize.end() || small == bySize.end()) continue;
            const double perSmall = small->second / kSmallest * 1e9;
            const double perLarge = large->second / kLargest * 1e9;
            const double growth = perLarge / perSmall;
            const bool fast = large->second <= barSeconds_;
            const bool linear = growth <= 3.0;
            allMet = allMet && fast && linear;
            const auto label = labels_.find(name);
            std::printf("%-44s %8.4f s   %-8s  %7.1f -> %7.1f ns   %4.2f x: %s\n",
                        label != labels_.end() ? label->second.c_str() : name.c_str(), large->second,
                        fast ? "ok" : "MISSED", perSmall, perLarge, growth, linear ? "ok" : "MISSED");
        }
        return allMet;
    }

private:
    std::map<std::string, std::string> labels_;
    const char* title_;
    double barSeconds_;
    std::map<std::string, std::map<long long, double>> seconds_;
};

}  // namespace quorvel::bench
