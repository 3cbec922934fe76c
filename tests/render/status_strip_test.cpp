// The status strip's rows, glyph by glyph: each cell where the cells
// before it end, a free pixel row between text rows, only the selected
// row in the highlight colour, and nothing else drawn.
#include "render/status_strip.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/font8x8.h"
#include "render/label_pixels.h"

using namespace psk::model;

namespace psk::render {
namespace {

// Six text rows, nine pixels apart: eight of the font and a free one.
constexpr int Rows = 6;
constexpr int Pitch = 9;
constexpr int Grey = 7;     // palette light grey: every cell not selected
constexpr int Yellow = 14;  // palette yellow: the selected cell alone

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

std::unique_ptr<Surface> Strip(const ExplorationState& state, std::string_view pointed = {}) {
    auto surface = std::make_unique<Surface>();
    DrawStatusStrip(*surface, state, pointed);
    return surface;
}

void ExpectStrip(const ExplorationState& state, const std::vector<Segment> (&rows)[Rows],
                 std::string_view pointed = {}) {
    const auto surface = Strip(state, pointed);
    EXPECT_EQ(surface->Picture().Background, ColourBlue);
    int bits = 0;
    for (int row = 0; row < Rows; ++row) {
        int x = 8;
        for (const Segment& segment : rows[row]) {
            psk::testing::ExpectText(*surface, x, Pitch * row, segment.Text.c_str(), true,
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

const std::string Keys =
    " Up/Dn row Lt/Rt value PgUp/Dn x10 Space seed S save W write R read Return end";

// The accepted values, and at the row's end, a character short of the
// right edge, the keys of errors with the rule the marks follow.
std::string Accepted(const std::string& accepted, const char* rule) {
    const std::string keys = std::string("E error D ") + rule;
    return accepted + std::string(78 - accepted.size() - keys.size(), ' ') + keys;
}

TEST(StatusStrip, TheFieldsTheSeedTheReceiverNoiseTheAcceptedValuesAndTheKeysStandInRows) {
    const ModelParams params{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
    // The seed in the colour of every cell but the selected one.
    ExpectStrip({params, 123, 6},
                {{{" PhaseMode 1  FrameModulation 1  PhaseLevels 4  RandomSymbols 0 ", Grey}},
                 {{" SingleHarmonic 0  NoiseLevel 0 ", Grey}, {">WindowStart 10 ", Yellow},
                  {" EsN0 off  PhaseNoise 0 ", Grey}},
                 {{" EchoDelay 5  EchoGain 7  EchoExtraDelay 2  Seed 123  EbN0 off ", Grey}},
                 {{" FrequencyOffset 0  Fading off  RicianK 0  Doppler 0 ", Grey}},
                 {{Accepted(" WindowStart accepts 0 to 35", "quantised"), Grey}},
                 {{Keys, Grey}}});

    ModelParams noisy = params;
    noisy.EbN0Tenths = -95;
    ExpectStrip({noisy, 4294967295u, FindParameterField("EbN0")},
                {{{" PhaseMode 1  FrameModulation 1  PhaseLevels 4  RandomSymbols 0 ", Grey}},
                 {{" SingleHarmonic 0  NoiseLevel 0  WindowStart 10  EsN0 off  PhaseNoise 0 ", Grey}},
                 {{" EchoDelay 5  EchoGain 7  EchoExtraDelay 2  Seed 4294967295 ", Grey},
                  {">EbN0 -9.5 ", Yellow}},
                 {{" FrequencyOffset 0  Fading off  RicianK 0  Doppler 0 ", Grey}},
                 {{Accepted(" EbN0 accepts off or -10 to 40 dB", "quantised"), Grey}},
                 {{Keys, Grey}}});

    ExpectStrip({params, 0, 4, DecisionRule::Nearest},
                {{{" PhaseMode 1  FrameModulation 1  PhaseLevels 4  RandomSymbols 0 ", Grey}},
                 {{">SingleHarmonic 0 ", Yellow},
                  {" NoiseLevel 0  WindowStart 10  EsN0 off  PhaseNoise 0 ", Grey}},
                 {{" EchoDelay 5  EchoGain 7  EchoExtraDelay 2  Seed 0  EbN0 off ", Grey}},
                 {{" FrequencyOffset 0  Fading off  RicianK 0  Doppler 0 ", Grey}},
                 {{Accepted(" SingleHarmonic accepts 0 or an odd number from 7 to 29", "nearest"), Grey}},
                 {{Keys, Grey}}});
}

// What the mouse rests on takes the accepted values' and the keys' rows,
// and a line too long for two the row of the fields beyond the file too,
// so that its end, the verdict and its limit, shows.
TEST(StatusStrip, WhatThePointerRestsOnShowsToItsEnd) {
    const ModelParams params{1, 1, 8, 0, 0, 40, 10, 5, 3, 0};
    const std::vector<Segment> fields[3] = {
        {{">PhaseMode 1 ", Yellow}, {" FrameModulation 1  PhaseLevels 8  RandomSymbols 0 ", Grey}},
        {{" SingleHarmonic 0  NoiseLevel 40  WindowStart 10  EsN0 off  PhaseNoise 0 ", Grey}},
        {{" EchoDelay 5  EchoGain 3  EchoExtraDelay 0  Seed 9  EbN0 off ", Grey}}};
    const std::vector<Segment> beyond = {
        {" FrequencyOffset 0  Fading off  RicianK 0  Doppler 0 ", Grey}};
    ExpectStrip({params, 9, 0}, {fields[0], fields[1], fields[2], beyond,
                                  {{" spectrum, frame 2, subcarrier 3 (harmonic 11): amplitude 25.00", Grey}},
                                  {}},
                "spectrum, frame 2, subcarrier 3 (harmonic 11): amplitude 25.00");
    ExpectStrip(
        {params, 9, 0},
        {fields[0], fields[1], fields[2],
         {{" error mark, subcarrier 3 (harmonic 11), frame 2 against frame 1: sent 45 deg", Grey}},
         {{" (symbol 1 of 8), measured 71.6 deg: off by 26.6 deg, 4.2 deg beyond the", Grey}},
         {{" allowed +-22.332 deg", Grey}}},
        "error mark, subcarrier 3 (harmonic 11), frame 2 against frame 1: sent 45 deg (symbol 1 "
        "of 8), measured 71.6 deg: off by 26.6 deg, 4.2 deg beyond the allowed +-22.332 deg");
}

// At the widest values, the largest seed and each selection, every row
// leaves a character free at the right edge as at the left, and the strip
// holds in its height with the last text row at its bottom.
TEST(StatusStrip, EveryRowFitsWithAMarginAtTheWidestValues) {
    ModelParams widest{3, 1, 8, 1, 29, 99, 35, 20, 15, 10, 395};
    widest.FrequencyOffset = -99;
    widest.Fading = 1;
    widest.RicianK = 20;
    widest.Doppler = 49;
    widest.PhaseNoise = 299;
    EXPECT_EQ(StripHeight, Rows * Pitch - 1);
    for (int selected = 0; selected < ExploreRows; ++selected) {
        SCOPED_TRACE(selected);
        const auto surface = Strip({widest, 4294967295u, selected, DecisionRule::Quantised});
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (surface->Picture().Pixels[y][x] != ColourBlack) {
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        EXPECT_LT(right, ScreenWidth - 8);
        EXPECT_LT(bottom, StripHeight);
        EXPECT_GE(bottom, StripHeight - 8);
    }
}

}  // namespace
}  // namespace psk::render
