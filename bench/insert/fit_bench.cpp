// fit_bench: what judging a file's encoding and line break costs, on 4 KiB heads of the
// kinds a lyrics collection holds. Bar: at most 2 us for a 4 KiB file of any kind.
#include "LegacyCodePage.h"
#include "TextFit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using quorvel::FitSettings;

constexpr std::size_t kHead = 4096;

std::string repeatedTo(const std::string& line, std::size_t size) {
    std::string s;
    while (s.size() < size) s += line;
    s.resize(size);
    return s;
}

const std::string kUtf8Line = "[00:12.34]月亮代表我的心 你问我爱你有多深\n";
const std::string& gbkHead() {
    static const std::string head = repeatedTo(
        *quorvel::charset::encode(quorvel::charset::LegacyCodePage::Gb18030, "[00:12.34]月亮代表我的心 你问我爱你有多深\r\n"),
        kHead);
    return head;
}
const std::string& utf8Head() {
    static const std::string head = repeatedTo(kUtf8Line, kHead);
    return head;
}
const std::string& asciiHead() {
    static const std::string head = repeatedTo("[00:12.34]The moon represents my heart\n", kHead);
    return head;
}

void fitOf(benchmark::State& state, const std::string& head) {
    const FitSettings settings;
    for (auto _ : state) benchmark::DoNotOptimize(quorvel::fitFor(head, false, settings));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

void BM_FitGbkCrlf(benchmark::State& state) { fitOf(state, gbkHead()); }
void BM_FitUtf8Lf(benchmark::State& state) { fitOf(state, utf8Head()); }
void BM_FitAscii(benchmark::State& state) { fitOf(state, asciiHead()); }

BENCHMARK(BM_FitGbkCrlf);
BENCHMARK(BM_FitUtf8Lf);
BENCHMARK(BM_FitAscii);

}  // namespace

BENCHMARK_MAIN();
