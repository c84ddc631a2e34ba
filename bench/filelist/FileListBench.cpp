// FileList operations over up to 1,000,000 entries. Each must take at most 1 s at 1M and
// grow linearly: the cost per entry at 1M may be at most 3 x the cost per entry at 125k
// (a quadratic operation would be 8 x; caches and the allocator account for the rest).
#include "FileList.h"
#include "FreshMemory.h"
#include "LinearBars.h"
#include "TerminalFeedback.h"
#include "TickCommands.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using quorvel::FileList;

using quorvel::bench::kLargest;
using quorvel::bench::kSmallest;
using quorvel::bench::sizes;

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
    quorvel::cli::TerminalFeedback feedback;
    quorvel::TickCommands ticks(list, feedback);
    bool on = true;
    for (auto _ : state) {
        ticks.setAll(on);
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

// Runs operation on a freshly filled list of n entries per iteration; the filling is not timed.
template <typename Operation>
void overFreshList(benchmark::State& state, Operation operation) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FileList list;
        fill(list, n);
        state.ResumeTiming();
        operation(list, n);
    }
    state.SetComplexityN(n);
}

// Every entry removed from the last one down, as the removing commands walk the list.
void BM_RemoveFromTheEnd(benchmark::State& state) {
    overFreshList(state, [](FileList& list, int n) {
        for (int i = n - 1; i >= 0; --i) list.removeAt(i);
    });
}

// The hard case for removal: every other entry, walking down from the end, so each removal
// is in the middle of what is left.
void BM_RemoveEveryOtherFromTheEnd(benchmark::State& state) {
    overFreshList(state, [](FileList& list, int n) {
        for (int i = n - 1; i >= 0; i -= 2) list.removeAt(i);
    });
}

void BM_Clear(benchmark::State& state) {
    overFreshList(state, [](FileList& list, int) { list.clear(); });
}

BENCHMARK(BM_Append)->Apply(sizes)->Iterations(10);
BENCHMARK(BM_SelectAll)->Apply(sizes);
BENCHMARK(BM_CheckedCount)->Apply(sizes);
BENCHMARK(BM_RemoveFromTheEnd)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_RemoveEveryOtherFromTheEnd)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_Clear)->Apply(sizes)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    quorvel::bench::freshMemoryEachIteration();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    quorvel::bench::LinearBars reporter(::isatty(STDOUT_FILENO) == 1,
                                        {{"BM_Append", "append"},
                                         {"BM_SelectAll", "select all (TickCommands::setAll)"},
                                         {"BM_CheckedCount", "checkedCount"},
                                         {"BM_RemoveFromTheEnd", "removeAt, last entry, 1M times"},
                                         {"BM_RemoveEveryOtherFromTheEnd", "removeAt, every other, from the end"},
                                         {"BM_Clear", "clear"}},
                                        "FileList");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.printBars() ? 0 : 1;
}
