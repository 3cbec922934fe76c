// A regression pin of today's arithmetic, not a golden value.
//
// The digests below were taken from the model as it computes today; no
// independent computation stands behind them. They are here because the
// pictures depend on every bit of the model's floating-point results: a
// change that regroups a sum or reorders a product moves some last bits
// without failing any test that compares within a tolerance, and that
// change must fail here. Whoever changes the arithmetic on purpose says so
// in the commit and replaces the table with the digests the failure prints.
//
// Each digest is FNV-1a (64 bits) over every field of the run's RunResult
// (support/run_digest.h); the results depend on the maths library's cos and
// sin as well, so a different C library may move them too.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/run_model.h"
#include "support/run_digest.h"

namespace psk::model {
namespace {

using psk::testing::Fnv1a;
using psk::testing::RunDigest;

TEST(RunDigest, IsFnv1aOfTheFieldsLowestByteFirst) {
    // The published FNV-1a test values: the empty input, "a", "foobar".
    const auto digest = [](const std::string& bytes) {
        Fnv1a hash;
        for (char byte : bytes)
            hash.Byte(static_cast<std::uint8_t>(byte));
        return hash.Value();
    };
    EXPECT_EQ(digest(""), 0xcbf29ce484222325u);
    EXPECT_EQ(digest("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(digest("foobar"), 0x85944171f73967e8u);
    Fnv1a one;
    one.Word(1);  // the bytes 01 00 00 00 00 00 00 00
    EXPECT_EQ(one.Value(), digest(std::string("\x01\0\0\0\0\0\0\0", 8)));

    // Every field counts: one bit of one late field changes the digest.
    const auto result = std::make_unique<RunResult>();
    const std::uint64_t zero = RunDigest(*result);
    result->Frames[4].Evaluation.Subcarriers[12].Verdict = Decision::Error;
    EXPECT_NE(RunDigest(*result), zero);
}

struct PinnedRun {
    const char* What;
    ModelParams Params;
    std::uint32_t Seed;
    std::uint64_t Digest;
};

// Covering noise, the echo and its extra delay, random symbols and start
// phases, a single harmonic, a late and a zero window start, each of 2, 4
// and 8 levels. Digests as taken on x86-64 with Debian 12's glibc 2.36.
const PinnedRun PinnedRuns[] = {
    {"noise with fixed steps, four levels", {0, 1, 4, 0, 0, 60, 10, 5, 0, 0}, 1,
     0x1549b7e793047d81u},
    {"echo with extra delay", {1, 1, 4, 0, 0, 0, 12, 7, 9, 4}, 2,
     0xc8a1eb88dc261c72u},
    {"random symbols of eight levels", {2, 1, 8, 1, 0, 0, 10, 5, 0, 0}, 3,
     0x0b840cbb2b243ac9u},
    {"random start phases, two levels", {3, 1, 2, 0, 0, 0, 10, 5, 0, 0}, 4,
     0x24d15f20b0d45e03u},
    {"single harmonic 13 with noise and echo", {1, 1, 4, 1, 13, 30, 10, 5, 6, 2}, 5,
     0x8115f2b44137f1c9u},
    {"late window, cut at the frame's end", {3, 1, 8, 1, 0, 20, 35, 20, 15, 10}, 6,
     0xb02232c34caabf45u},
    {"window from sample 0", {3, 1, 2, 1, 0, 45, 0, 3, 8, 0}, 7,
     0x5168750914125f0eu},
    {"no frame modulation", {1, 0, 4, 1, 0, 10, 20, 9, 5, 3}, 8,
     0xf77ffb4dc365a265u},
    {"every draw, heaviest noise", {3, 1, 8, 1, 0, 99, 12, 7, 9, 4}, 4294967295u,
     0x5ce14f6bc5301560u},
};

TEST(RegressionPin, TodaysArithmeticGivesTheseDigests) {
    for (const PinnedRun& run : PinnedRuns) {
        const auto tables = std::make_unique<RunTables>(run.Params);
        GeneratorDraws draws(run.Seed);
        const auto state = std::make_unique<ModelState>();
        const auto result = std::make_unique<RunResult>();
        RunModel(*tables, draws, *state, *result);
        char shown[19];
        std::snprintf(shown, sizeof shown, "0x%016llx",
                      static_cast<unsigned long long>(RunDigest(*result)));
        EXPECT_EQ(RunDigest(*result), run.Digest) << run.What << ": " << shown;
    }
}

}  // namespace
}  // namespace psk::model
