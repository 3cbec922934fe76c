// Drawing a frame's results: the signal trace and the evaluation's points.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "model/evaluation.h"
#include "model/synthesis.h"
#include "render/picture_fixture.h"
#include "render/run_picture.h"
#include "render/screen_layout.h"

using namespace psk::model;

namespace psk::render {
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

// A point of a frame's trace: the sample value the test sets and the row
// of the plot area where its point stands, worked out by hand; -1 for a
// point beyond the plot area's top edge.
struct TracePoint {
    int Sample;
    Real Value;
    int Row;
};

class SignalTraceTest : public PictureTest {
  protected:
    // Sets the samples of Frame and draws it as frame k.
    void DrawTrace(int k, std::initializer_list<TracePoint> points) {
        for (const TracePoint& p : points)
            Frame.RxSamples[p.Sample] = p.Value;
        DrawSignalTrace(*Picture, k, Params, Frame);
    }

    // The whole plot area as frame k's trace leaves it on an empty picture:
    // in the column 2i + 10 + 140 (k - 1) of every sample i a green dot on
    // row 100 and the sample's white point (on row 100 for a sample left at
    // zero); green lines over rows 90..110 at the window's markers, and
    // over rows 98..102 at sample 70, drawn over the point; all else black.
    void ExpectTrace(int k, std::initializer_list<TracePoint> points,
                     std::initializer_list<int> markers) const {
        std::vector<std::vector<int>> expected(PlotBottom - PlotTop + 1,
                                               std::vector<int>(PlotRight - PlotLeft + 1));
        for (int i = 1; i <= SamplesPerFrame; ++i) {
            const int x = 2 * i + 10 + 140 * (k - 1);
            int row = 100;
            for (const TracePoint& p : points)
                if (p.Sample == i) row = p.Row;
            expected[100][x] = ColourGreen;
            for (int marker : markers)
                if (marker == i)
                    for (int y = 90; y <= 110; ++y)
                        expected[y][x] = ColourGreen;
            if (row >= 0) expected[row][x] = ColourWhite;
            if (i == SamplesPerFrame)
                for (int y = 98; y <= 102; ++y)
                    expected[y][x] = ColourGreen;
        }
        int differing = 0;
        for (int y = 0; y <= PlotBottom - PlotTop; ++y)
            for (int x = 0; x <= PlotRight - PlotLeft; ++x)
                if (At(x, y) != expected[y][x] && ++differing <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << At(x, y) << ", not "
                                  << expected[y][x];
                }
        EXPECT_EQ(differing, 0);
    }

    FrameResult Frame{};
};

TEST_F(SignalTraceTest, PointsStandAtFourHundredTimesTheSampleRoundedHalfAway) {
    // All harmonics: scale 400, up the screen for positive values.
    // 0.00125 is stored 2.6e-20 above itself; times 400 that is 0.5 + 1e-17,
    // which rounds to 0.5 exactly, and a half goes away from zero. 0.03125
    // is exact, and so is 12.5. A point one row above the plot area is
    // clipped, not wrapped.
    const std::initializer_list<TracePoint> points = {
        {3, 0.0125, 95},    {4, -0.02, 108},   {5, 0.00125, 99}, {6, -0.00125, 101},
        {7, 0.03125, 87},   {8, -0.03125, 113}, {9, 0.0124, 95},  {11, 0.0011, 100},
        {12, 0.0013, 99},   {13, 0.25, 0},     {14, -0.8, 420},  {15, 0.2525, -1},
        {51, 0.0125, 95},  // over the second marker
        {70, 0.00125, 99},  // under the end tick
    };
    Params.WindowStart = 10;  // markers at samples 10 and 51
    DrawTrace(1, points);
    ExpectTrace(1, points, {10, 51});
}

TEST_F(SignalTraceTest, SingleHarmonicIsDrawnAtScaleThousand) {
    // 0.0125 is stored 6.9e-19 above itself; times 1000 that is less than
    // half of 12.5's last bit above 12.5, so exactly 12.5: 13 rows up.
    const std::initializer_list<TracePoint> points = {
        {3, 0.0625, 37}, {4, -0.0625, 163}, {5, 0.02, 80},   {6, 0.0125, 87},
        {7, -0.0005, 101}, {8, 0.0015, 98}, {9, -0.32, 420}, {20, 0.101, -1},
    };
    Params.SingleHarmonic = 7;
    Params.WindowStart = 35;  // one marker: the window ends past the frame
    DrawTrace(2, points);
    ExpectTrace(2, points, {35});
}

TEST_F(SignalTraceTest, ASynthesisedFrameIsDrawnFromItsReceivedSamples) {
    // All phases 0, so sample 1 of frame 1 is the sum of twelve cos 0 over
    // 84: 12/84 = 0.143, 57 rows up at scale 400; harmonic 7 alone gives
    // 1/84 = 0.0119, 12 rows up at scale 1000.
    struct Case {
        int SingleHarmonic;
        int Row;
    };
    for (const Case& c : {Case{0, 100 - 57}, Case{7, 100 - 12}}) {
        FreshPicture(*Picture);
        Model = ModelState{};
        Params.SingleHarmonic = static_cast<std::int16_t>(c.SingleHarmonic);
        SynthesizeFrame(1, *Tables(), Draws, Model);
        std::memcpy(Frame.RxSamples, Model.RxSamples, sizeof Frame.RxSamples);
        DrawSignalTrace(*Picture, 1, Params, Frame);
        EXPECT_EQ(At(12, c.Row), ColourWhite) << c.SingleHarmonic;
        for (int y = 0; y <= 420; ++y)
            if (y != c.Row && y != 100) {
                EXPECT_EQ(At(12, y), ColourBlack) << c.SingleHarmonic << " row " << y;
            }
    }
}

TEST_F(SignalTraceTest, FramesSitSideBySideAndLateWindowsHaveOneMarker) {
    struct Case {
        int WindowStart;
        std::initializer_list<int> Markers;  // samples
    };
    const Case cases[] = {{30, {30}}, {35, {35}}, {29, {29, 70}}, {0, {41}}, {1, {1, 42}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.WindowStart);
        FreshPicture(*Picture);
        Params.WindowStart = static_cast<std::int16_t>(c.WindowStart);
        Frame = FrameResult{};  // a silent frame: the points lie on the row
        DrawTrace(3, {});
        ExpectTrace(3, {}, c.Markers);
        EXPECT_EQ(At(430, 98), ColourGreen);  // tick of frame 3
        EXPECT_EQ(At(290, 98), ColourBlack);  // no tick of frame 2
    }
}

}  // namespace
}  // namespace psk::render
