// A sweep's figure drawn by the figure module (psk1207m-figure.so, loaded
// on the first figure) into the bytes of a PNG, SVG or PDF file.
#pragma once

#include <string>

#include "model/expected.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_options.h"

namespace psk {

// The file's bytes, or why there are none, in one line.
Expected<std::string, std::string> DrawFigure(FigurePlan& figure, FigureFormat format);

}  // namespace psk
