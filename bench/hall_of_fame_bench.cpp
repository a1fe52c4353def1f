// The hall of fame's work through the table kit, as the end of a game does it
// (hall_of_fame_fixture.h), each operation timed on its own.
#include <benchmark/benchmark.h>

#include "hall_of_fame_fixture.h"

namespace {

Hall& hall() {
    static Hall h;
    return h;
}

void BM_SeekByName(benchmark::State& state) {
    Hall& h = hall();
    select_index(h.name_index);
    for (auto _ : state) {
        std::string wanted = h.random_name();
        if (d4seek(wanted.c_str()) != 0) state.SkipWithError("name not found");
    }
}
BENCHMARK(BM_SeekByName);

void BM_RewriteWithNewPoints(benchmark::State& state) {
    Hall& h = hall();
    for (auto _ : state) {
        if (!h.rewrite(h.random_name(), static_cast<int>(1 + h.rng() % 100))) state.SkipWithError("name not found");
    }
}
BENCHMARK(BM_RewriteWithNewPoints);

void BM_Append(benchmark::State& state) {
    Hall& h = hall();
    for (auto _ : state) {
        if (!h.append()) state.SkipWithError("append failed");
    }
}
BENCHMARK(BM_Append);

void BM_TopTen(benchmark::State& state) {
    Hall& h = hall();
    for (auto _ : state) {
        double sum = h.top_ten();
        if (sum < 0) state.SkipWithError("go_bottom failed");
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TopTen);

}  // namespace

BENCHMARK_MAIN();
