// Runs per second of the sweep engine with the busiest parameters (random
// start phases, random symbols of eight levels, noise 40, echo with extra
// delay), without and with receiver noise (280 normals per run): on one
// thread, and on one thread per processor.
//
//   psk1207m_sweep_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "model/parameters.h"
#include "io/system_facts.h"
#include "sweep/sweep_engine.h"

namespace {

constexpr psk::model::ModelParams Busiest{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};

psk::model::ModelParams WithReceiverNoise(psk::model::ModelParams params) {
    params.EbN0Tenths = 80;
    return params;
}

void SweepRuns(benchmark::State& state, const psk::model::ModelParams& params) {
    const unsigned jobs = static_cast<unsigned>(state.range(0));
    // Enough runs per thread that starting the threads does not count.
    const std::uint64_t runs = 20000 * static_cast<std::uint64_t>(jobs);
    const psk::model::ModelParams points[] = {params};
    std::uint32_t seed = 1;
    for (auto _ : state) {
        const auto counts =
            psk::sweep::CountSweepRuns(points, {runs, seed, {}, jobs}, nullptr).value();
        benchmark::DoNotOptimize(counts.front().Whole.Errors);
        seed += static_cast<std::uint32_t>(runs);
    }
    state.counters["jobs"] = static_cast<double>(jobs);
    state.counters["runs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(runs),
                           benchmark::Counter::kIsRate);
}
void BM_Sweep(benchmark::State& state) {
    SweepRuns(state, Busiest);
}

void BM_SweepReceiverNoise(benchmark::State& state) {
    SweepRuns(state, WithReceiverNoise(Busiest));
}

BENCHMARK(BM_Sweep)
    ->Arg(1)
    ->Arg(static_cast<int>(psk::io::AvailableProcessors()))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepReceiverNoise)
    ->Arg(1)
    ->Arg(static_cast<int>(psk::io::AvailableProcessors()))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
