// One-core runs per second of the sweep's runs on each lane path against
// the scalar path of the same build, for four configurations: the sample
// file, a noisy one (random phases and symbols, noise 40, echo gain 8,
// M = 4), and both with receiver noise at 6 dB.
//
//   psk1207m_lane_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "model/lane_runs.h"
#include "model/parameters.h"
#include <memory>

#include "model/run_model.h"
#include "model/run_tables.h"

namespace {

constexpr psk::model::ModelParams Sample{1, 1, 4, 0, 0, 0, 10, 5, 0, 0};  // PSK1207m.txt
constexpr psk::model::ModelParams Noisy{3, 1, 4, 1, 0, 40, 10, 5, 8, 0};

psk::model::ModelParams At6dB(psk::model::ModelParams params) {
    params.EbN0Tenths = 60;
    return params;
}

// A run for each of `runs` seeds, sixteen to a batch, as the sweep engine
// runs a block: prefixes, the runs in the lanes, the tally. (The engine
// itself counts a point without draws from one run; here every run is run.)
void Runs(benchmark::State& state, const psk::model::ModelParams& params) {
    const auto path = static_cast<psk::model::LanePath>(state.range(0));
    if (psk::model::UsableLanePath(path) != path) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    constexpr std::uint64_t runs = 40000;
    const auto tables = std::make_unique<psk::model::RunTables>(params);
    struct Work {
        psk::model::GeneratorPrefixes Prefixes;
        psk::model::NormalPrefixes Normals;
        psk::model::RunResult Results[psk::model::PrefixLanes];
    };
    const auto work = std::make_unique<Work>();
    const bool receiverNoise = psk::model::ReceiverNoiseOn(params);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        psk::model::RunTally tally;
        for (std::uint64_t r = 0; r < runs; r += psk::model::PrefixLanes) {
            std::uint32_t seeds[psk::model::PrefixLanes];
            for (int l = 0; l < psk::model::PrefixLanes; ++l)
                seeds[l] = seed++;
            psk::model::FillLanePrefixes(path, seeds, *tables, work->Prefixes,
                                         receiverNoise ? &work->Normals : nullptr);
            psk::model::RunLanes(path, *tables, work->Prefixes,
                                 receiverNoise ? &work->Normals : nullptr, psk::model::PrefixLanes,
                                 work->Results);
            for (const psk::model::RunResult& result : work->Results)
                psk::model::TallyRun(*tables, result, psk::model::DecisionRule::Quantised, tally);
        }
        benchmark::DoNotOptimize(tally.Subcarriers[1].Errors);
    }
    state.SetLabel(psk::model::LanePathName(path));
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
