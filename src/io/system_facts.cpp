/*
 * Answers questions about the machine and the running program: time of day, processors, display,
 * and where the program and its sample file lie. Each call asks the system afresh, and nothing is
 * kept in between. InstalledSampleFile starts from the folder ProgramFolder finds, and gives
 * nothing when that fails.
 */
#include "io/system_facts.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

namespace psk::io {

namespace {

bool VariableSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty value counts as unset.
    return value != nullptr && *value != '\0';
}

}  // namespace

std::uint32_t ClockSeed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // Hundredths of a second since local midnight: 01:02:03.45 gives 360000 + 12000 + 300 + 45 =
    // 372345.
    return static_cast<std::uint32_t>(local.tm_hour) * 360000u +
           static_cast<std::uint32_t>(local.tm_min) * 6000u +
           static_cast<std::uint32_t>(local.tm_sec) * 100u +
           static_cast<std::uint32_t>(now.tv_usec / 10000);
}

unsigned AvailableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // hardware_concurrency may return 0 when it cannot tell; callers still get at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool DisplayAnnounced() {
    return VariableSet("DISPLAY") || VariableSet("WAYLAND_DISPLAY");
}

model::Expected<std::string, model::Problem> ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path without an error and adds no terminator, so a full buffer counts
    // as too long.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        const int code = length < 0 ? errno : ENAMETOOLONG;
        return model::FailWithErrno(code,
                                    "the program's own file cannot be found (/proc/self/exe: ",
                                    length < 0 ? std::strerror(code) : "too long", ")");
    }
    const std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/'));
}

// The install's folders are configured relative to each other; each ".."
// of the way from the program's folder takes a folder off its resolved
// path, so that the user sees a plain path.
std::optional<std::string> InstalledSampleFile() {
    auto folder = ProgramFolder();
    if (!folder) return std::nullopt;
    std::string_view way = PSK_INSTALLED_SAMPLE_DIR;
    // From /opt/psk/bin, the way ../share leaves /opt/psk and share, joined below as
    // /opt/psk/share. An empty folder is the root, where rfind would find no slash.
    while (way.substr(0, 3) == "../" && !folder->empty()) {
        folder->erase(folder->rfind('/'));
        way.remove_prefix(3);
    }
    const std::string file = *folder + "/" + std::string(way) + "/PSK1207m.txt";
    struct stat status {};
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return file;
}

std::string AnnouncedDisplay() {
    // DISPLAY wins when both are set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (VariableSet(name)) return std::getenv(name);
    return {};
}

}  // namespace psk::io
