// Where a run's results go in the picture: every mark a frame's signal
// trace and evaluation leave, with its place in plot-area coordinates and
// what it stands for, in the order it is drawn. The picture draws these
// marks and nothing else of the run, and whatever explains a pixel of the
// picture asks the same marks, so that the two never disagree.
#pragma once

#include <cstdint>

#include "model/parameters.h"
#include "model/run_model.h"
#include "render/screen_layout.h"

namespace psk::render {

enum class MarkKind : std::uint8_t {
    SignalBaseline,  // green dot of the signal band's baseline at every sample
    WindowMarker,    // green line at the window's first or last sample
    SignalSample,    // white point: the received sample
    FrameEnd,        // green tick at the frame's last sample
    Spectrum,        // white point: the subcarrier's amplitude A
    Cosine,          // white point: the cosine product q_c
    Sine,            // white point: the sine product q_s
    PhasePlane,      // white point: the offsets (dx, dy) from the plane's centre
    ErrorMark,       // white point: a symbol decided wrongly
};

// A point, or a vertical line from (X, Y) down to (X, Bottom), both ends
// drawn: the window markers and the frame's end tick.
struct PictureMark {
    MarkKind Kind;
    int Frame;   // k = 1..4
    int Index;   // the sample i (signal band) or the subcarrier j (the others)
    int X;       // plot-area coordinates; the point may lie outside the
    int Y;       //   plot area, where clipping drops it
    int Bottom;  // Y for a point
    int Colour;  // a line's is the pen colour the layout leaves, green

    bool IsLine() const { return Bottom != Y; }
};

constexpr int FramePitch = 2 * model::SamplesPerFrame;  // pixels between frames on screen

// The column of sample i (1..70) of frame k in the signal band, and of
// subcarrier harmonic h in the bands below it.
constexpr int SampleColumn(int k, int i) {
    return 2 * i + 10 + FramePitch * (k - 1);
}
constexpr int SubcarrierColumn(int k, int h) {
    return 2 * h + 50 + FramePitch * (k - 1);
}

// Pixels per unit of a received sample: a single harmonic is drawn larger.
constexpr int SignalScale(const model::ModelParams& params) {
    return params.SingleHarmonic == 0 ? 400 : 1000;
}

// Whether plot-area point (x, y) lies in the plot area, where it is drawn.
constexpr bool InPlotArea(int x, int y) {
    return x >= 0 && x <= PlotRight - PlotLeft && y >= 0 && y <= PlotBottom - PlotTop;
}

// Frame k's signal trace: per sample the baseline dot, the window markers
// where the window starts or ends, the sample; then the end tick.
template <class Visit>
void ForEachSignalMark(int k, const model::ModelParams& params, const model::FrameResult& frame,
                       Visit&& visit) {
    const int scale = SignalScale(params);
    int x = 0;
    for (int i = 1; i <= model::SamplesPerFrame; ++i) {
        x = SampleColumn(k, i);
        visit(PictureMark{MarkKind::SignalBaseline, k, i, x, SignalRow, SignalRow, ColourGreen});
        if (i == params.WindowStart || i == params.WindowStart + model::WindowLength - 1)
            visit(PictureMark{MarkKind::WindowMarker, k, i, x, SignalRow - 10, SignalRow + 10,
                              ColourGreen});
        const int y = SignalRow - model::RoundHalfAway(frame.RxSamples[i] * scale);
        visit(PictureMark{MarkKind::SignalSample, k, i, x, y, y, ColourWhite});
    }
    visit(PictureMark{MarkKind::FrameEnd, k, model::SamplesPerFrame, x, SignalRow - 2,
                      SignalRow + 2, ColourGreen});
}

// Frame k's evaluation: per subcarrier in ascending order the spectrum
// point and, from frame 2 on, the cosine and sine points, the phase-plane
// point and the error mark.
template <class Visit>
void ForEachEvaluationMark(int k, const model::FrameEvaluation& evaluation, Visit&& visit) {
    model::ForEachSubcarrier([&](int j, int h) {
        const model::SubcarrierResult& result = evaluation.Subcarriers[j];
        const int x = SubcarrierColumn(k, h);
        const auto point = [&](MarkKind kind, int px, int py) {
            visit(PictureMark{kind, k, j, px, py, py, ColourWhite});
        };
        point(MarkKind::Spectrum, x, SpectrumRow - model::RoundHalfAway(result.Amplitude));
        if (k == 1) return;
        point(MarkKind::Cosine, x, CosineRow - result.Qc);
        point(MarkKind::Sine, x, SineRow - result.Qs);
        point(MarkKind::PhasePlane, PhasePlaneX + result.Dx, PhasePlaneY - result.Dy);
        if (result.Verdict == model::Decision::Error) point(MarkKind::ErrorMark, x, ErrorMarkRow);
    });
}

// Every mark of the run, in drawing order: per frame the trace, then the
// evaluation.
template <class Visit>
void ForEachRunMark(const model::ModelParams& params, const model::RunResult& result,
                    Visit&& visit) {
    for (int k = 1; k <= model::FrameCount; ++k) {
        ForEachSignalMark(k, params, result.Frames[k], visit);
        ForEachEvaluationMark(k, result.Frames[k].Evaluation, visit);
    }
}

}  // namespace psk::render
