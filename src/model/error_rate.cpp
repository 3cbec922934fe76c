#include "model/error_rate.h"

#include <algorithm>
#include <cmath>

namespace psk {

RateInterval WilsonInterval(std::uint64_t errors, std::uint64_t decided) {
    const double n = static_cast<double>(decided);
    const double p = static_cast<double>(errors) / n;
    const double z2 = WilsonZ * WilsonZ;
    const double scale = 1 / (1 + z2 / n);
    const double centre = (p + z2 / (2 * n)) * scale;
    const double half = WilsonZ * scale * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    const double low = errors == 0 ? 0 : std::max(0.0, centre - half);
    const double high = errors == decided ? 1 : std::min(1.0, centre + half);
    return {p, low, high};
}

}  // namespace psk
