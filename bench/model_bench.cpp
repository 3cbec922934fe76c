// One whole run of the model: start phases, the static layout and the four
// frames with every stage, drawn into the in-memory framebuffer. The
// parameters are the busiest ones: all subcarriers, random symbols, random
// start phases, noise and echo, so every draw and every branch is taken.
#include <benchmark/benchmark.h>

#include "display/surface.h"
#include "model/model.h"
#include "model/phase_source.h"
#include "model/random.h"
#include "run/parameter_file.h"
#include "run/run_sequence.h"

namespace {

void BM_WholeRun(benchmark::State& state) {
    psk::Params = {3, 1, 8, 1, 0, 40, 10, 6, 7, 4};
    psk::SeedRandom(12345);
    for (auto _ : state) {
        psk::ResetModelState();
        psk::InitCarrierPhases();
        psk::InitGraphicsInMemory();
        psk::DrawRun();
        benchmark::DoNotOptimize(psk::Screen().Pixels[130][100]);
    }
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
