#include <cmath>
#include <cstring>
#include <ostream>

#include "display/run_picture.h"
#include "display/screen_layout.h"
#include "model/phase_source.h"
#include "model/synthesis.h"
#include "model_fixture.h"

namespace psk {
namespace {

using psk::testing::FreshPicture;
using psk::testing::ModelTest;
using psk::testing::StreamAngle;

class SynthesisTest : public ModelTest {
  protected:
    // The multitone sum written straight from its definition, with the angle
    // taken from the sample count: the reference for the direct path.
    Real DirectSample(int k, int s) const {
        Real sum = 0;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const int h = HarmonicOf(j);
            if (Params.SingleHarmonic == 0 || Params.SingleHarmonic == h)
                sum += std::cos(h * StreamAngle(k, s) - Model.CarrierPhase[j]);
        }
        return sum / PeriodSamples;
    }

    void SetUp() override {
        ModelTest::SetUp();
        // Irregular phases, so that no sample is zero and all differ.
        const Real phases[13] = {0, 0.3, 2.0, 4.1, 1.7, 5.9, 0.8, 3.3, 2.6, 4.8, 1.1, 6.0, 3.9};
        for (int j = 1; j <= SubcarrierCount; ++j)
            Model.CarrierPhase[j] = phases[j];
    }

    // Runs frames 1..frames and keeps, per frame, what was received and
    // what was transmitted.
    void RunFrames(int frames) {
        const auto tables = Tables();
        for (int k = 1; k <= frames; ++k) {
            SynthesizeFrame(k, *tables, Draws, Model);
            std::memcpy(Rx[k], Model.RxSamples, sizeof Model.RxSamples);
            std::memcpy(Tx[k], Model.TxHistory, sizeof Model.TxHistory);
        }
    }

    Real Rx[FrameCount + 1][SampleSlots + 1] = {};
    Real Tx[FrameCount + 1][SampleSlots + 1] = {};
};

TEST_F(SynthesisTest, AngleRunsOnAcrossFramesFromZero) {
    const auto tables = Tables();
    SynthesizeFrame(1, *tables, Draws, Model);
    EXPECT_EQ(tables->SampleAngle[1][1], 0);
    EXPECT_NEAR(Model.RxSamples[1], DirectSample(1, 1), 1e-15);  // angle 0
    EXPECT_NEAR(tables->SampleAngle[1][SamplesPerFrame], 69 * SampleStep, 1e-12);
    // First samples of frames 2..4 lie at 5pi/3, 4pi/3 and pi.
    const Real firstAngle[FrameCount + 1] = {0, 0, 5 * Pi / 3, 4 * Pi / 3, Pi};
    for (int k = 2; k <= FrameCount; ++k) {
        EXPECT_NEAR(StreamAngle(k, 1), firstAngle[k], 1e-12);
        EXPECT_NEAR(tables->SampleAngle[k][1], firstAngle[k], 1e-12);
        SynthesizeFrame(k, *tables, Draws, Model);
        for (int s = 1; s <= SamplesPerFrame; ++s)
            ASSERT_NEAR(Model.RxSamples[s], DirectSample(k, s), 1e-13) << k << " " << s;
    }
}

TEST_F(SynthesisTest, GainZeroReceivesTheDirectPathWhateverTheNoise) {
    Params.NoiseLevel = 99;
    Params.EchoGain = 0;
    Draws.Seed(3);
    RunFrames(FrameCount);
    for (int k = 1; k <= FrameCount; ++k)
        for (int s = 1; s <= SamplesPerFrame; ++s)
            ASSERT_NEAR(Rx[k][s], DirectSample(k, s), 1e-13) << k << " " << s;
    EXPECT_EQ(Draws.Count(), 4u * 70u);
}

TEST_F(SynthesisTest, WithoutNoiseTransmittedEqualsDirectAndNothingIsDrawn) {
    Params.EchoGain = 7;
    RunFrames(2);
    for (int k = 1; k <= 2; ++k)
        for (int s = 1; s <= SamplesPerFrame; ++s)
            ASSERT_NEAR(Tx[k][s], DirectSample(k, s), 1e-13);
    EXPECT_EQ(Draws.Count(), 0u);
    for (int s = SamplesPerFrame + 1; s <= SampleSlots; ++s) {
        EXPECT_EQ(Model.RxSamples[s], 0);
        EXPECT_EQ(Model.TxHistory[s], 0);
    }
}

TEST_F(SynthesisTest, NoiseTermFollowsTheUnsignedTable) {
    // Scripted draws r = s mod 10; the term added to the sum is
    // NoiseLevel * w / 5 * 1e-5 with w = r - 5 modulo 65536.
    const Real term[10] = {0.131062, 0.131064, 0.131066, 0.131068, 0.13107,
                           0,        0.000002, 0.000004, 0.000006, 0.000008};
    int script[SamplesPerFrame];
    for (int s = 1; s <= SamplesPerFrame; ++s)
        script[s - 1] = s % 10;
    Draws.Script({script, script + SamplesPerFrame});
    Params.NoiseLevel = 37;
    SynthesizeFrame(1, *Tables(), Draws, Model);
    for (int s = 1; s <= SamplesPerFrame; ++s) {
        const Real added = (Model.TxHistory[s] - Model.RxSamples[s]) * PeriodSamples;
        EXPECT_NEAR(added, term[s % 10] * 37, 1e-12) << s;
        EXPECT_GE(added, 0);
    }
    ASSERT_EQ(Draws.Count(), 70u);
    for (std::size_t i = 0; i < 70; ++i)
        EXPECT_EQ(Draws.Bound(i), 10);
}

// Which transmitted sample the echo of sample s of frame k carries:
// frame 0 stands for the silence before frame 1.
struct EchoCase {
    int Delay;
    int Extra;
    int Frame;
    int Sample;
    int SourceFrame;  // 0: no echo term at all, or a still-empty entry
    int SourceSample;
};

void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << "delay " << c.Delay << "+" << c.Extra << ", frame " << c.Frame << " sample " << c.Sample
        << " echoes frame " << c.SourceFrame << " sample " << c.SourceSample;
}

class EchoTest : public SynthesisTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, EchoesTheSampleThatLiesTheDelayEarlier) {
    const EchoCase c = GetParam();
    Params.EchoDelay = static_cast<std::int16_t>(c.Delay);
    Params.EchoExtraDelay = static_cast<std::int16_t>(c.Extra);
    Params.EchoGain = 10;
    RunFrames(c.Frame);
    const Real echo = Rx[c.Frame][c.Sample] - DirectSample(c.Frame, c.Sample);
    const Real source = c.SourceFrame == 0 ? 0 : Tx[c.SourceFrame][c.SourceSample];
    EXPECT_NEAR(echo, source, 1e-13);
    if (c.SourceFrame != 0) {
        EXPECT_GT(std::abs(source), 1e-6);  // a sample that shows
    }
}

INSTANTIATE_TEST_SUITE_P(
    Indices, EchoTest,
    ::testing::Values(EchoCase{5, 0, 1, 5, 0, 0},     // frame 1 starts in silence
                      EchoCase{5, 0, 1, 6, 1, 1},     //
                      EchoCase{5, 0, 2, 1, 1, 66},    // from the previous frame
                      EchoCase{5, 3, 2, 17, 2, 12},   // last sample of the plain delay
                      EchoCase{5, 3, 2, 18, 2, 10},   // first sample of the extra delay
                      EchoCase{5, 3, 2, 34, 2, 26},   // last sample of the extra delay
                      EchoCase{5, 3, 2, 35, 2, 30},   // plain delay again
                      EchoCase{20, 10, 1, 20, 0, 0},  // direct path only
                      EchoCase{20, 10, 1, 21, 0, 0},  // wraps to entry 61, still empty
                      EchoCase{20, 10, 1, 30, 0, 0},  // wraps to entry 70, still empty
                      EchoCase{20, 10, 1, 31, 1, 1}, EchoCase{20, 10, 2, 18, 1, 58},
                      EchoCase{20, 10, 3, 21, 2, 61}, EchoCase{20, 10, 4, 30, 3, 70},
                      EchoCase{20, 10, 4, 70, 4, 50}));

TEST_F(SynthesisTest, GainScalesTheEchoInTenths) {
    Params.EchoGain = 15;
    Params.EchoDelay = 3;
    RunFrames(2);
    EXPECT_NEAR(Rx[2][40] - DirectSample(2, 40), 1.5 * Tx[2][37], 1e-13);
}

TEST_F(SynthesisTest, SingleHarmonicSoundsWithItsOwnSubcarriersPhase) {
    Params.SingleHarmonic = 29;
    SynthesizeFrame(1, *Tables(), Draws, Model);
    for (int s = 1; s <= SamplesPerFrame; ++s) {
        const Real expected = std::cos(29 * StreamAngle(1, s) - Model.CarrierPhase[12]) / 84;
        ASSERT_NEAR(Model.RxSamples[s], expected, 1e-13) << s;
    }
}

class SignalTraceTest : public ModelTest {
  protected:
    // Draws frame k's trace from the received samples in the model state.
    void DrawTrace(int k) {
        FrameResult frame{};
        std::memcpy(frame.RxSamples, Model.RxSamples, sizeof frame.RxSamples);
        DrawSignalTrace(*Picture, k, Params, frame);
    }
};

TEST_F(SignalTraceTest, DotsMarkersTickAndScaledPoints) {
    // All phases 0: sample 1 of frame 1 is 12/84, drawn 57 above the row.
    Params.WindowStart = 10;
    SynthesizeFrame(1, *Tables(), Draws, Model);
    DrawTrace(1);
    EXPECT_EQ(At(12, 100 - 57), ColourWhite);
    for (int i = 1; i <= SamplesPerFrame; ++i) {
        const int x = 2 * i + 10;
        const int y = 100 - static_cast<int>(std::lround(Model.RxSamples[i] * 400));
        const bool underTick = i == SamplesPerFrame && y >= 98 && y <= 102;
        EXPECT_EQ(At(x, y), underTick ? ColourGreen : ColourWhite) << i;
        if (y != 100) {
            EXPECT_EQ(At(x, 100), ColourGreen) << i;
        }
        EXPECT_EQ(At(x + 1, 100), ColourBlack) << i;  // a dotted baseline
    }
    // Window markers at samples 10 and 51, from row 90 to 110.
    for (int x : {30, 112}) {
        EXPECT_EQ(At(x, 89), ColourBlack);
        EXPECT_EQ(At(x, 111), ColourBlack);
        for (int y = 90; y <= 110; ++y)
            if (y != 100 - std::lround(Model.RxSamples[(x - 10) / 2] * 400)) {
                EXPECT_EQ(At(x, y), ColourGreen) << x << "," << y;
            }
    }
    // End tick at sample 70, x = 150, rows 98..102, drawn over the data point.
    for (int y = 98; y <= 102; ++y)
        EXPECT_EQ(At(150, y), ColourGreen);
    EXPECT_EQ(At(150, 97), ColourBlack);
    EXPECT_EQ(At(150, 103), ColourBlack);
}

TEST_F(SignalTraceTest, FramesSitSideBySideAndLateWindowsHaveOneMarker) {
    struct Case {
        int WindowStart;
        int FirstMarker;   // sample, or 0 for none
        int SecondMarker;  // sample, or 0 for none
    };
    const Case cases[] = {{30, 30, 0}, {35, 35, 0}, {29, 29, 70}, {0, 0, 41}, {1, 1, 42}};
    for (const Case& c : cases) {
        FreshPicture(*Picture);
        Params.WindowStart = static_cast<std::int16_t>(c.WindowStart);
        Model = ModelState{};  // silent frame: the data points lie on the row
        DrawTrace(3);
        for (int i = 1; i <= SamplesPerFrame; ++i) {
            const int x = 2 * i + 10 + 280;
            const bool marker = i == c.FirstMarker || i == c.SecondMarker;
            EXPECT_EQ(At(x, 90), marker ? ColourGreen : ColourBlack)
                << "start " << c.WindowStart << " sample " << i;
            // The end tick covers the last data point.
            EXPECT_EQ(At(x, 100), i == SamplesPerFrame ? ColourGreen : ColourWhite);
        }
        EXPECT_EQ(At(430, 98), ColourGreen);  // tick of frame 3
        EXPECT_EQ(At(290, 98), ColourBlack);  // no tick of frame 2
    }
}

TEST_F(SignalTraceTest, SingleHarmonicIsDrawnAtScaleThousand) {
    Params.SingleHarmonic = 7;
    // Sample 1: cos(0 - 0) / 84 = 0.0119 -> 12 above the row.
    SynthesizeFrame(1, *Tables(), Draws, Model);
    DrawTrace(1);
    EXPECT_EQ(At(12, 88), ColourWhite);
    EXPECT_EQ(At(12, 100 - 5), ColourBlack);  // where scale 400 would put it
}

}  // namespace
}  // namespace psk
