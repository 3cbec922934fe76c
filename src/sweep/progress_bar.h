// The one-line progress bar of a sweep on a terminal: runs done of the
// total, runs per second and the time left, redrawn in place over itself
// and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "sweep/sweep_engine.h"

namespace psk {

// The bar's text for `done` of `total` runs after `seconds`, e.g.
// "[########--------] 52 % 520000 of 1000000 runs, 184211 runs/s, 3 s left".
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds);

class ProgressBar final : public SweepProgress {
  public:
    // `out` must be a terminal's stream; the clock starts now.
    explicit ProgressBar(std::ostream& out);
    void Update(std::uint64_t done, std::uint64_t total) override;
    // Blanks the line and leaves the cursor at its start.
    void Clear();

  private:
    std::ostream& out_;
    std::chrono::steady_clock::time_point start_;
    std::size_t shown_ = 0;  // characters of the line now on the terminal
};

}  // namespace psk
