#include "app/progress_bar.h"

#include <string>

#include "io/console.h"
#include "sweep/progress_line.h"

namespace psk {

ProgressBar::ProgressBar(int fd) : fd_(fd), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    const std::string line = ProgressLine(done, total, elapsed.count());
    // A shorter line must cover what is left of the longer one before it.
    const std::size_t pad = shown_ > line.size() ? shown_ - line.size() : 0;
    std::string shown(1, '\r');
    shown.append(line).append(pad, ' ');
    // A bar that cannot be drawn is no reason to stop the sweep.
    (void)WriteText(fd_, shown);
    shown_ = line.size();
}

void ProgressBar::Clear() {
    if (shown_ == 0) return;
    std::string blank(1, '\r');
    blank.append(shown_, ' ').push_back('\r');
    (void)WriteText(fd_, blank);
    shown_ = 0;
}

}  // namespace psk
