/*
 * Checks the prefix generator, which computes the first random outputs of PrefixLanes seeds side
 * by side, against generators that run one seed at a time. Each test fills the shared prefix
 * arrays from a set of seeds, then walks the lanes and compares each with a reference started from
 * that lane's seed. PrefixDraws reads one lane of a filled GeneratorPrefixes, so the fill has to
 * come before any draw. All comparisons are exact, with no tolerance for the normals either.
 */
#include <cstdint>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "model/generator_prefix.h"

namespace psk::model {
namespace {

// The standard generator's first outputs, lane by lane: seeds at both ends
// of the range, std::mt19937's default seed, and eight consecutive seeds as
// a sweep hands them in.
TEST(GeneratorPrefixes, AreTheStandardGeneratorsFirstOutputs) {
    const std::uint32_t seedSets[][PrefixLanes] = {
        {0, 1, 5489, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 12345, 2718281828u},
        {4000000000u, 4000000001u, 4000000002u, 4000000003u, 4000000004u, 4000000005u, 4000000006u,
         4000000007u},
    };
    const auto prefixes = std::make_unique<GeneratorPrefixes>();
    for (const auto& seeds : seedSets) {
        FillGeneratorPrefixes(seeds, *prefixes);
        for (int lane = 0; lane < PrefixLanes; ++lane) {
            // The reference is called once per index, so output i of the lane is matched with call
            // i of a fresh generator.
            std::mt19937 reference(seeds[lane]);
            for (int i = 0; i < MaxDrawsPerRun; ++i)
                ASSERT_EQ(prefixes->Outputs[i][lane], reference())
                    << "seed " << seeds[lane] << " output " << i;
        }
    }
}

TEST(GeneratorPrefixes, LaneDrawsAreTheSeedsGeneratorDraws) {
    // Single draws and runs of draws mixed, with different bounds, up to the
    // last output a run may take.
    const std::uint32_t seeds[PrefixLanes] = {9, 8, 7, 6, 5, 4, 3, 2};
    const auto prefixes = std::make_unique<GeneratorPrefixes>();
    FillGeneratorPrefixes(seeds, *prefixes);
    for (int lane = 0; lane < PrefixLanes; ++lane) {
        PrefixDraws draws(*prefixes, lane);
        GeneratorDraws reference(seeds[lane]);
        int taken = 0;
        while (taken < MaxDrawsPerRun) {
            ASSERT_EQ(draws.Below(31), reference.Below(31)) << lane << " " << taken;
            ++taken;
            int many[70];
            // A full round takes 1 + 70 outputs. Near the end the run is cut to what is left, down
            // to an empty one if the single draw took the last output.
            const int count = std::min(70, MaxDrawsPerRun - taken);
            draws.BelowEach(10, {many, static_cast<std::size_t>(count)});
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(many[i], reference.Below(10)) << lane << " " << taken + i;
            taken += count;
        }
    }
}

TEST(NormalPrefixes, AreTheReceiverNoiseOfEachLanesSeed) {
    const std::uint32_t seeds[PrefixLanes] = {0, 1, 5489, 0xFFFFFFFFu, 77, 78, 79, 2718281828u};
    const auto normals = std::make_unique<NormalPrefixes>();
    FillNormalPrefixes(seeds, *normals);
    const auto prefixes = std::make_unique<GeneratorPrefixes>();
    FillGeneratorPrefixes(seeds, *prefixes);
    for (int lane = 0; lane < PrefixLanes; ++lane) {
        Real expected[ReceiverNoiseSamples];
        GeneratorDraws(seeds[lane]).ReceiverNormals(expected);
        Real fromLanes[ReceiverNoiseSamples];
        // With the normals passed in and without them, the same call must give the same samples.
        PrefixDraws(*prefixes, lane, normals.get()).ReceiverNormals(fromLanes);
        Real fromSeed[ReceiverNoiseSamples];
        PrefixDraws(*prefixes, lane).ReceiverNormals(fromSeed);
        for (int i = 0; i < ReceiverNoiseSamples; ++i) {
            ASSERT_EQ(fromLanes[i], expected[i]) << "seed " << seeds[lane] << " normal " << i;
            ASSERT_EQ(fromSeed[i], expected[i]) << "seed " << seeds[lane] << " normal " << i;
        }
    }
}

TEST(GeneratorPrefixesDeathTest, ADrawPastTheRunsOutputsEndsTheProgram) {
    const std::uint32_t seeds[PrefixLanes] = {};
    const auto prefixes = std::make_unique<GeneratorPrefixes>();
    FillGeneratorPrefixes(seeds, *prefixes);
    PrefixDraws draws(*prefixes, 3);
    int all[MaxDrawsPerRun];
    // Takes all MaxDrawsPerRun outputs in one go, so the next single draw is the first one past
    // the end.
    draws.BelowEach(2, all);
    EXPECT_DEATH(draws.Below(2), "");
}

}  // namespace
}  // namespace psk::model
