// What a pixel of a run's picture stands for, in words and the run's own
// numbers: the line of every mark the run left there (render/picture_marks.h,
// the marks the picture is drawn from), so that what is said of a point
// and where the point is drawn come from the same run and the same places.
//
//   for (const std::string& line : ExplainPixel(params, result, x, y)) ...
//
// The lines are UTF-8 (degrees and the plus-minus sign); AsciiLine writes
// one in the picture's own 8 x 8 font's characters.
#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/run_model.h"

namespace psk::session {

// One line per mark of `result` (run with `params`) at screen pixel (x, y)
// of the 640 x 480 picture, topmost first (the last drawn is on top): a
// sample of the signal band, a window marker or the end of a frame, a
// spectrum point, a cosine, sine or phase-plane point with the decision on
// its symbol, an error mark. Nothing for a pixel with no such mark (the
// baselines, the glyph, the labels, the margin) or one outside the picture.
// `rule` is the one whose verdicts `result` holds (ParameterRuns::Redecide):
// the decision is told as that rule takes it.
std::vector<std::string> ExplainPixel(const model::ModelParams& params,
                                      const model::RunResult& result, int x, int y,
                                      model::DecisionRule rule = model::DecisionRule::Quantised);

// The marks nearest to (x, y), within `reach` pixels either way: the
// pixel found (the first of those at the least distance, a row at a time
// from the top) and its lines; X = Y = -1 and no lines when none is in
// reach. A pointer rarely rests on one pixel exactly.
struct PointedPixel {
    int X = -1;
    int Y = -1;
    std::vector<std::string> Lines;
};
PointedPixel ExplainNear(const model::ModelParams& params, const model::RunResult& result, int x,
                         int y, int reach,
                         model::DecisionRule rule = model::DecisionRule::Quantised);

// The error marks in the picture of `result`: the symbols of frames 2..4
// that the picture's rule decided wrongly.
int ErrorMarks(const model::RunResult& result);

// `line` with the degree sign written "deg" and the plus-minus sign "+-":
// what the window's status strip can draw.
std::string AsciiLine(const std::string& line);

}  // namespace psk::session
