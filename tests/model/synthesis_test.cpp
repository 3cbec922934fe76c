#include <cmath>
#include <cstring>
#include <ostream>

#include "model/phase_source.h"
#include "model/synthesis.h"
#include "model/model_fixture.h"

namespace psk::model {
namespace {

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

}  // namespace
}  // namespace psk::model
