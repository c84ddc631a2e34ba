// FileList operations over up to 1,000,000 entries. Each must take at most 1 s at 1M and
// grow linearly: the cost per entry at 1M may be at most 3 x the cost per entry at 125k
// (a quadratic operation would be 8 x; caches and the allocator account for the rest).
#include "FileList.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using quorvel::FileList;

constexpr int kSmallest = 125'000;
constexpr int kLargest = 1'000'000;

// Paths of a realistic length (past the small-string buffer), made once.
const std::vector<std::string>& paths() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        v.reserve(kLargest);
        for (int i = 0; i < kLargest; ++i)
            v.push_back("/home/user/music/album " + std::to_string(i / 100) + "/track " + std::to_string(i) + ".mp3");
        return v;
    }();
    return all;
}

void fill(FileList& list, int n) {
    for (int i = 0; i < n; ++i) list.append(paths()[static_cast<std::size_t>(i)]);
}

void BM_Append(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    paths();
    for (auto _ : state) {
        FileList list;
        fill(list, n);
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_SelectAll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FileList list;
    fill(list, n);
    bool on = true;
    for (auto _ : state) {
        quorvel::setAllChecked(list, on);
        on = !on;
    }
    state.SetComplexityN(n);
}

void BM_CheckedCount(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FileList list;
    fill(list, n);
    for (int i = 0; i < n; i += 2) list.setChecked(i, true);
    for (auto _ : state) benchmark::DoNotOptimize(list.checkedCount());
    state.SetComplexityN(n);
}

// Every entry removed from the last one down, as the removing commands walk the list.
void BM_RemoveFromTheEnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FileList list;
        fill(list, n);
        state.ResumeTiming();
        for (int i = n - 1; i >= 0; --i) list.removeAt(i);
    }
    state.SetComplexityN(n);
}

void BM_Clear(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FileList list;
        fill(list, n);
        state.ResumeTiming();
        list.clear();
    }
    state.SetComplexityN(n);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n = kSmallest; n <= kLargest; n *= 2) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

BENCHMARK(BM_Append)->Apply(sizes)->Iterations(10);
BENCHMARK(BM_SelectAll)->Apply(sizes);
BENCHMARK(BM_CheckedCount)->Apply(sizes);
BENCHMARK(BM_RemoveFromTheEnd)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_Clear)->Apply(sizes)->Iterations(5);

// The console report, then each operation's figure beside its bars.
class BarReporter : public benchmark::ConsoleReporter {
public:
    explicit BarReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.report_big_o || run.report_rms)
                continue;
            seconds_[run.run_name.function_name][run.complexity_n] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    bool printBars() const {
        static const std::map<std::string, const char*> labels = {
            {"BM_Append", "append"},
            {"BM_SelectAll", "select all (setAllChecked)"},
            {"BM_CheckedCount", "checkedCount"},
            {"BM_RemoveFromTheEnd", "removeAt, last entry, 1M times"},
            {"BM_Clear", "clear"},
        };
        bool allMet = true;
        std::printf("\n== FileList, 1,000,000 entries      figure     bar <= 1 s   per entry 125k -> 1M   bar: linear (<= 3 x)\n");
        for (const auto& [name, bySize] : seconds_) {
            const auto large = bySize.find(kLargest);
            const auto small = bySize.find(kSmallest);
            if (large == bySize.end() || small == bySize.end()) continue;
            const double perEntrySmall = small->second / kSmallest * 1e9;
            const double perEntryLarge = large->second / kLargest * 1e9;
            const double growth = perEntryLarge / perEntrySmall;
            const bool fast = large->second <= 1.0;
            const bool linear = growth <= 3.0;
            allMet = allMet && fast && linear;
            const auto label = labels.find(name);
            std::printf("%-34s %8.4f s   %-11s  %5.1f -> %5.1f ns      %4.2f x: %s\n",
                        label != labels.end() ? label->second : name.c_str(), large->second, fast ? "ok" : "MISSED",
                        perEntrySmall, perEntryLarge, growth, linear ? "ok" : "MISSED");
        }
        return allMet;
    }

private:
    std::map<std::string, std::map<int64_t, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    BarReporter reporter(::isatty(STDOUT_FILENO) == 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.printBars() ? 0 : 1;
}
