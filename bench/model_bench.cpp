// One whole run of the model: start phases and the four frames with every
// stage, then the picture drawn from its results into an in-memory
// surface. The parameters are the busiest ones: all subcarriers, random
// symbols, random start phases, noise and echo, so every draw and every
// branch is taken.
#include <memory>

#include <benchmark/benchmark.h>

#include "render/run_picture.h"
#include "model/generator_prefix.h"
#include "model/decision_counts.h"
#include "model/run_model.h"

namespace {

constexpr psk::model::ModelParams Busiest{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};

void BM_WholeRun(benchmark::State& state) {
    psk::model::GeneratorDraws draws(12345);
    psk::model::ModelState model{};
    psk::model::RunResult result{};
    const auto surface = std::make_unique<psk::render::Surface>();
    for (auto _ : state) {
        // A picture run works its tables out for the one run it makes.
        const auto tables = std::make_unique<psk::model::RunTables>(Busiest);
        psk::model::RunModel(*tables, draws, model, result);
        surface->Reset();
        psk::render::DrawPicture(*surface, Busiest, result);
        benchmark::DoNotOptimize(surface->Picture().Pixels[130][100]);
    }
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMicrosecond);

// The model alone, as a sweep runs it: no drawing.
void BM_ModelOnly(benchmark::State& state) {
    psk::model::GeneratorDraws draws(12345);
    psk::model::ModelState model{};
    psk::model::RunResult result{};
    for (auto _ : state) {
        const auto tables = std::make_unique<psk::model::RunTables>(Busiest);
        psk::model::RunModel(*tables, draws, model, result);
        benchmark::DoNotOptimize(result.Frames[4].Evaluation.Subcarriers[12].Verdict);
    }
}
BENCHMARK(BM_ModelOnly)->Unit(benchmark::kMicrosecond);

// Runs as a sweep does them: tables worked out once, the generators' first
// outputs eight seeds at a time, the decisions counted.
void BM_SweepRuns(benchmark::State& state) {
    const auto tables = std::make_unique<psk::model::RunTables>(Busiest);
    const auto prefixes = std::make_unique<psk::model::GeneratorPrefixes>();
    psk::model::ModelState model{};
    psk::model::RunResult result{};
    std::uint32_t seed = 1;
    long errors = 0;
    for (auto _ : state) {
        std::uint32_t seeds[psk::model::PrefixLanes];
        for (std::uint32_t& s : seeds)
            s = seed++;
        psk::model::FillGeneratorPrefixes(seeds, *prefixes);
        for (int lane = 0; lane < psk::model::PrefixLanes; ++lane) {
            psk::model::PrefixDraws draws(*prefixes, lane);
            psk::model::RunModel(*tables, draws, model, result);
            errors += psk::model::CountDecisions(result).Errors;
        }
    }
    benchmark::DoNotOptimize(errors);
    state.counters["runs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * psk::model::PrefixLanes,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepRuns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
