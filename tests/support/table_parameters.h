// Every combination of the fields that the run tables' angles depend on:
// the window start and the phase fields (PhaseMode, FrameModulation,
// PhaseLevels, RandomSymbols); the others keep the sample file's values.
#pragma once

#include <vector>

#include "model/parameters.h"

namespace psk::testing {

inline std::vector<model::ModelParams> EveryTableParameters() {
    std::vector<model::ModelParams> all;
    for (std::int16_t windowStart = 0; windowStart <= 35; ++windowStart)
        for (std::int16_t phaseMode = 0; phaseMode <= 3; ++phaseMode)
            for (std::int16_t frameModulation = 0; frameModulation <= 1; ++frameModulation)
                for (std::int16_t levels : {2, 4, 8})
                    for (std::int16_t randomSymbols = 0; randomSymbols <= 1; ++randomSymbols)
                        all.push_back({phaseMode, frameModulation, levels, randomSymbols, 0, 40,
                                       windowStart, 6, 7, 4});
    return all;
}

}  // namespace psk::testing
