// The picture of one run: the run's results drawn into the bands of the
// screen layout, in the order the picture is built up (a later pixel covers
// an earlier one): the static layout, then per frame the signal trace and
// the evaluation's points, then the labels.
#pragma once

#include "render/surface.h"
#include "model/parameters.h"
#include "model/run_model.h"

namespace psk::render {

// The whole picture of `result`, run with `params`, into a new surface.
void DrawPicture(Surface& surface, const model::ModelParams& params,
                 const model::RunResult& result);

// The received signal of frame k in the top band: baseline dots, window
// markers, data points and the end-of-frame tick. Needs the plot area and
// pen colour 2 that the static layout leaves set.
void DrawSignalTrace(Surface& surface, int k, const model::ModelParams& params,
                     const model::FrameResult& frame);

// Frame k's evaluation: per subcarrier in ascending order the spectrum
// point and, from frame 2 on, the cosine and sine points, the phase-plane
// point and the error mark.
void DrawFrameEvaluation(Surface& surface, int k, const model::FrameEvaluation& evaluation);

}  // namespace psk::render
