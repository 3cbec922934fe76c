// A sweep's figure drawn by the figure module (psk1207m-figure.so, loaded
// on the first figure) into the bytes of a PNG, SVG or PDF file.
#pragma once

#include <string>

#include "model/problem.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_options.h"

namespace psk::app {

// The file's bytes, or why there are none (kind Unavailable: the module,
// or what it draws with, cannot do it).
model::Expected<std::string, model::Problem> DrawFigure(sweep::FigurePlan& figure,
                                                        sweep::FigureFormat format);

}  // namespace psk::app
