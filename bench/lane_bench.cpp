// One-core runs per second of the sweep engine on each lane path against
// the scalar path of the same build, for four configurations: the sample
// file, a noisy one (random phases and symbols, noise 40, echo gain 8,
// M = 4), and both with receiver noise at 6 dB.
//
//   psk1207m_lane_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "model/lane_runs.h"
#include "model/parameters.h"
#include "sweep/sweep_engine.h"

namespace {

constexpr psk::ModelParams Sample{0, 1, 4, 0, 0, 0, 10, 5, 0, 0};
constexpr psk::ModelParams Noisy{3, 1, 4, 1, 0, 40, 10, 5, 8, 0};

psk::ModelParams At6dB(psk::ModelParams params) {
    params.EbN0Tenths = 60;
    return params;
}

void Runs(benchmark::State& state, const psk::ModelParams& params) {
    const auto path = static_cast<psk::LanePath>(state.range(0));
    if (psk::UsableLanePath(path) != path) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    constexpr std::uint64_t runs = 40000;
    const psk::ModelParams points[] = {params};
    std::uint32_t seed = 1;
    for (auto _ : state) {
        psk::SweepRuns sweep{runs, seed, {}, 1};
        sweep.Path = path;
        const auto counts = psk::CountSweepRuns(points, sweep, nullptr);
        benchmark::DoNotOptimize(counts.front().Whole.Errors);
        seed += static_cast<std::uint32_t>(runs);
    }
    state.SetLabel(psk::LanePathName(path));
    state.counters["runs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(runs),
                           benchmark::Counter::kIsRate);
}

void BM_Sample(benchmark::State& state) { Runs(state, Sample); }
void BM_Noisy(benchmark::State& state) { Runs(state, Noisy); }
void BM_SampleEbN0(benchmark::State& state) { Runs(state, At6dB(Sample)); }
void BM_NoisyEbN0(benchmark::State& state) { Runs(state, At6dB(Noisy)); }

#define PSK_LANE_PATHS DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Sample)->PSK_LANE_PATHS;
BENCHMARK(BM_Noisy)->PSK_LANE_PATHS;
BENCHMARK(BM_SampleEbN0)->PSK_LANE_PATHS;
BENCHMARK(BM_NoisyEbN0)->PSK_LANE_PATHS;

}  // namespace

BENCHMARK_MAIN();
