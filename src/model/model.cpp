#include "model/model.h"

#include <cmath>

namespace psk {

ModelState Model{};

void ResetModelState() {
    Model = ModelState{};
}

std::int32_t RoundHalfAway(Real value) {
    // std::round already rounds halves away from zero.
    return static_cast<std::int32_t>(std::round(value));
}

}  // namespace psk
