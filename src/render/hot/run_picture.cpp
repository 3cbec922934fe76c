#include "render/run_picture.h"

#include "render/screen_layout.h"

namespace psk::render {

namespace {

constexpr int FramePitch = 2 * model::SamplesPerFrame;  // pixels between frames on screen

}  // namespace

void DrawSignalTrace(Surface& surface, int k, const model::ModelParams& params,
                     const model::FrameResult& frame) {
    const int scale = params.SingleHarmonic == 0 ? 400 : 1000;
    int x = 0;
    for (int i = 1; i <= model::SamplesPerFrame; ++i) {
        x = 2 * i + 10 + FramePitch * (k - 1);
        surface.PutPixel(x, SignalRow, ColourGreen);
        if (i == params.WindowStart || i == params.WindowStart + model::WindowLength - 1)
            surface.DrawLine(x, SignalRow - 10, x, SignalRow + 10);
        const int y = SignalRow - model::RoundHalfAway(frame.RxSamples[i] * scale);
        surface.PutPixel(x, y, ColourWhite);
    }
    surface.DrawLine(x, SignalRow - 2, x, SignalRow + 2);
}

void DrawFrameEvaluation(Surface& surface, int k, const model::FrameEvaluation& evaluation) {
    model::ForEachSubcarrier([&](int j, int h) {
        const model::SubcarrierResult& result = evaluation.Subcarriers[j];
        const int x = SubcarrierColumn(k, h);
        surface.PutPixel(x, SpectrumRow - model::RoundHalfAway(result.Amplitude), ColourWhite);
        if (k == 1) return;
        surface.PutPixel(x, CosineRow - result.Qc, ColourWhite);
        surface.PutPixel(x, SineRow - result.Qs, ColourWhite);
        surface.PutPixel(PhasePlaneX + result.Dx, PhasePlaneY - result.Dy, ColourWhite);
        if (result.Verdict == model::Decision::Error)
            surface.PutPixel(x, ErrorMarkRow, ColourWhite);
    });
}

void DrawPicture(Surface& surface, const model::ModelParams& params,
                 const model::RunResult& result) {
    DrawStaticLayout(surface);
    for (int k = 1; k <= model::FrameCount; ++k) {
        DrawSignalTrace(surface, k, params, result.Frames[k]);
        DrawFrameEvaluation(surface, k, result.Frames[k].Evaluation);
    }
    DrawLabels(surface);
}

}  // namespace psk::render
