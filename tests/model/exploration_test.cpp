#include "model/exploration.h"

#include <string>

#include <gtest/gtest.h>

namespace psk {
namespace {

TEST(StepAcceptedValue, StepsThroughAcceptedValuesAndStopsAtTheEnds) {
    struct Case {
        const char* Field;
        int From;
        int Steps;
        int To;
    };
    const Case cases[] = {
        {"PhaseLevels", 2, 1, 4},       {"PhaseLevels", 4, 1, 8},
        {"PhaseLevels", 8, 1, 8},       {"PhaseLevels", 8, -1, 4},
        {"PhaseLevels", 2, -1, 2},      {"SingleHarmonic", 0, 1, 7},
        {"SingleHarmonic", 7, -1, 0},   {"SingleHarmonic", 0, 10, 25},
        {"SingleHarmonic", 25, 10, 29}, {"SingleHarmonic", 29, 1, 29},
        {"NoiseLevel", 95, 10, 99},     {"WindowStart", 3, -10, 0},
        {"EchoDelay", 3, -1, 3},        {"EchoDelay", 12, 1, 13},
        {"PhaseMode", 2, 0, 2},
    };
    for (const Case& c : cases) {
        const ParameterField& field = ParameterFields[FindParameterField(c.Field)];
        EXPECT_EQ(StepAcceptedValue(field, c.From, c.Steps), c.To)
            << c.Field << " " << c.From << " " << c.Steps;
    }
}

}  // namespace
}  // namespace psk
