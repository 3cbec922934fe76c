#include "sweep/progress_line.h"

#include <algorithm>
#include <cmath>

namespace psk::sweep {

namespace {

constexpr int BarWidth = 16;

std::string Duration(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    const std::uint64_t minutes = whole / 60;
    const std::string rest = std::to_string(minutes % 60);
    return std::to_string(minutes / 60) + " h " + (rest.size() < 2 ? "0" : "") + rest + " min";
}

}  // namespace

std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds,
                         std::size_t width) {
    const double part = total == 0 ? 1 : static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(part * BarWidth);
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BarWidth - filled), '-');
    bar += "] ";
    std::string counts = std::to_string(static_cast<int>(part * 100)) + " % " +
                         std::to_string(done) + " of " + std::to_string(total) + " runs";
    std::string rate;
    std::string left;
    if (done != 0 && seconds > 0) {
        const double perSecond = static_cast<double>(done) / seconds;
        rate = ", " + std::to_string(static_cast<std::uint64_t>(perSecond)) + " runs/s";
        left = ", " + Duration(static_cast<double>(total - done) / perSecond) + " left";
    }
    // A line longer than the terminal would wrap, and '\r' would then go
    // back to the start of its last part only: the bar, the rate, then the
    // time left give way, and on a very narrow terminal the counts are cut.
    for (std::string line : {bar + counts + rate + left, counts + rate + left, counts + left})
        if (line.size() <= width) return line;
    counts.resize(std::min(counts.size(), width));
    return counts;
}

}  // namespace psk::sweep
