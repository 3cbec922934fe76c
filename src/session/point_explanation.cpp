#include "session/point_explanation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/text.h"
#include "render/picture_marks.h"

namespace psk::session {

using model::Decision;
using model::DecisionRule;
using model::FrameResult;
using model::ModelParams;
using model::RunResult;
using model::SubcarrierResult;
using render::MarkKind;
using render::PictureMark;

namespace {

constexpr double DegreesPerRadian = 180 / model::Pi;

std::string Number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Degrees with `decimals` places, the trailing zeros of the places dropped:
// "45", "22.332", "51.3".
std::string Degrees(double degrees, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, degrees);
    std::string written = text;
    if (written.find('.') != std::string::npos) {
        written.erase(written.find_last_not_of('0') + 1);
        if (written.back() == '.') written.pop_back();
    }
    if (written == "-0") written = "0";
    return written + "\u00b0";
}

// An angle in degrees brought into [0, 360).
double FullTurn(double degrees) {
    const double turned = std::fmod(degrees, 360.0);
    return turned < 0 ? turned + 360.0 : turned;
}

// The most that the measured step may leave the sent one by, in degrees:
// the picture's rule, and the exact one on the unquantised products,
// accept u / r from 0 (M = 2), 0.707 (M = 4) or 0.925 (M = 8) on, the
// cosine of that angle; the nearest rule takes the nearest of the M steps,
// so half a step either way.
double AllowedDegrees(int levels, DecisionRule rule) {
    if (rule == DecisionRule::Nearest) return 180.0 / levels;
    const double cosine = levels == 8 ? 0.925 : levels == 4 ? 0.707 : 0.0;
    return std::acos(cosine) * DegreesPerRadian;
}

std::string Subcarrier(int j) {
    return model::Text("subcarrier ", std::to_string(j), " (harmonic ",
                       std::to_string(model::HarmonicOf(j)), ")");
}

std::string Compared(int k) {
    return model::Text("frame ", std::to_string(k), " against frame ", std::to_string(k - 1));
}

// The decision on subcarrier j in frame k under `rule` and why: the
// products, the step sent and the one measured, which the rule turns back
// by the step sent, and how far apart the two are. The picture's rule
// measures on the offsets (dx, dy) drawn, the other two on the unquantised
// products, so that what is said is what the error marks follow.
std::string DecisionText(const ModelParams& params, const RunResult& run, int k, int j,
                         DecisionRule rule, bool errorMark) {
    const FrameResult& frame = run.Frames[k];
    const SubcarrierResult& result = frame.Evaluation.Subcarriers[j];
    const int levels = params.PhaseLevels;
    const bool drawn = rule == DecisionRule::Quantised;
    std::string text = errorMark ? ""
                                 : model::Text("q_c ", std::to_string(result.Qc), ", q_s ",
                                               std::to_string(result.Qs), "; ");
    const double step = frame.PhaseIncrement[j];
    const int symbol = static_cast<int>(std::lround(step * levels / model::TwoPi)) % levels;
    const double sent = FullTurn(step * DegreesPerRadian);
    text += model::Text("sent ", Degrees(sent, 1), " (symbol ", std::to_string(symbol), " of ",
                        std::to_string(levels), ")");
    if (result.Verdict == Decision::None)
        return text + (drawn ? ", measured nothing (q_c = q_s = 0): no decision"
                             : ", measured nothing (both products 0): no decision");
    // The offsets, and the products, point along minus the measured step
    // (dy counts upwards).
    const model::Products products =
        drawn ? model::Products{static_cast<model::Real>(result.Dx),
                                static_cast<model::Real>(result.Dy)}
              : model::UnquantisedProducts(frame, run.Frames[k - 1], j);
    const double measured = FullTurn(std::atan2(-products.S, products.C) * DegreesPerRadian);
    double off = std::fabs(measured - sent);
    off = std::min(off, 360 - off);
    const double allowed = AllowedDegrees(levels, rule);
    // Near the limit the places that decide are shown.
    const int places = std::fabs(off - allowed) < 0.05 ? 3 : 1;
    text += model::Text(", measured ", Degrees(measured, 1), drawn ? "" : " before quantising");
    if (rule == DecisionRule::Nearest) {
        const int nearest =
            result.Verdict == Decision::Correct
                ? symbol
                : static_cast<int>(std::lround(measured * levels / 360.0)) % levels;
        text += model::Text(", nearest symbol ", std::to_string(nearest));
    }
    text += model::Text(": off by ", Degrees(off, places));
    // On the limit (a step of 90 degrees off for M = 2) the rounding of the
    // step's sine and cosine decides, which the angles cannot show.
    const bool onLimit = Degrees(off, places) == Degrees(allowed, places);
    if (errorMark && !onLimit)
        return text + model::Text(", ", Degrees(off - allowed, places),
                                  " beyond the allowed \u00b1", Degrees(allowed, 3));
    return text + model::Text(onLimit ? ", on the limit of \u00b1" : ", allowed \u00b1",
                              Degrees(allowed, 3),
                              result.Verdict == Decision::Error ? ": error" : ": correct");
}

std::string WindowText(const ModelParams& params) {
    return model::Text("the correlation window, samples ", std::to_string(params.WindowStart),
                       " to ", std::to_string(model::WindowEnd(params.WindowStart)));
}

std::string MarkText(const ModelParams& params, const RunResult& run, DecisionRule rule,
                     const PictureMark& mark) {
    const FrameResult& frame = run.Frames[mark.Frame];
    const std::string k = std::to_string(mark.Frame);
    const int i = mark.Index;
    switch (mark.Kind) {
    case MarkKind::SignalSample: {
        const bool inside = i >= params.WindowStart && i <= model::WindowEnd(params.WindowStart);
        return model::Text("signal, frame ", k, ", sample ", std::to_string(i), ": ",
                           Number("%.4f", frame.RxSamples[i]), inside ? ", in " : ", outside ",
                           WindowText(params));
    }
    case MarkKind::WindowMarker:
        return model::Text("window marker, frame ", k, ": ",
                           i == params.WindowStart ? "first" : "last", " sample of ",
                           WindowText(params));
    case MarkKind::FrameEnd:
        return model::Text("end of frame ", k, " (sample ", std::to_string(model::SamplesPerFrame),
                           ")");
    case MarkKind::Spectrum:
        return model::Text("spectrum, frame ", k, ", ", Subcarrier(i), ": amplitude ",
                           Number("%.2f", frame.Evaluation.Subcarriers[i].Amplitude));
    case MarkKind::Cosine:
    case MarkKind::Sine:
    case MarkKind::PhasePlane:
    case MarkKind::ErrorMark: {
        const char* band = mark.Kind == MarkKind::Cosine       ? "cosine"
                           : mark.Kind == MarkKind::Sine       ? "sine"
                           : mark.Kind == MarkKind::PhasePlane ? "phase plane"
                                                               : "error mark";
        std::string text =
            model::Text(band, ", ", Subcarrier(i), ", ", Compared(mark.Frame), ": ",
                        DecisionText(params, run, mark.Frame, i, rule,
                                     mark.Kind == MarkKind::ErrorMark));
        if (!model::CarriesSymbols(params, i))
            text += model::Text(" (it sends nothing: SingleHarmonic ",
                                std::to_string(params.SingleHarmonic), ")");
        return text;
    }
    case MarkKind::SignalBaseline:
        break;
    }
    return "";
}

}  // namespace

std::vector<std::string> ExplainPixel(const ModelParams& params, const RunResult& result, int x,
                                      int y, DecisionRule rule) {
    std::vector<std::string> lines;
    const int px = x - render::PlotLeft;
    const int py = y - render::PlotTop;
    if (!render::InPlotArea(px, py)) return lines;
    render::ForEachRunMark(params, result, [&](const PictureMark& mark) {
        if (mark.Kind == MarkKind::SignalBaseline || mark.X != px || py < mark.Y ||
            py > mark.Bottom)
            return;
        lines.push_back(MarkText(params, result, rule, mark));
    });
    std::reverse(lines.begin(), lines.end());
    return lines;
}

PointedPixel ExplainNear(const ModelParams& params, const RunResult& result, int x, int y,
                         int reach, DecisionRule rule) {
    for (int d = 0; d <= reach; ++d) {
        for (int py = y - d; py <= y + d; ++py) {
            for (int px = x - d; px <= x + d; ++px) {
                if (std::max(std::abs(px - x), std::abs(py - y)) != d) continue;
                std::vector<std::string> lines = ExplainPixel(params, result, px, py, rule);
                if (!lines.empty()) return {px, py, std::move(lines)};
            }
        }
    }
    return {};
}

int ErrorMarks(const RunResult& result) {
    int marks = 0;
    for (int k = 2; k <= model::FrameCount; ++k)
        for (int j = 1; j <= model::SubcarrierCount; ++j)
            marks += result.Frames[k].Evaluation.Subcarriers[j].Verdict == Decision::Error;
    return marks;
}

std::string AsciiLine(const std::string& line) {
    std::string ascii;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line.compare(at, 2, "\u00b0") == 0) {
            ascii += " deg";
            ++at;
        } else if (line.compare(at, 2, "\u00b1") == 0) {
            ascii += "+-";
            ++at;
        } else {
            ascii += line[at];
        }
    }
    return ascii;
}

}  // namespace psk::session
