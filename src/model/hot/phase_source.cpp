#include "model/phase_source.h"

namespace psk::model {

namespace {

// Start value a and increment b of the regular start patterns; the phase
// of subcarrier j is a advanced by j increments, each wrapped once.
struct StartPattern {
    Real Start;
    Real Increment;
};

StartPattern RegularPattern(int phaseMode) {
    switch (phaseMode) {
    case 1:
        return {-Pi / 2, Pi / 2};
    case 2:
        return {-Pi, Pi};
    default:
        return {0, 0};
    }
}

}  // namespace

void InitCarrierPhases(const ModelParams& params, DrawSource& draws, ModelState& state) {
    if (params.PhaseMode == 3) {
        // Independent random multiples of 2pi/10.
        for (int j = 1; j <= SubcarrierCount; ++j)
            state.CarrierPhase[j] = draws.Below(10) * TwoPi / 10;
        return;
    }
    const StartPattern pattern = RegularPattern(params.PhaseMode);
    Real a = pattern.Start;
    for (int j = 1; j <= SubcarrierCount; ++j) {
        a = WrapOnce(a + pattern.Increment);
        state.CarrierPhase[j] = a;
    }
}

Real SymbolStep(int levels, int draw) {
    // 31 values folded onto M symbols: the low symbols come a little more often.
    const unsigned char symbol = static_cast<unsigned char>(draw % levels);
    return symbol * TwoPi / levels;
}

Real FixedStep(int levels) {
    return TwoPi / levels;
}

namespace {

void Advance(int j, Real step, ModelState& state) {
    state.CarrierPhase[j] = WrapOnce(state.CarrierPhase[j] + step);
    state.PhaseIncrement[j] = step;
}

}  // namespace

void StepCarrierPhase(int j, const RunTables& tables, DrawSource& draws, ModelState& state) {
    Advance(j,
            tables.Params.RandomSymbols == 1 ? tables.SymbolSteps[draws.Below(SymbolDrawCount)]
                                             : tables.FixedStep,
            state);
}

void StepCarrierPhases(const RunTables& tables, DrawSource& draws, ModelState& state) {
    if (tables.Params.RandomSymbols != 1) {
        for (int j = 1; j <= SubcarrierCount; ++j)
            Advance(j, tables.FixedStep, state);
        return;
    }
    int symbols[SubcarrierCount + 1];
    draws.BelowEach(SymbolDrawCount, {symbols + 1, SubcarrierCount});
    for (int j = 1; j <= SubcarrierCount; ++j)
        Advance(j, tables.SymbolSteps[symbols[j]], state);
}

}  // namespace psk::model
