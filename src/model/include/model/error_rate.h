// The error rate of a count of decisions, with its confidence interval.
#pragma once

#include <cstdint>

namespace psk {

// The error rate errors / decided and its Wilson score interval for 95 %
// (z = 1.959963984540054), for decided > 0. The bounds are exactly 0 with
// no error and exactly 1 with no correct decision.
struct RateInterval {
    double Rate;
    double Low;
    double High;
};
constexpr double WilsonZ = 1.959963984540054;
RateInterval WilsonInterval(std::uint64_t errors, std::uint64_t decided);

}  // namespace psk
