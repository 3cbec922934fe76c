#include <cmath>
#include <cstring>
#include <ostream>

#include "display/run_picture.h"
#include "display/screen_layout.h"
#include "model/evaluation.h"
#include "model_fixture.h"

namespace psk {
namespace {

using psk::testing::FreshPicture;
using psk::testing::ModelTest;

class EvaluationTest : public ModelTest {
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
}  // namespace psk
