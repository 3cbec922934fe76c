#include "model/evaluation.h"

#include <cmath>
#include <cstdint>

#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/model.h"
#include "run/parameter_file.h"

namespace psk {

namespace {

// Scaled correlation vector of one harmonic in one frame.
struct Scaled {
    Real X;
    Real Y;
};

Scaled ScaledCorrelation(int h, int k) {
    return {100 * Model.CorrC[h][k], 100 * Model.CorrS[h][k]};
}

// True when the measured phase difference, turned back by the transmitted
// step, leaves more than the tolerance of M phase levels. The offsets are
// the quantised phase-plane offsets; (0, 0) is no decision at all.
bool SymbolInError(std::int32_t dx, std::int32_t dy, Real delta) {
    const Real u = std::cos(delta) * dx - std::sin(delta) * dy;
    const Real v = std::sin(delta) * dx + std::cos(delta) * dy;
    const Real r = std::sqrt(u * u + v * v);
    if (!(r > 0)) return false;
    switch (Params.PhaseLevels) {
    case 2:
        return u < 0;
    case 4:
        return u / r < 0.707;
    case 8:
        return u / r < 0.925;
    default:
        return false;
    }
}

}  // namespace

void EvaluateFrame(int k) {
    int j = 0;
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        if (h % 2 == 0) continue;
        ++j;
        const Scaled now = ScaledCorrelation(h, k);
        const int x = 2 * h + 50 + 2 * (k - 1) * SamplesPerFrame;

        const Real amplitude = std::sqrt(now.X * now.X + now.Y * now.Y);
        PutPixel(x, SpectrumRow - RoundHalfAway(amplitude), ColourWhite);
        if (k == 1) continue;

        const Scaled before = ScaledCorrelation(h, k - 1);
        const std::int32_t qc = Div(RoundHalfAway(now.X * before.X + now.Y * before.Y), 100);
        PutPixel(x, CosineRow - qc, ColourWhite);
        const std::int32_t dx = 2 * qc;

        const std::int32_t qs = Div(RoundHalfAway(now.X * before.Y - before.X * now.Y), 100);
        PutPixel(x, SineRow - qs, ColourWhite);
        const std::int32_t dy = 2 * qs;

        PutPixel(PhasePlaneX + dx, PhasePlaneY - dy, ColourWhite);

        if (SymbolInError(dx, dy, Model.PhaseIncrement[j])) PutPixel(x, ErrorMarkRow, ColourWhite);
    }
}

}  // namespace psk
