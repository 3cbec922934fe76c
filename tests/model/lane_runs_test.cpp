// Every lane path against RunModel, run by run: the same correlations to
// the bit and the same decisions under every rule, over random
// configurations with and without receiver noise.
#include "model/lane_runs.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/draws.h"
#include "model/parameters.h"
#include "model/text.h"

namespace psk::model {
namespace {

// Draws one configuration, each field from a range the model accepts; the caller asserts this with
// ParametersAccepted. The order of the picks is part of the sequence: adding or moving one changes
// every later configuration of the same seed.
ModelParams RandomParameters(std::mt19937& random) {
    auto pick = [&](int low, int high) {
        return static_cast<std::int16_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    // A field that is not drawn below keeps its initial value, which for EbN0Tenths means receiver
    // noise off.
    ModelParams params{};
    params.PhaseMode = pick(0, 3);
    params.FrameModulation = pick(0, 1);
    // Shifting 2 by 0, 1 or 2 gives the accepted level counts 2, 4 and 8.
    params.PhaseLevels = static_cast<std::int16_t>(2 << pick(0, 2));
    params.RandomSymbols = pick(0, 1);
    // One configuration in three gets a single harmonic, an odd number from 2 * 1 + 5 = 7 to 2 *
    // 12 + 5 = 29; the others get 0.
    params.SingleHarmonic = pick(0, 2) == 0 ? static_cast<std::int16_t>(2 * pick(1, 12) + 5) : 0;
    params.NoiseLevel = pick(0, 1) == 0 ? 0 : pick(1, 99);
    params.WindowStart = pick(0, 35);
    params.EchoDelay = pick(3, 20);
    params.EchoGain = pick(0, 15);
    params.EchoExtraDelay = pick(0, 10);
    const ParameterField& ebn0 = ParameterFields[FindParameterField("EbN0")];
    if (pick(0, 1) == 1) params.EbN0Tenths = pick(ebn0.Lowest, ebn0.Highest);
    return params;
}

// UsableLanePath cuts a path that is too wide down to the widest one available, so a path that
// comes back unchanged can run here. Wider paths are left out of the tests rather than failing
// them.
std::vector<LanePath> PathsOfThisProcessor() {
    std::vector<LanePath> paths;
    for (LanePath path : {LanePath::Scalar, LanePath::Sse2, LanePath::Avx2, LanePath::Avx512})
        if (UsableLanePath(path) == path) paths.push_back(path);
    return paths;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal; it also lets a NaN match a NaN with the
// same bits.
bool SameBits(Real a, Real b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Names the path, seed and configuration in a failure message, enough to repeat the run alone. The
// values stand without their names, in the order of ListParameters; Eb/N0 is added at the end in
// tenths of a dB, also when it is off.
std::string Describe(const ModelParams& p, std::uint32_t seed, LanePath path) {
    std::string text = Text(LanePathName(path), " seed ", std::to_string(seed), ":");
    for (const ParameterEntry& entry : ListParameters(p))
        text.append(Text(" ", entry.Value));
    return Text(text, " EbN0 ", std::to_string(p.EbN0Tenths));
}

TEST(LaneRuns, EveryPathGivesRunModelsCorrelationsAndDecisionsToTheBit) {
    const std::vector<LanePath> paths = PathsOfThisProcessor();
    ASSERT_FALSE(paths.empty());
    std::mt19937 random(20270102);
    auto expected = std::make_unique<RunResult[]>(PrefixLanes);
    auto lanes = std::make_unique<RunResult[]>(PrefixLanes);
    auto prefixes = std::make_unique<GeneratorPrefixes>();
    auto normals = std::make_unique<NormalPrefixes>();
    for (int config = 0; config < 300; ++config) {
        const ModelParams params = RandomParameters(random);
        ASSERT_TRUE(ParametersAccepted(params)) << config;
        const auto tables = std::make_unique<RunTables>(params);
        // Decides for both the fill and the run whether normals are passed: with the noise off
        // both get a null pointer.
        const bool receiverNoise = ReceiverNoiseOn(params);
        std::uint32_t seeds[PrefixLanes];
        // Every lane gets a seed, even if fewer runs are compared, because the fill takes the full
        // set of PrefixLanes seeds.
        for (std::uint32_t& seed : seeds)
            seed = static_cast<std::uint32_t>(random());
        // Between 1 and PrefixLanes runs, so batches that do not fill a whole vector are covered
        // too: 3 runs on the four-lane Avx2 path, for example. Only these first lanes are
        // compared.
        const int count = static_cast<int>(random() % PrefixLanes) + 1;
        // RunModel takes its own draws; each path fills the prefixes as the
        // sweep does, only the draws a run takes and the normals its window
        // needs.
        for (int l = 0; l < count; ++l) {
            GeneratorDraws draws(seeds[l]);
            // A fresh state for each run keeps the reference of one lane independent of the lanes
            // before it.
            ModelState state{};
            RunModel(*tables, draws, state, expected[l]);
        }
        // The expected results are computed once per configuration. The prefix, normal and result
        // buffers are shared by the paths, and each path fills them again from the same seeds.
        for (const LanePath path : paths) {
            FillLanePrefixes(path, seeds, *tables, *prefixes,
                             receiverNoise ? normals.get() : nullptr);
            RunLanes(path, *tables, *prefixes, receiverNoise ? normals.get() : nullptr, count,
                     lanes.get());
            for (int l = 0; l < count; ++l) {
                const std::string what = Describe(params, seeds[l], path);
                // Frames and subcarriers are counted from 1, so element 0 of these arrays is not
                // compared.
                for (int k = 1; k <= FrameCount; ++k) {
                    const FrameResult& want = expected[l].Frames[k];
                    const FrameResult& got = lanes[l].Frames[k];
                    for (int j = 1; j <= SubcarrierCount; ++j) {
                        ASSERT_TRUE(SameBits(want.CorrC[j], got.CorrC[j]))
                            << what << " frame " << k << " subcarrier " << j;
                        ASSERT_TRUE(SameBits(want.CorrS[j], got.CorrS[j])) << what;
                        ASSERT_TRUE(SameBits(want.PhaseIncrement[j], got.PhaseIncrement[j]))
                            << what;
                        const SubcarrierResult& a = want.Evaluation.Subcarriers[j];
                        const SubcarrierResult& b = got.Evaluation.Subcarriers[j];
                        ASSERT_EQ(a.Qc, b.Qc) << what;
                        ASSERT_EQ(a.Qs, b.Qs) << what;
                        ASSERT_EQ(a.Dx, b.Dx) << what;
                        ASSERT_EQ(a.Dy, b.Dy) << what;
                        ASSERT_EQ(a.Verdict, b.Verdict) << what;
                    }
                }
                // The same TallyRun counts both results, so a difference here comes from the run
                // results and not from the counting.
                for (const DecisionRule rule :
                     {DecisionRule::Quantised, DecisionRule::Exact, DecisionRule::Nearest}) {
                    RunTally want, got;
                    TallyRun(*tables, expected[l], rule, want);
                    TallyRun(*tables, lanes[l], rule, got);
                    for (int j = 1; j <= SubcarrierCount; ++j) {
                        ASSERT_EQ(want.Subcarriers[j].Decided, got.Subcarriers[j].Decided) << what;
                        ASSERT_EQ(want.Subcarriers[j].Errors, got.Subcarriers[j].Errors) << what;
                        ASSERT_EQ(want.Subcarriers[j].BitErrors, got.Subcarriers[j].BitErrors)
                            << what;
                    }
                }
            }
        }
    }
}

TEST(LaneRuns, EveryPathFillsTheScalarPrefixesWordForWordAndNormalForNormal) {
    std::mt19937 random(7);
    auto want = std::make_unique<GeneratorPrefixes>();
    auto got = std::make_unique<GeneratorPrefixes>();
    auto wantNormals = std::make_unique<NormalPrefixes>();
    auto gotNormals = std::make_unique<NormalPrefixes>();
    for (int config = 0; config < 40; ++config) {
        ModelParams params = RandomParameters(random);
        // 0 is a real setting, 0 dB, and not the off value. It turns receiver noise on in every
        // configuration, so there are always normals to compare.
        params.EbN0Tenths = 0;
        const auto tables = std::make_unique<RunTables>(params);
        std::uint32_t seeds[PrefixLanes];
        for (std::uint32_t& seed : seeds)
            seed = static_cast<std::uint32_t>(random());
        // The reference is filled only as far as a run of this configuration draws, and its
        // normals only for the window of the tables. The lane paths have to arrive at the same
        // limits from the tables alone.
        FillGeneratorPrefixes(seeds, *want, DrawsPerRun(params));
        FillNormalPrefixes(seeds, *wantNormals, tables->WindowFirst, tables->WindowLast);
        for (const LanePath path : PathsOfThisProcessor()) {
            FillLanePrefixes(path, seeds, *tables, *got, gotNormals.get());
            // Checked first because Used bounds the loop below; a path that filled fewer outputs
            // stops here.
            ASSERT_EQ(got->Used, want->Used);
            for (int i = 0; i < want->Used; ++i)
                for (int l = 0; l < PrefixLanes; ++l)
                    ASSERT_EQ(got->Outputs[i][l], want->Outputs[i][l]) << LanePathName(path);
            // Compares the whole array and not just the window, so a path must also agree with the
            // scalar fill on the samples outside WindowFirst to WindowLast.
            for (int l = 0; l < PrefixLanes; ++l)
                for (int i = 0; i < ReceiverNoiseSamples; ++i)
                    ASSERT_TRUE(SameBits(gotNormals->Normals[l][i], wantNormals->Normals[l][i]))
                        << LanePathName(path) << " lane " << l << " normal " << i;
        }
    }
}

TEST(LaneRuns, PathsByNameAndWidth) {
    for (const LanePath path : {LanePath::Scalar, LanePath::Sse2, LanePath::Avx2, LanePath::Avx512})
        EXPECT_EQ(LanePathNamed(LanePathName(path)), path);
    // An unknown name gives an empty result, not some default path.
    EXPECT_FALSE(LanePathNamed("avx1024"));
    EXPECT_EQ(LaneWidth(LanePath::Avx2), 4);
    // A narrower path than the processor's is used as asked; a wider one is
    // cut to the widest it has.
    EXPECT_EQ(UsableLanePath(LanePath::Scalar), LanePath::Scalar);
    // Holds on any processor: asking for the widest path in the list gives either that path or the
    // widest one there is.
    EXPECT_EQ(UsableLanePath(LanePath::Avx512), WidestLanePath());
}

}  // namespace
}  // namespace psk::model
