// Drawing a frame's results: the signal trace and the evaluation's points.
#include <cmath>
#include <cstring>
#include <ostream>

#include "model/evaluation.h"
#include "model/synthesis.h"
#include "render/picture_fixture.h"
#include "render/run_picture.h"
#include "render/screen_layout.h"

namespace psk {
namespace {

using psk::testing::FreshPicture;
using psk::testing::PictureTest;

class EvaluationTest : public PictureTest {
  protected:
    // Correlator output of every subcarrier in frame k: magnitude m at angle a.
    void SetOutputs(int k, Real m, Real a) {
        for (int j = 1; j <= SubcarrierCount; ++j) {
            Model.CorrC[HarmonicOf(j)][k] = m * std::cos(a);
            Model.CorrS[HarmonicOf(j)][k] = m * std::sin(a);
        }
    }

    static int Column(int h, int k) { return 2 * h + 50 + 140 * (k - 1); }

    // Evaluates frame k from the model state and draws its points.
    FrameEvaluation Evaluate(int k) {
        const FrameEvaluation evaluation = EvaluateFrame(k, *Tables(), Model);
        DrawFrameEvaluation(*Picture, k, evaluation);
        return evaluation;
    }
};

struct StepCase {
    int Degrees;
    int Qc, Qs;          // cosine and sine products
    int PlaneX, PlaneY;  // phase-plane point
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.Degrees << " degrees";
}

class CleanStepTest : public EvaluationTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CleanStepTest, ProductsAndPointsDependOnlyOnTheStep) {
    const StepCase c = GetParam();
    const Real delta = c.Degrees * Pi / 180;
    for (int levels : {2, 4, 8}) {
        FreshPicture(*Picture);
        Params.PhaseLevels = static_cast<std::int16_t>(levels);
        const Real offset = 0.7;  // the constant angle of a clean subcarrier cancels
        SetOutputs(1, 0.25, offset);
        SetOutputs(2, 0.25, offset + delta);
        for (int j = 1; j <= SubcarrierCount; ++j)
            Model.PhaseIncrement[j] = delta;
        const FrameEvaluation evaluation = Evaluate(2);
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const SubcarrierResult& result = evaluation.Subcarriers[j];
            EXPECT_EQ(result.Qc, c.Qc);
            EXPECT_EQ(result.Qs, c.Qs);
            EXPECT_EQ(result.Dx, 2 * c.Qc);
            EXPECT_EQ(result.Dy, 2 * c.Qs);
            EXPECT_EQ(result.Verdict, Decision::Correct) << "M " << levels << " j " << j;
            const int x = Column(HarmonicOf(j), 2);
            EXPECT_EQ(At(x, 185), ColourWhite) << j;  // A = 25
            EXPECT_EQ(At(x, 250 - c.Qc), ColourWhite) << j;
            EXPECT_EQ(At(x, 310 - c.Qs), ColourWhite) << j;
            EXPECT_EQ(At(x, ErrorMarkRow), ColourBlack) << "M " << levels << " j " << j;
        }
        EXPECT_EQ(At(c.PlaneX, c.PlaneY), ColourWhite);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightSteps, CleanStepTest,
    ::testing::Values(StepCase{0, 6, 0, 112, 320}, StepCase{45, 4, -4, 108, 328},
                      StepCase{90, 0, -6, 100, 332}, StepCase{135, -4, -4, 92, 328},
                      StepCase{180, -6, 0, 88, 320}, StepCase{225, -4, 4, 92, 312},
                      StepCase{270, 0, 6, 100, 308}, StepCase{315, 4, 4, 108, 312}));

TEST_F(EvaluationTest, FrameOneDrawsOnlyTheSpectrum) {
    SetOutputs(1, 0.25, 0.3);
    Evaluate(1);
    int white = 0;
    for (int y = 0; y <= 420; ++y)
        for (int x = 0; x <= 580; ++x)
            white += At(x, y) == ColourWhite;
    EXPECT_EQ(white, 12);
    for (int h = 7; h <= 29; h += 2)
        EXPECT_EQ(At(Column(h, 1), 185), ColourWhite);
    EXPECT_EQ(At(64, 185), ColourWhite);
    EXPECT_EQ(At(108, 185), ColourWhite);
}

TEST_F(EvaluationTest, DecisionThresholdsAreStrictAndExact) {
    // Previous (10, 0), now (10, -10): q_c = q_s = 1, so (dx, dy) = (2, 2),
    // exactly 45 degrees off the transmitted step 0: u / r = 0.70711.
    struct Case {
        int Levels;
        bool Mark;
    };
    const Case cases[] = {{2, false}, {4, false}, {8, true}};
    for (const Case& c : cases) {
        FreshPicture(*Picture);
        Params.PhaseLevels = static_cast<std::int16_t>(c.Levels);
        Model.CorrC[13][1] = 0.1;
        Model.CorrC[13][2] = 0.1;
        Model.CorrS[13][2] = -0.1;
        Evaluate(2);
        EXPECT_EQ(At(Column(13, 2), 250 - 1), ColourWhite);
        EXPECT_EQ(At(Column(13, 2), 310 - 1), ColourWhite);
        EXPECT_EQ(At(102, 318), ColourWhite);
        EXPECT_EQ(At(Column(13, 2), ErrorMarkRow), c.Mark ? ColourWhite : ColourBlack) << c.Levels;
    }
}

TEST_F(EvaluationTest, WrongStepsAreMarkedAtTheirOwnColumn) {
    // Measured 135 degrees, transmitted 0: an error for every M.
    for (int levels : {2, 4, 8}) {
        FreshPicture(*Picture);
        Params.PhaseLevels = static_cast<std::int16_t>(levels);
        Model.CorrC[25][2] = 0.25;
        Model.CorrC[25][3] = 0.25 * std::cos(3 * Pi / 4);
        Model.CorrS[25][3] = 0.25 * std::sin(3 * Pi / 4);
        Evaluate(3);
        EXPECT_EQ(At(Column(25, 3), ErrorMarkRow), ColourWhite) << levels;
        EXPECT_EQ(At(Column(23, 3), ErrorMarkRow), ColourBlack) << levels;
    }
    // Measured 180 degrees against transmitted 180: no error even for M = 2.
    Params.PhaseLevels = 2;
    FreshPicture(*Picture);
    SetOutputs(1, 0.25, 0);
    SetOutputs(2, 0.25, Pi);
    for (int j = 1; j <= SubcarrierCount; ++j)
        Model.PhaseIncrement[j] = Pi;
    Evaluate(2);
    for (int h = 7; h <= 29; h += 2)
        EXPECT_EQ(At(Column(h, 2), ErrorMarkRow), ColourBlack);
}

TEST_F(EvaluationTest, WeakProductsGiveNoDecision) {
    // |product| below 100 truncates to 0 on both axes: points on the
    // baselines and the plane's centre, no mark even for a wrong step.
    Params.PhaseLevels = 8;
    SetOutputs(1, 0.05, 0);
    SetOutputs(2, 0.05, 2.0);
    for (int j = 1; j <= SubcarrierCount; ++j)
        Model.PhaseIncrement[j] = Pi / 4;
    const FrameEvaluation evaluation = Evaluate(2);
    for (int j = 1; j <= SubcarrierCount; ++j)
        EXPECT_EQ(evaluation.Subcarriers[j].Verdict, Decision::None) << j;
    for (int h = 7; h <= 29; h += 2) {
        EXPECT_EQ(At(Column(h, 2), 250), ColourWhite);
        EXPECT_EQ(At(Column(h, 2), 310), ColourWhite);
        EXPECT_EQ(At(Column(h, 2), 205), ColourWhite);  // A = 5
        EXPECT_EQ(At(Column(h, 2), ErrorMarkRow), ColourBlack);
    }
    EXPECT_EQ(At(100, 320), ColourWhite);
}

TEST_F(EvaluationTest, NegativeProductsTruncateTowardZero) {
    // 625 cos 135 = -441.94 rounds to -442 and divides to -4, not -5.
    SetOutputs(1, 0.25, 0);
    SetOutputs(2, 0.25, 3 * Pi / 4);
    Evaluate(2);
    EXPECT_EQ(At(Column(7, 2), 254), ColourWhite);
    EXPECT_EQ(At(Column(7, 2), 255), ColourBlack);
}

TEST_F(EvaluationTest, FarPointsAreClippedNotWrapped) {
    // Products of about 3.28e6 give q_c = q_s = 32800 and dx = dy = 65600:
    // far outside the plot area (a 16-bit wrap would bring both back to 64,
    // on screen).
    const Real m = std::sqrt(3280050.0 / std::cos(Pi / 4)) / 100;
    SetOutputs(1, m, 0);
    SetOutputs(2, m, -Pi / 4);
    std::uint8_t before[ScreenHeight][ScreenWidth];
    std::memcpy(before, Picture->Picture().Pixels, sizeof before);
    Evaluate(2);
    EXPECT_EQ(std::memcmp(before, Picture->Picture().Pixels, sizeof before), 0);
}

class SignalTraceTest : public PictureTest {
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
