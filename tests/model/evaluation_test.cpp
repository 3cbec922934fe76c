#include "model/evaluation.h"

#include <gtest/gtest.h>

namespace psk::model {
namespace {

TEST(DecideSymbol, ToleranceOfEachLevelCount) {
    struct Case {
        int Levels;
        int Dx, Dy;
        Real Delta;
        Decision Expected;
    };
    const Case cases[] = {
        {2, 0, 0, 0, Decision::None},  // no offset, nothing to decide
        {8, 0, 0, Pi, Decision::None},
        {2, 0, 2, 0, Decision::Correct},  // exactly 90 degrees off: u = 0 still holds
        {2, -2, 0, 0, Decision::Error},
        {2, -2, 0, Pi, Decision::Correct},   // turned back by the step sent
        {4, 2, 2, 0, Decision::Correct},     // 45 degrees: u / r = 0.70711
        {4, 99, 100, 0, Decision::Error},    // u / r = 0.70354
        {4, 2, 4, 0, Decision::Error},       // u / r = 0.447, well inside the half plane
        {8, 100, 41, 0, Decision::Correct},  // u / r = 0.92525
        {8, 300, 124, 0, Decision::Error},   // u / r = 0.92417, above cos 22.5 degrees
        {8, 2, 2, 0, Decision::Error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideSymbol(c.Levels, c.Dx, c.Dy, c.Delta), c.Expected)
            << "M " << c.Levels << " (" << c.Dx << ", " << c.Dy << ") delta " << c.Delta;
}

}  // namespace
}  // namespace psk::model
