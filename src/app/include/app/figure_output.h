// A sweep's figure drawn by the figure module (psk1207m-figure.so, loaded
// on the first figure) into the bytes of a PNG, SVG or PDF file.
#pragma once

#include <string>

#include "model/problem.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_options.h"

namespace psk {

// The file's bytes, or why there are none (kind Unavailable: the module,
// or what it draws with, cannot do it).
Expected<std::string, Problem> DrawFigure(FigurePlan& figure, FigureFormat format);

}  // namespace psk
