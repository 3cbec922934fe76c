#include <gtest/gtest.h>

#include "sweep/progress_line.h"

namespace psk::sweep {
namespace {

TEST(ProgressLine, SaysHowFarHowFastAndHowLongAndFitsAnEightyColumnTerminal) {
    EXPECT_EQ(ProgressLine(0, 1000, 0, 79), "[----------------] 0 % 0 of 1000 runs");
    EXPECT_EQ(ProgressLine(520000, 1000000, 2.0, 79),
              "[########--------] 52 % 520000 of 1000000 runs, 260000 runs/s, 2 s left");
    EXPECT_EQ(ProgressLine(1000000, 1000000, 4.0, 79),
              "[################] 100 % 1000000 of 1000000 runs, 250000 runs/s, 0 s left");
    // A hundred points of a billion runs each: the bar gives way first.
    const std::string big = ProgressLine(522240, 100000000000, 0.276, 79);
    EXPECT_EQ(big, "0 % 522240 of 100000000000 runs, 1892173 runs/s, 14 h 40 min left");
    EXPECT_LE(big.size(), 79u);
    EXPECT_LE(ProgressLine(99999999999, 100000000000, 0.001, 79).size(), 79u);
}

// On a narrower terminal the parts give way in turn, and the line never
// takes more than the width it was given.
TEST(ProgressLine, FitsTheWidthItIsGiven) {
    const std::string counts = "52 % 520000 of 1000000 runs";
    const struct {
        std::size_t Width;
        std::string Line;
    } cases[] = {
        {71, "[########--------] " + counts + ", 260000 runs/s, 2 s left"},
        {70, counts + ", 260000 runs/s, 2 s left"},
        {52, counts + ", 260000 runs/s, 2 s left"},
        {51, counts + ", 2 s left"},
        {37, counts + ", 2 s left"},
        {36, counts},
        {27, counts},
        {10, "52 % 52000"},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressLine(520000, 1000000, 2.0, c.Width), c.Line) << c.Width;
}

}  // namespace
}  // namespace psk::sweep
