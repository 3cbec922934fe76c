// The module as the program meets it, and the figures it refuses.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "figure/figure_drawing.h"
#include "figure/figure_fixtures.h"
#include "figure/figure_interface.h"
#include "support/temp_folder.h"

namespace psk::figure {
namespace {

using testing::FigureData;

// Loads the figure module with dlopen and compares its drawing with the one the test calls
// directly, then gives the drawing figures, a writer and a font setup that must make it fail. A
// drawing answers in three ways: a result that is zero on success, a reason in the error buffer,
// and bytes handed piece by piece to a writer callback. The tests read these together, so a
// refusal has to bring a non-zero result and the expected reason. Figures start as FigureData from
// the fixtures, and any change to that data comes before the call to Figure that yields the
// psk_figure to draw.
TEST(FigureModuleTest, InitGivesTheDrawingOnlyToItsOwnInterfaceVersion) {
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load
    // with dlerror's text instead of surfacing in the middle of a drawing.
    void* module = dlopen(PSK_FIGURE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto init =
        reinterpret_cast<psk_figure_module_init_function>(dlsym(module, PSK_FIGURE_MODULE_INIT));
    ASSERT_NE(init, nullptr);
    // The versions on either side are refused as well as 0, so the check has to be for equality: a
    // module that took older or newer callers would fail here.
    for (int other : {0, PSK_FIGURE_INTERFACE_VERSION - 1, PSK_FIGURE_INTERFACE_VERSION + 1})
        EXPECT_EQ(init(other), nullptr) << other;
    const psk_figure_draw_function draw = init(PSK_FIGURE_INTERFACE_VERSION);
    ASSERT_NE(draw, nullptr);
    // The module's drawing is this drawing, byte for byte.
    FigureData data = testing::TwoCurvesWithTheory();
    const psk_figure& figure = data.Figure(PSK_FIGURE_SVG);
    std::string bytes;
    char error[128] = "";
    EXPECT_EQ(draw(
                  &figure,
                  [](void* context, const unsigned char* b, std::size_t n) {
                      // Appends because the bytes may come in several calls. The lambda captures
                      // nothing, which lets it convert to a plain function pointer; the string
                      // reaches it through context.
                      static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(b),
                                                                 n);
                      return 0;
                  },
                  &bytes, error, sizeof error),
              0)
        << error;
    EXPECT_EQ(bytes, testing::Draw(figure).Bytes);
    // Comes after the last use of init and draw, since both point into the module's code and may
    // dangle once it is unloaded.
    dlclose(module);
}

struct FaultCase {
    const char* Name;
    FigureData (*Make)();
    // Damages the figure that Make has just built. Fault is compared with the whole error text, so
    // a case should break one rule only, or another check could answer first.
    std::function<void(FigureData&)> Spoil;
    const char* Fault;
};

class FigureFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FigureFaultTest, IsRefusedWithItsReasonAndNothingWritten) {
    FigureData data = GetParam().Make();
    GetParam().Spoil(data);
    const testing::DrawnFigure drawn = testing::Draw(data.Figure(PSK_FIGURE_PNG));
    EXPECT_NE(drawn.Result, 0);
    EXPECT_EQ(drawn.Error, GetParam().Fault);
    EXPECT_EQ(drawn.Bytes, "");
}

// Each case spoils a fixture in one respect. NineCurves, for example, copies the first curve until
// there are nine, one past the limit of 8. The names become part of the test names, so they must
// be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, FigureFaultTest,
    ::testing::Values(
        FaultCase{"NoPanel", testing::TwoCurvesWithTheory, [](FigureData& d) { d.Panels.clear(); },
                  "a figure needs a panel"},
        FaultCase{"NineCurves", testing::TwoCurvesWithTheory,
                  [](FigureData& d) { d.Panels[0].Curves.resize(9, d.Panels[0].Curves[0]); },
                  "a panel holds more than 8 curves"},
        FaultCase{"RateOutsideInterval", testing::TwoCurvesWithTheory,
                  [](FigureData& d) { d.Panels[0].Curves[1].Points[3].low = 0.9; },
                  "a point's rate and interval are not 0 <= low <= rate <= high"},
        FaultCase{"MoreErrorsThanDecided", testing::TwoCurvesWithTheory,
                  [](FigureData& d) { d.Panels[0].Curves[0].Points[0].errors = 200000; },
                  "a point has more errors than decisions"},
        FaultCase{"ValueNotANumber", testing::TwoCurvesWithTheory,
                  [](FigureData& d) { d.Panels[0].Curves[0].Points[1].x = NAN; },
                  "a point's value is not a finite number"},
        FaultCase{"NegativeTheory", testing::TwoCurvesWithTheory,
                  [](FigureData& d) { d.Panels[0].Curves[0].Theory[4] = -1e-3; },
                  "a theory value is negative or infinite"},
        FaultCase{"MapValuesNotIncreasing", testing::MapWithBlankCell,
                  [](FigureData& d) {
                      // Still three finite values, as in the fixture, so only the order is wrong:
                      // 1 follows 2.
                      d.Panels[0].MapX = {0, 2, 1};
                  },
                  "a map's values are not finite and increasing"},
        FaultCase{
            "MapAndCurves", testing::MapWithBlankCell,
            [](FigureData& d) { d.Panels.push_back(testing::TwoCurvesWithTheory().Panels[0]); },
            "a figure mixes maps with curves"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FigureWriteTest, AWriterThatFailsStopsTheFigureWithItsReason) {
    FigureData data = testing::TwoCurvesWithTheory();
    for (psk_figure_format format : {PSK_FIGURE_PNG, PSK_FIGURE_SVG, PSK_FIGURE_PDF}) {
        int calls = 0;
        char error[128] = "";
        const int result = RenderFigure(
            &data.Figure(format),
            [](void* context, const unsigned char*, std::size_t) {
                ++*static_cast<int*>(context);
                // Any call is refused, whereas the writer in the module test returns 0 to go on.
                return 1;
            },
            &calls, error, sizeof error);
        EXPECT_NE(result, 0) << format;
        EXPECT_STREQ(error, "the figure's bytes could not be written") << format;
        // The first refusal ends the writing.
        EXPECT_EQ(calls, 1) << format;
    }
}

// With a fontconfig that finds no font, cairo would draw with a face of its
// own that has no minus sign: every exponent a box, and a PDF without the
// font. The figure is refused instead, in every format, and drawn again
// once the font is found.
TEST(FigureFontTest, AFigureWithoutItsFontIsRefusedWithItsReason) {
    const testing::TempFolder folder;
    folder.Write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const std::string config = (folder.Path() / "empty.conf").string();
    FigureData data = testing::TwoCurvesWithTheory();
    for (psk_figure_format format : {PSK_FIGURE_PNG, PSK_FIGURE_SVG, PSK_FIGURE_PDF}) {
        // Set anew for each format, after the previous round has drawn with the font. A font
        // lookup remembered from that round would let this drawing succeed and fail the test.
        ASSERT_EQ(setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);
        const testing::DrawnFigure without = testing::Draw(data.Figure(format));
        // Unset before the checks, so that the second drawing and later tests in this process find
        // the font again.
        ASSERT_EQ(unsetenv("FONTCONFIG_FILE"), 0);
        EXPECT_NE(without.Result, 0) << format;
        EXPECT_TRUE(without.Bytes.empty()) << without.Bytes.size() << " bytes, format " << format;
        // rfind with position 0 matches only at the start, so the message may go on after these
        // words.
        EXPECT_EQ(std::string(without.Error).rfind("the figures' font DejaVu Sans is missing", 0), 0u)
            << without.Error;
        const testing::DrawnFigure with = testing::Draw(data.Figure(format));
        EXPECT_EQ(with.Result, 0) << with.Error;
    }
}

}  // namespace
}  // namespace psk::figure
