// The digests of many seeded runs, one line each, for comparing two builds
// of the model: the program's and the browser page's (WebAssembly, whose C
// library is another one). Both print the same lines when every function
// of the C library that a run reaches gives the same bits in both.
//
// The runs reach the library through the run's tables (cos and sin of the
// sample angles, of the correlator's window, of the frame drift and of the
// phase steps) and through the receiver noise's sigma (pow). Those inputs
// depend on the window start, the phase fields and, for sigma, on the
// levels and Eb/N0 alone, so the runs below take every window start with
// every combination of the phase fields, and every Eb/N0 with every number
// of levels; the other fields and the seeds vary along.
//
// A line: the ten file values, Eb/N0 in tenths ("off" without receiver
// noise), the seed and the digest of the whole RunResult.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "model/run_model.h"
#include "support/run_digest.h"

namespace {

using namespace psk::model;

void PrintDigest(const ModelParams& params, std::uint32_t seed) {
    const auto tables = std::make_unique<RunTables>(params);
    GeneratorDraws draws(seed);
    const auto state = std::make_unique<ModelState>();
    const auto result = std::make_unique<RunResult>();
    RunModel(*tables, draws, *state, *result);
    std::printf("%d %d %d %d %d %d %d %d %d %d ", params.PhaseMode, params.FrameModulation,
                params.PhaseLevels, params.RandomSymbols, params.SingleHarmonic, params.NoiseLevel,
                params.WindowStart, params.EchoDelay, params.EchoGain, params.EchoExtraDelay);
    if (ReceiverNoiseOn(params))
        std::printf("%d", params.EbN0Tenths);
    else
        std::printf("off");
    std::printf(" %" PRIu32 " %016" PRIx64 "\n", seed, psk::testing::RunDigest(*result));
}

std::int16_t Field(int value) {
    return static_cast<std::int16_t>(value);
}

}  // namespace

int main() {
    constexpr int Levels[] = {2, 4, 8};
    const ParameterField& EbN0 = ParameterFields[FindParameterField("EbN0")];
    int i = 0;
    for (int phaseMode = 0; phaseMode <= 3; ++phaseMode)
        for (int frameModulation = 0; frameModulation <= 1; ++frameModulation)
            for (int levels : Levels)
                for (int randomSymbols = 0; randomSymbols <= 1; ++randomSymbols)
                    for (int windowStart = 0; windowStart <= 35; ++windowStart, ++i) {
                        ModelParams params{Field(phaseMode),
                                           Field(frameModulation),
                                           Field(levels),
                                           Field(randomSymbols),
                                           Field(i % 13 == 0 ? 0 : 5 + 2 * (i % 13)),
                                           Field(i * 37 % 100),
                                           Field(windowStart),
                                           Field(3 + i % 18),
                                           Field(i % 16),
                                           Field(i % 11)};
                        const std::uint32_t seed = 1 + static_cast<std::uint32_t>(i) * 2654435761u;
                        PrintDigest(params, seed);
                        params.EbN0Tenths = Field(EbN0.Lowest + i * 7 % 501);
                        PrintDigest(params, seed);
                    }
    for (int levels : Levels)
        for (int tenths = EbN0.Lowest; tenths <= EbN0.Highest; ++tenths, ++i) {
            ModelParams params{3, 1, Field(levels), 1, 0, 0, 10, 5, 0, 0};
            params.EbN0Tenths = Field(tenths);
            PrintDigest(params, static_cast<std::uint32_t>(i));
        }
    return 0;
}
