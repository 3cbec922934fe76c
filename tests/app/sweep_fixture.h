// Shared set-up of the sweep tests: the command run into strings, and a
// fresh folder for the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/parameters.h"
#include "app/sweep_command.h"

namespace psk::testing {

// Random start phases and symbols of eight levels, noise and an echo:
// errors, correct decisions and (with the noise) the odd undecided symbol.
constexpr ModelParams BusyChannel{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};

struct CommandResult {
    int Code;
    std::string Out;
    std::string Err;
};

// The outcome as the command writes it: the table, or the line on
// standard error.
inline CommandResult Written(const SweepOutcome& outcome) {
    return {outcome.ExitCode, outcome.Table,
            outcome.Message.empty() ? "" : outcome.Message + "\n"};
}

inline CommandResult Sweep(const SweepOptions& options, const ModelParams& base = BusyChannel) {
    return Written(RunSweepRequest(options, base, nullptr));
}

inline CommandResult Merge(const SweepOptions& options) {
    return Written(RunMergeRequest(options));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SweepFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/psk_sweep_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    std::string File(const std::string& name) const { return Folder + "/" + name; }

    std::string Folder;
};

}  // namespace psk::testing
