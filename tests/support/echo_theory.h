// The theory of a static echo as the tests work it out for themselves:
// each subcarrier's rate at its own power gain, averaged over the twelve.
#pragma once

#include "model/decision_theory.h"
#include "model/receiver_noise.h"

namespace psk::testing {

template <class RateAt>
double MeanOverSubcarriers(const model::ModelParams& params, RateAt rateAt) {
    double sum = 0;
    for (int h = model::FirstHarmonic; h <= model::LastHarmonic; h += model::HarmonicStep)
        sum += rateAt(*model::StaticEchoPowerGain(params, h) *
                      model::EsN0(params.PhaseLevels, params.EbN0Tenths));
    return sum / model::SubcarrierCount;
}

}  // namespace psk::testing
