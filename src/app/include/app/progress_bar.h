// The one-line progress bar of a sweep on a terminal (see
// sweep/progress_line.h for its text), redrawn in place over itself and
// cleared at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "sweep/sweep_engine.h"

namespace psk {

class ProgressBar final : public SweepProgress {
  public:
    // `fd` must be a terminal; the clock starts now.
    explicit ProgressBar(int fd);
    void Update(std::uint64_t done, std::uint64_t total) override;
    // Blanks the line and leaves the cursor at its start.
    void Clear();

  private:
    int fd_;
    std::chrono::steady_clock::time_point start_;
    std::size_t shown_ = 0;  // characters of the line now on the terminal
};

}  // namespace psk
