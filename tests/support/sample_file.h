// The shipped sample parameter file as the end-to-end tests vary it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace psk::testing {

// The sample parameter file with the given lines (1-based) replaced.
inline std::string SampleWith(const std::vector<std::pair<int, std::string>>& lines) {
    const std::string sample = ReadFile(std::filesystem::path(PSK_SOURCE_DIR) / "PSK1207m.txt");
    std::string out;
    std::size_t pos = 0;
    for (int n = 1; pos < sample.size(); ++n) {
        std::size_t end = sample.find("\r\n", pos);
        end = end == std::string::npos ? sample.size() : end + 2;
        std::string line = sample.substr(pos, end - pos);
        for (const auto& [number, text] : lines)
            if (number == n) line = text + "\r\n";
        out += line;
        pos = end;
    }
    return out;
}

}  // namespace psk::testing
