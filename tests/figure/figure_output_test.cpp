// What a figure's bytes hold: every kind of figure in every format, the
// pixels of a PNG, the paths of an SVG, the page and the text of a PDF.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_drawing.h"
#include "figure/figure_fixtures.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"

namespace psk::figure {
namespace {

using testing::FigureData;
using testing::Hex;
using testing::Point;
using testing::RgbImage;

// Draws whole figures and examines the bytes: that they repeat exactly from one drawing to the
// next, and that each format shows the right things in the right places. PNG files are read back
// as images and sampled at places worked out by hand or taken from LayOutFigure. The SVG goes
// through a Python script that lists its strokes, and the PDF through pdftoppm and pdftotext,
// which turn it into an image and into text. The output is written to a temporary folder first,
// since the image reader and the tools take a path.
const testing::Rgb8 White{255, 255, 255};
// The colours of a panel's first and second curve, as 0xRRGGBB.
constexpr unsigned Orange = 0xE69F00, SkyBlue = 0x56B4E9;

struct KindAndFormat {
    const char* Kind;
    FigureData (*Make)();
    psk_figure_format Format;
};

class FigureFormatTest : public ::testing::TestWithParam<KindAndFormat> {};

TEST_P(FigureFormatTest, DrawsTheSameBytesEveryTime) {
    FigureData data = GetParam().Make();
    const testing::DrawnFigure drawn = testing::Draw(data.Figure(GetParam().Format));
    ASSERT_EQ(drawn.Result, 0) << drawn.Error;
    // The P after \x89 is no hex digit, so the escape ends there and the text holds the first six
    // bytes of the PNG signature.
    const char* start = GetParam().Format == PSK_FIGURE_PNG   ? "\x89PNG\r\n"
                        : GetParam().Format == PSK_FIGURE_SVG ? "<?xml"
                                                              : "%PDF-";
    // rfind from position 0 can match only at the very start, so this tests a prefix without
    // searching the rest.
    EXPECT_EQ(drawn.Bytes.rfind(start, 0), 0u);
    // No date or counter of the run gets in.
    EXPECT_EQ(testing::Draw(data.Figure(GetParam().Format)).Bytes, drawn.Bytes);
    EXPECT_EQ(drawn.Bytes.find("CreationDate"), std::string::npos);
}

// Pairs the three fixtures with the three formats, nine cases in all.
std::vector<KindAndFormat> EveryKindInEveryFormat() {
    std::vector<KindAndFormat> cases;
    const std::pair<const char*, FigureData (*)()> kinds[] = {
        {"TwoCurvesWithTheory", testing::TwoCurvesWithTheory},
        {"MapWithBlankCell", testing::MapWithBlankCell},
        {"ThreePanelGrid", testing::ThreePanelGrid}};
    for (const auto& [kind, make] : kinds)
        for (psk_figure_format format : {PSK_FIGURE_PNG, PSK_FIGURE_SVG, PSK_FIGURE_PDF})
            cases.push_back({kind, make, format});
    return cases;
}

// The format's enum value picks its name, so the array must keep the order of the enum. Kind and
// format together make the name unique, which the test framework demands within a suite.
std::string KindAndFormatName(const ::testing::TestParamInfo<KindAndFormat>& info) {
    const char* formats[] = {"Png", "Svg", "Pdf"};
    return std::string(info.param.Kind) + formats[info.param.Format];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FigureFormatTest, ::testing::ValuesIn(EveryKindInEveryFormat()),
                         KindAndFormatName);

// The marker of a point has the colour of its curve and centres on (x, y),
// to a pixel.
void ExpectMarkerAt(const RgbImage& image, double x, double y, unsigned colour) {
    // Pixels are sampled at whole numbers, while the middles below are compared with the unrounded
    // place.
    const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
    // A failed ASSERT leaves only this helper, not the test that called it; it spares the middles
    // from being measured where there is no marker.
    ASSERT_TRUE(image.Near(px, py, Hex(colour))) << "no marker at " << x << ", " << y;
    // The last argument chooses the direction: true measures along x, false along y.
    EXPECT_NEAR(image.RunMiddle(px, py, Hex(colour), true), x, 1.0);
    EXPECT_NEAR(image.RunMiddle(px, py, Hex(colour), false), y, 1.0);
}

// Nothing may reach the outermost pixels, or it would be cut off at the page's edge. The tolerance
// of 0 asks for pure white, so even a faint trace of a blurred edge counts.
void ExpectWhiteEdges(const RgbImage& image) {
    for (int x = 0; x < image.Width(); ++x) {
        ASSERT_TRUE(image.Near(x, 0, White, 0)) << x;
        ASSERT_TRUE(image.Near(x, image.Height() - 1, White, 0)) << x;
    }
    for (int y = 0; y < image.Height(); ++y) {
        ASSERT_TRUE(image.Near(0, y, White, 0)) << y;
        ASSERT_TRUE(image.Near(image.Width() - 1, y, White, 0)) << y;
    }
}

class FigurePngTest : public testing::TempFolderTest {
  protected:
    // The figure drawn as a PNG file `name` and read back.
    RgbImage Drawn(const psk_figure& figure, const char* name) {
        Folder.Write(name, testing::Draw(figure).Bytes);
        return RgbImage(Folder / name);
    }
};

TEST_F(FigurePngTest, WhitePageWithEachMarkerAtThePixelOfItsValue) {
    FigureData data = testing::HandWorkedFigure();
    const psk_figure& figure = data.Figure(PSK_FIGURE_PNG);
    const RgbImage image = Drawn(figure, "hand.png");
    ASSERT_TRUE(image.Read);
    EXPECT_EQ(image.Width(), 1600);
    EXPECT_EQ(image.Height(), 1200);
    ExpectWhiteEdges(image);
    // The numbers worked out by hand (see HandWorkedFigure), and the
    // layout's own.
    ExpectMarkerAt(image, 250.37, 335, Orange);
    ExpectMarkerAt(image, 1509.63, 805, Orange);
    const FigureLayout layout = LayOutFigure(figure);
    ExpectMarkerAt(image, layout.DeviceX(0, 10), layout.DeviceY(0, 1e-3), Orange);

    FigureData two = testing::TwoCurvesWithTheory();
    const psk_figure& family = two.Figure(PSK_FIGURE_PNG);
    const RgbImage second = Drawn(family, "two.png");
    ASSERT_TRUE(second.Read);
    const FigureLayout familyLayout = LayOutFigure(family);
    for (std::size_t c = 0; c < 2; ++c) {
        const psk_figure_point& point = family.panels[0].curves[c].points[2];
        ExpectMarkerAt(second, familyLayout.DeviceX(0, point.x),
                       familyLayout.DeviceY(0, point.rate), c == 0 ? Orange : SkyBlue);
    }
}

TEST_F(FigurePngTest, TheTheorysLegendShowsTheColoursOfItsLines) {
    FigureData data = testing::TwoCurvesWithTheory();
    const psk_figure& figure = data.Figure(PSK_FIGURE_PNG);
    const RgbImage image = Drawn(figure, "two.png");
    ASSERT_TRUE(image.Read);
    const FigureLayout layout = LayOutFigure(figure);
    ASSERT_EQ(layout.Legend[2].Sample, FigureLegendSample::Theory);
    // Along the sample's row, from its left end for 60 units (18 points).
    int orange = 0, blue = 0, grey = 0;
    const int y = static_cast<int>(std::lround(layout.Legend[2].Middle));
    for (int x = static_cast<int>(layout.Legend[2].Left); x < layout.Legend[2].Left + 60; ++x) {
        orange += image.Near(x, y, Hex(Orange), 20);
        blue += image.Near(x, y, Hex(SkyBlue), 20);
        grey += image.Near(x, y, Hex(0x555555), 20);
    }
    EXPECT_GT(orange, 5);
    EXPECT_GT(blue, 5);
    EXPECT_EQ(grey, 0);
}

TEST_F(FigurePngTest, AnApproximationIsDottedInItsCurvesColourAndNamedInTheLegend) {
    // Only the second curve has an approximation, three times its theory:
    // its dots lie in that curve's colour at those values, and the legend
    // names it after the theory with a sample of that colour alone.
    FigureData data = testing::TwoCurvesWithTheory();
    for (const double theory : data.Panels[0].Curves[1].Theory)
        data.Panels[0].Curves[1].TheoryApprox.push_back(3 * theory);
    const psk_figure& figure = data.Figure(PSK_FIGURE_PNG);
    const RgbImage image = Drawn(figure, "approx.png");
    ASSERT_TRUE(image.Read);
    const FigureLayout layout = LayOutFigure(figure);
    ASSERT_EQ(layout.Legend.size(), 5u);
    EXPECT_EQ(layout.Legend[3].Sample, FigureLegendSample::Approx);
    EXPECT_EQ(layout.Legend[3].Text, "approximate theory (theory_approx)");
    EXPECT_EQ(layout.Legend[3].Colours, (std::vector<std::size_t>{1}));
    auto colourNear = [&](double cx, double cy, unsigned colour) {
        int found = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                found += image.Near(static_cast<int>(std::lround(cx)) + dx,
                                    static_cast<int>(std::lround(cy)) + dy, Hex(colour), 20);
        return found;
    };
    // Halfway between two points on the log scale, where no measured line runs.
    const psk_figure_curve& curve = figure.panels[0].curves[1];
    for (std::size_t i = 0; i + 1 < curve.point_count; ++i) {
        const double x = (curve.points[i].x + curve.points[i + 1].x) / 2;
        const double rate = std::sqrt(curve.theory_approx[i] * curve.theory_approx[i + 1]);
        int found = 0;
        for (int dx = -8; dx <= 8; dx += 4)
            found += colourNear(layout.DeviceX(0, x) + dx, layout.DeviceY(0, rate), SkyBlue);
        EXPECT_GT(found, 0) << i;
    }
    int blue = 0, orange = 0;
    const int y = static_cast<int>(std::lround(layout.Legend[3].Middle));
    for (int x = static_cast<int>(layout.Legend[3].Left); x < layout.Legend[3].Left + 60; ++x)
        for (int dy = -2; dy <= 2; ++dy) {
            blue += image.Near(x, y + dy, Hex(SkyBlue), 20);
            orange += image.Near(x, y + dy, Hex(Orange), 20);
        }
    EXPECT_GT(blue, 5);
    EXPECT_EQ(orange, 0);
    // Without it the legend has no such entry.
    FigureData plain = testing::TwoCurvesWithTheory();
    const FigureLayout plainLayout = LayOutFigure(plain.Figure(PSK_FIGURE_PNG));
    for (const FigureLegendEntry& entry : plainLayout.Legend)
        EXPECT_NE(entry.Sample, FigureLegendSample::Approx);
}

TEST_F(FigurePngTest, MapCellsTakeTheColoursOfTheirRatesAndBlankOnesStayWhite) {
    FigureData data = testing::MapWithBlankCell();
    const psk_figure& figure = data.Figure(PSK_FIGURE_PNG);
    const RgbImage image = Drawn(figure, "map.png");
    ASSERT_TRUE(image.Read);
    ExpectWhiteEdges(image);
    const FigureLayout layout = LayOutFigure(figure);
    auto cell = [&](double x, double y, double across = 0) {
        return std::pair<int, int>(static_cast<int>(std::lround(layout.DeviceX(0, x + across))),
                                   static_cast<int>(std::lround(layout.DeviceY(0, y))));
    };
    // The scale's decades 10^-4..10^0 over viridis: its first, middle and
    // last colour, and a quarter up for 1e-3.
    const struct {
        double X, Y;
        unsigned Colour;
    } expected[] = {{0, 10, 0x440154},
                    {1, 10, 0x21918C},
                    {2, 10, 0xFDE725},
                    {2, 20, 0x3B528B},
                    {0, 20, 0xFFFFFF}};
    for (const auto& e : expected) {
        const auto [x, y] = cell(e.X, e.Y);
        EXPECT_TRUE(image.Near(x, y, Hex(e.Colour), 3)) << e.X << ", " << e.Y;
    }
    // No errors: a grey the scale never takes, over the whole cell, and
    // the same grey in the colour key below the scale.
    for (double across : {0.0, 0.35, -0.35}) {
        const auto [x, y] = cell(1, 20, across);
        EXPECT_TRUE(image.Near(x, y, Hex(0xC8C8C8), 3)) << across;
    }
    const FigureBox& swatch = layout.ZeroSwatch;
    EXPECT_TRUE(image.Near(static_cast<int>((swatch.Left + swatch.Right) / 2),
                           static_cast<int>((swatch.Top + swatch.Bottom) / 2), Hex(0xC8C8C8), 3));
}

// The page run through Python's XML parser: its size, then each stroke
// colour of its paths, solid or dashed.
std::string SvgStrokes(FigureData& data) {
    testing::TempFolder folder;
    folder.Write("figure.svg", testing::Draw(data.Figure(PSK_FIGURE_SVG)).Bytes);
    testing::ProgramStart start;
    start.Program = "/usr/bin/python3";
    start.Args = {PSK_SOURCE_DIR "/tests/figure/svg_strokes.py", (folder / "figure.svg").string()};
    const testing::ProgramOutcome outcome = testing::RunProgram(start);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    return outcome.Out;
}

bool HasStroke(const std::string& strokes, const char* stroke) {
    return strokes.find(std::string("\n") + stroke + "\n") != std::string::npos;
}

TEST(FigureSvgTest, ParsesAsXmlWithEachCurveSolidAndItsTheoryDashed) {
    PSK_REQUIRE_TOOL("/usr/bin/python3");
    FigureData data = testing::TwoCurvesWithTheory();
    const std::string strokes = SvgStrokes(data);
    EXPECT_EQ(strokes.rfind("size 453.543307pt 340.15748pt\n", 0), 0u) << strokes;
    for (const char* stroke : {"e69f00 solid", "e69f00 dashed", "56b4e9 solid", "56b4e9 dashed"})
        EXPECT_TRUE(HasStroke(strokes, stroke)) << stroke << " in\n" << strokes;
    EXPECT_FALSE(HasStroke(strokes, "555555 dashed")) << strokes;

    // A theory both curves share is one grey line, in the legend too.
    FigureData shared;
    shared.Panels.push_back(testing::CurvesPanel(
        "", {testing::FallingCurve("quantised", 1, false), testing::FallingCurve("exact", 0, false)}));
    const std::string one = SvgStrokes(shared);
    EXPECT_TRUE(HasStroke(one, "555555 dashed")) << one;
    EXPECT_FALSE(HasStroke(one, "e69f00 dashed")) << one;
    EXPECT_FALSE(HasStroke(one, "56b4e9 dashed")) << one;
}

// Text without its spaces: where a PDF's text has spaces depends on how
// the reader guesses them from the glyphs' places.
std::string WithoutSpaces(const std::string& text) {
    // Line breaks go too, so a title that the reader splits over two lines is still found. Both
    // the text and what is looked for must pass through here.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

// The text of a PDF file, without its spaces; empty when pdftotext fails.
std::string PdfTextOf(const std::filesystem::path& pdf) {
    testing::ProgramStart toText;
    toText.Program = "/usr/bin/pdftotext";
    toText.Args = {pdf.string(), "-"};
    const testing::ProgramOutcome text = testing::RunProgram(toText);
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    return text.ExitCode == 0 ? WithoutSpaces(text.Out) : std::string();
}

TEST(FigurePdfTest, PageOfSixteenByTwelveCentimetresWithItsTitlesAndLegend) {
    PSK_REQUIRE_TOOL("/usr/bin/pdftoppm");
    PSK_REQUIRE_TOOL("/usr/bin/pdftotext");
    testing::TempFolder folder;
    FigureData data = testing::TwoCurvesWithTheory();
    const psk_figure& figure = data.Figure(PSK_FIGURE_PDF);
    folder.Write("two.pdf", testing::Draw(figure).Bytes);
    ASSERT_EQ(folder.Read("two.pdf").rfind("%PDF-", 0), 0u);

    // At 254 dots per inch a dot is a figure unit: the page is 1600 x
    // 1200 of them, with the markers where the layout puts them.
    testing::ProgramStart toImage;
    toImage.Program = "/usr/bin/pdftoppm";
    toImage.Args = {"-r",
                    "254",
                    "-png",
                    "-singlefile",
                    (folder / "two.pdf").string(),
                    (folder / "page").string()};
    const testing::ProgramOutcome converted = testing::RunProgram(toImage);
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
    const RgbImage page(folder / "page.png");
    ASSERT_TRUE(page.Read);
    EXPECT_EQ(page.Width(), 1600);
    EXPECT_EQ(page.Height(), 1200);
    ExpectWhiteEdges(page);
    const FigureLayout layout = LayOutFigure(figure);
    const psk_figure_point& point = figure.panels[0].curves[1].points[2];
    ExpectMarkerAt(page, layout.X(0, point.x), layout.Y(0, point.rate), SkyBlue);

    const std::string found = PdfTextOf(folder / "two.pdf");
    for (const std::string& expected :
         {data.Title, data.XTitle, data.YTitle, std::string("M = 2"), std::string("M = 4"),
          std::string("theory"), std::string("no errors: 95 % upper bound")})
        EXPECT_NE(found.find(WithoutSpaces(expected)), std::string::npos) << expected << " in\n"
                                                                          << found;
}

TEST(FigurePdfTest, NotesAndCategoriesAreSetAsText) {
    PSK_REQUIRE_TOOL("/usr/bin/pdftotext");
    testing::TempFolder folder;
    FigureData data;
    data.XTitle = "PhaseLevels";
    data.XCategories = {"two", "four", "eight"};
    data.Panels.push_back(testing::CurvesPanel(
        "", {{"M = 2",
              {Point(0, 1, 100, 0.005, 0.05), Point(1, 3, 100, 0.01, 0.08),
               Point(2, 9, 100, 0.05, 0.15)},
              {},
              "0.5 dB worse than theory"}}));
    folder.Write("notes.pdf", testing::Draw(data.Figure(PSK_FIGURE_PDF)).Bytes);
    const std::string found = PdfTextOf(folder / "notes.pdf");
    for (const char* expected : {"M=2,0.5dBworsethantheory", "two", "four", "eight"})
        EXPECT_NE(found.find(expected), std::string::npos) << expected << " in\n" << found;
}

}  // namespace
}  // namespace psk::figure
