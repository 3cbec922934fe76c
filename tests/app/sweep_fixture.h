// Shared set-up of the sweep tests: the command run into strings, and a
// fresh folder for the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/sweep_command.h"
#include "model/parameters.h"
#include "support/temp_folder.h"

namespace psk::testing {

// Random start phases and symbols of eight levels, noise and an echo:
// errors, correct decisions and (with the noise) the odd undecided symbol.
constexpr model::ModelParams BusyChannel{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};

struct CommandResult {
    int Code;
    std::string Out;
    std::string Err;
};

// The outcome as the command writes it: the table, or the line on
// standard error.
inline CommandResult Written(const app::SweepOutcome& outcome) {
    return {outcome.ExitCode, outcome.Table,
            outcome.Message.empty() ? "" : outcome.Message + "\n"};
}

inline CommandResult Sweep(const sweep::SweepOptions& options,
                           const model::ModelParams& base = BusyChannel) {
    return Written(app::RunSweepRequest(options, base, nullptr));
}

inline CommandResult Merge(const sweep::SweepOptions& options) {
    return Written(app::RunMergeRequest(options));
}

// A sweep's files in a fresh folder.
class SweepFilesTest : public TempFolderTest {
  protected:
    std::string File(const std::string& name) const { return (Folder / name).string(); }
};

}  // namespace psk::testing
