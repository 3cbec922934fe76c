// Figures for the tests, with the storage their C structs point into, and
// the means of looking at what was drawn: the bytes, the pixels of a PNG,
// and the tools that read SVG and PDF.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_drawing.h"
#include "figure/figure_interface.h"
#include "support/png_reading.h"
#include "support/temp_folder.h"

namespace psk::testing {

struct CurveData {
    std::string Label;
    std::vector<psk_figure_point> Points;
    std::vector<double> Theory;  // empty: no theory
    std::string Note = {};
    std::vector<double> TheoryApprox = {};  // empty: none
};

struct PanelData {
    std::string Title;
    std::vector<CurveData> Curves;
    bool IsMap = false;
    std::vector<double> MapX, MapY, Rates;
    std::vector<std::pair<std::string, std::size_t>> Notes = {};  // text, curve
};

inline PanelData CurvesPanel(const std::string& title, std::vector<CurveData> curves) {
    PanelData panel;
    panel.Title = title;
    panel.Curves = std::move(curves);
    return panel;
}

// A point of `errors` in `decided` with the interval given.
inline psk_figure_point Point(double x, unsigned long long errors, unsigned long long decided,
                              double low, double high) {
    return {x,   errors, decided, static_cast<double>(errors) / static_cast<double>(decided),
            low, high};
}

class FigureData {
  public:
    std::string Title = "PhaseLevels 2, NoiseLevel 0";
    std::string XTitle = "Eb/N0 (dB)";
    std::string YTitle = "symbol error rate";
    std::string ColourTitle = "symbol error rate";
    std::vector<std::string> XCategories, YCategories;
    std::vector<PanelData> Panels;

    // The C view of the data; valid while this lives and is not changed.
    const psk_figure& Figure(psk_figure_format format) {
        curves_.clear();
        maps_.clear();
        panels_.clear();
        notes_.clear();
        curves_.reserve(Panels.size());
        maps_.reserve(Panels.size());
        notes_.reserve(Panels.size());
        for (const PanelData& panel : Panels) {
            notes_.emplace_back();
            for (const auto& [text, curve] : panel.Notes)
                notes_.back().push_back({text.c_str(), curve});
            curves_.emplace_back();
            for (const CurveData& curve : panel.Curves)
                curves_.back().push_back({curve.Label.c_str(), curve.Note.c_str(), curve.Points.data(),
                                          curve.Points.size(),
                                          curve.Theory.empty() ? nullptr : curve.Theory.data(),
                                          curve.TheoryApprox.empty() ? nullptr
                                                                     : curve.TheoryApprox.data()});
            maps_.push_back({panel.MapX.data(), panel.MapX.size(), panel.MapY.data(),
                             panel.MapY.size(), panel.Rates.data()});
            panels_.push_back({panel.Title.c_str(), curves_.back().data(), curves_.back().size(),
                               panel.IsMap ? &maps_.back() : nullptr,
                               notes_.back().empty() ? nullptr : notes_.back().data(),
                               notes_.back().size()});
        }
        xCategories_.clear();
        yCategories_.clear();
        for (const std::string& label : XCategories)
            xCategories_.push_back(label.c_str());
        for (const std::string& label : YCategories)
            yCategories_.push_back(label.c_str());
        figure_ = {format,
                   Title.c_str(),
                   XTitle.c_str(),
                   YTitle.c_str(),
                   ColourTitle.c_str(),
                   {xCategories_.data(), xCategories_.size()},
                   {yCategories_.data(), yCategories_.size()},
                   panels_.data(),
                   panels_.size()};
        return figure_;
    }

  private:
    std::vector<std::vector<psk_figure_curve>> curves_;
    std::vector<std::vector<psk_figure_note>> notes_;
    std::vector<psk_figure_map> maps_;
    std::vector<psk_figure_panel> panels_;
    std::vector<const char*> xCategories_, yCategories_;
    psk_figure figure_{};
};

// One unnamed curve of two points, at 0 and 10, with rates 1e-1 and 1e-3:
// the rate axis runs over 10^-4..10^0 (the lower bound 5e-4 lies in the
// decade of 10^-4) and the horizontal one from -0.4 to 10.4.
inline FigureData HandWorkedFigure() {
    FigureData data;
    data.Panels.push_back(CurvesPanel(
        "", {{"", {Point(0, 100, 1000, 0.05, 0.2), Point(10, 1, 1000, 5e-4, 2e-3)}, {}}}));
    return data;
}

// The rate of differential detection of two phases, 1/2 exp(-Eb/N0), held
// `theoryDb` later, and a measured curve beside it with an interval of a
// quarter either way; the last point of M = 2 saw no errors.
inline CurveData FallingCurve(const std::string& label, double lossDb, bool lastWithoutErrors,
                              double theoryDb = 0) {
    CurveData curve{label, {}, {}};
    const unsigned long long decided = 100000;
    for (int db = 0; db <= 8; db += 2) {
        const double theory = 0.5 * std::exp(-std::pow(10.0, (db - theoryDb - lossDb) / 10));
        const unsigned long long errors =
            lastWithoutErrors && db == 8
                ? 0
                : static_cast<unsigned long long>(std::llround(theory * decided * 1.1));
        const double rate = static_cast<double>(errors) / decided;
        curve.Points.push_back(errors == 0 ? Point(db, 0, decided, 0, 3.7e-5)
                                           : Point(db, errors, decided, 0.8 * rate, 1.25 * rate));
        curve.Theory.push_back(0.5 * std::exp(-std::pow(10.0, (db - theoryDb) / 10.0)));
    }
    return curve;
}

inline FigureData TwoCurvesWithTheory() {
    FigureData data;
    data.Panels.push_back(
        CurvesPanel("", {FallingCurve("M = 2", 0, true), FallingCurve("M = 4", 1.5, false, 1.5)}));
    return data;
}

// Three values across, two up: 1e-4, 1e-2 and 1 in the row of 10, then a
// blank cell, a cell without errors and 1e-3 in the row of 20. The colour
// scale runs over 10^-4..10^0, so 1e-2 is its middle.
inline FigureData MapWithBlankCell() {
    FigureData data;
    data.XTitle = "WindowStart";
    data.YTitle = "EchoDelay";
    PanelData panel;
    panel.IsMap = true;
    panel.MapX = {0, 1, 2};
    panel.MapY = {10, 20};
    panel.Rates = {1e-4, 1e-2, 1, NAN, 0, 1e-3};
    data.Panels.push_back(panel);
    return data;
}

inline FigureData ThreePanelGrid() {
    FigureData data;
    for (int level : {0, 20, 40})
        data.Panels.push_back(CurvesPanel("NoiseLevel " + std::to_string(level),
                                          {FallingCurve("M = 2", level / 20.0, false),
                                           FallingCurve("M = 4", 1.5 + level / 20.0, false, 1.5)}));
    return data;
}

// The figure's bytes as RenderFigure writes them, and its error line.
struct DrawnFigure {
    int Result = -1;
    std::string Bytes;
    std::string Error;
};

inline DrawnFigure Draw(const psk_figure& figure) {
    DrawnFigure drawn;
    char error[256] = "";
    drawn.Result = figure::RenderFigure(
        &figure,
        [](void* context, const unsigned char* bytes, std::size_t size) {
            static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
            return 0;
        },
        &drawn.Bytes, error, sizeof error);
    drawn.Error = error;
    return drawn;
}

struct Rgb8 {
    int Red, Green, Blue;
};

inline Rgb8 Hex(unsigned hex) {
    return {static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
            static_cast<int>(hex & 0xFF)};
}

// An 8-bit RGB image read back from a PNG file.
class RgbImage {
  public:
    explicit RgbImage(const std::filesystem::path& path) {
        Read = ReadPng(path.string(), png_) && png_.BitDepth == 8 &&
               png_.ColourType == PNG_COLOR_TYPE_RGB;
    }
    bool Read = false;
    int Width() const { return static_cast<int>(png_.Width); }
    int Height() const { return static_cast<int>(png_.Height); }
    Rgb8 At(int x, int y) const {
        const auto& row = png_.Rows[static_cast<std::size_t>(y)];
        const std::size_t i = 3 * static_cast<std::size_t>(x);
        return {row[i], row[i + 1], row[i + 2]};
    }
    // Within a few levels of `colour`: what antialiasing leaves of a fill.
    bool Near(int x, int y, Rgb8 colour, int tolerance = 40) const {
        if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
        const Rgb8 c = At(x, y);
        return std::abs(c.Red - colour.Red) + std::abs(c.Green - colour.Green) +
                   std::abs(c.Blue - colour.Blue) <=
               tolerance;
    }
    // The middle of the run of pixels near `colour` through (x, y), along
    // the row (horizontal) or the column.
    double RunMiddle(int x, int y, Rgb8 colour, bool horizontal) const {
        const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;
        int before = 0, after = 0;
        while (Near(x - (before + 1) * dx, y - (before + 1) * dy, colour))
            ++before;
        while (Near(x + (after + 1) * dx, y + (after + 1) * dy, colour))
            ++after;
        return (horizontal ? x : y) + (after - before) / 2.0;
    }

  private:
    PngFile png_;
};

// A tool a test needs: without it the test is skipped, but in CI it fails.
#define PSK_REQUIRE_TOOL(path)                                                                     \
    do {                                                                                           \
        if (!std::filesystem::exists(path)) {                                                      \
            if (std::getenv("CI") != nullptr) FAIL() << (path) << " is missing";                   \
            GTEST_SKIP() << (path) << " is missing";                                               \
        }                                                                                          \
    } while (false)

}  // namespace psk::testing
