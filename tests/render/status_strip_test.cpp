// The status strip's rows, glyph by glyph: each cell where the cells
// before it end, and nothing else drawn.
#include "render/status_strip.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/font8x8.h"
#include "render/label_pixels.h"

namespace psk {
namespace {

// A run of text in one colour; each strip row is a few of them from the
// left margin of one character on.
struct Segment {
    std::string Text;
    int Colour;
};

int SetBits(const std::string& text) {
    int bits = 0;
    for (char c : text)
        for (std::uint8_t row : Font8x8[c - FontFirstChar])
            bits += std::popcount(row);
    return bits;
}

void ExpectStrip(const ExplorationState& state, const std::vector<Segment> (&rows)[StripRows]) {
    const auto surface = std::make_unique<Surface>();
    DrawStatusStrip(*surface, state);
    EXPECT_EQ(surface->Picture().Background, ColourBlue);
    int bits = 0;
    for (int row = 0; row < StripRows; ++row) {
        int x = 8;
        for (const Segment& segment : rows[row]) {
            psk::testing::ExpectText(*surface, x, 8 * row, segment.Text.c_str(), true,
                                     segment.Colour);
            x += 8 * static_cast<int>(segment.Text.size());
            bits += SetBits(segment.Text);
        }
    }
    int drawn = 0;
    for (const auto& line : surface->Picture().Pixels)
        for (std::uint8_t pixel : line)
            drawn += pixel != ColourBlack;
    EXPECT_EQ(drawn, bits);
}

constexpr int Green = ColourGreen;
constexpr int White = ColourWhite;
const std::string Keys =
    "Up/Down field  Left/Right value  PgUp/PgDn x10  Space new seed  S save  W write";

TEST(StatusStrip, TheFieldsTheSeedAndTheReceiverNoiseStandInRows) {
    const ModelParams params{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
    // The noise off: its cell after the seed, the rest where it stood before
    // the receiver noise had a cell.
    ExpectStrip({params, 123, 6},
                {{{" PhaseMode 1  FrameModulation 1  PhaseLevels 4  RandomSymbols 0 ", Green}},
                 {{" SingleHarmonic 0  NoiseLevel 0 ", Green}, {">WindowStart 10 ", White}},
                 {{" EchoDelay 5  EchoGain 7  EchoExtraDelay 2 ", Green},
                  {" Seed 123 ", White},
                  {" EbN0 off ", Green}},
                 {{Keys, Green}}});

    ModelParams noisy = params;
    noisy.EbN0Tenths = -95;
    ExpectStrip({noisy, 4294967295u, EbN0Row},
                {{{" PhaseMode 1  FrameModulation 1  PhaseLevels 4  RandomSymbols 0 ", Green}},
                 {{" SingleHarmonic 0  NoiseLevel 0  WindowStart 10 ", Green}},
                 {{" EchoDelay 5  EchoGain 7  EchoExtraDelay 2 ", Green},
                  {" Seed 4294967295 ", White},
                  {">EbN0 -9.5 ", White}},
                 {{Keys, Green}}});
}

}  // namespace
}  // namespace psk
