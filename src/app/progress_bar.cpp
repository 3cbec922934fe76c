#include "app/progress_bar.h"

#include <string>

#include "sweep/progress_line.h"

namespace psk::app {

ProgressBar::ProgressBar(int fd) : line_(fd), start_(std::chrono::steady_clock::now()) {}

// The width is asked for at every update: the user may resize the
// terminal while the sweep runs.
void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    line_.Show(sweep::ProgressLine(done, total, elapsed.count(), line_.Width()));
}

void ProgressBar::Clear() {
    line_.Clear();
}

}  // namespace psk::app
