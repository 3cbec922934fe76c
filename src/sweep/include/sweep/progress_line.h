// The text of a sweep's one-line progress bar: runs done of the total, runs
// per second and the time left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psk::sweep {

// The bar's text for `done` of `total` runs after `seconds`, e.g.
// "[########--------] 52 % 520000 of 1000000 runs, 184211 runs/s, 3 s left",
// at most `width` characters, so that it fits the terminal's line (79 for
// an 80-column terminal): a line that wraps cannot be drawn over in place.
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds,
                         std::size_t width);

}  // namespace psk::sweep
