// The one-line progress bar of a sweep on a terminal (see
// sweep/progress_line.h for its text), redrawn in place over itself,
// fitted to the terminal's width, and cleared at the end, also when a
// signal or a failure ends the sweep (see io/console.h, StatusLine).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "io/console.h"
#include "sweep/sweep_engine.h"

namespace psk::app {

class ProgressBar final : public sweep::SweepProgress {
  public:
    // `fd` must be a terminal; the clock starts now. One bar at a time.
    explicit ProgressBar(int fd);
    void Update(std::uint64_t done, std::uint64_t total) override;
    // Blanks the line and leaves the cursor at its start; so does the end
    // of the bar's life.
    void Clear();

  private:
    io::StatusLine line_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace psk::app
