/*
 * Paints a finished model run by turning each frame's results into marks, which one shared helper
 * draws as points or vertical lines over a fixed layout.
 */
#include "render/run_picture.h"

#include "render/picture_marks.h"
#include "render/screen_layout.h"

namespace psk::render {

namespace {

// A point in its colour; a line in the pen colour, which the layout leaves
// green.
void DrawMark(Surface& surface, const PictureMark& mark) {
    // For a line, mark.Colour is ignored.
    if (mark.IsLine())
        surface.DrawLine(mark.X, mark.Y, mark.X, mark.Bottom);
    else
        surface.PutPixel(mark.X, mark.Y, mark.Colour);
}

}  // namespace

void DrawSignalTrace(Surface& surface, int k, const model::ModelParams& params,
                     const model::FrameResult& frame) {
    ForEachSignalMark(k, params, frame, [&](const PictureMark& mark) { DrawMark(surface, mark); });
}

void DrawFrameEvaluation(Surface& surface, int k, const model::FrameEvaluation& evaluation) {
    ForEachEvaluationMark(k, evaluation, [&](const PictureMark& mark) { DrawMark(surface, mark); });
}

void DrawPicture(Surface& surface, const model::ModelParams& params,
                 const model::RunResult& result) {
    // Must come first: it clears the plot area, which would wipe out marks already drawn, and sets
    // the pen that lines rely on.
    DrawStaticLayout(surface);
    // Frames count from 1, so Frames[0] is not drawn and Frames[FrameCount] must exist.
    for (int k = 1; k <= model::FrameCount; ++k) {
        DrawSignalTrace(surface, k, params, result.Frames[k]);
        DrawFrameEvaluation(surface, k, result.Frames[k].Evaluation);
    }
    // Comes after the loop, so no mark can overwrite the text.
    DrawLabels(surface);
}

}  // namespace psk::render
