/*
 * Turns a sweep request into an exit code: the options are checked first, then either the merge or
 * a new sweep runs, and the exported C function passes on that code or turns a standard exception
 * into a message and a failure code.
 */
#include "run/sweep_run.h"

#include <optional>

#include <unistd.h>

#include "platform/fd_stream.h"
#include "run/command_line.h"
#include "run/parameter_file.h"
#include "run/run_sequence.h"
#include "sweep/sweep_command.h"

namespace psk {

int RunSweepRequest(const SweepOptions& options) {
    FdOutputStream out(STDOUT_FILENO);
    FdOutputStream err(STDERR_FILENO);
    const std::string problem = CheckSweepOptions(options);
    if (!problem.empty()) {
        err << "psk1207m sweep: " << problem << '\n' << std::flush;
        return ExitSweepBadInput;
    }
    // A merge takes no base parameters, so it branches off before the parameter file is read and a
    // missing one cannot stop it.
    if (!options.Merge.empty()) return RunMergeCommand(options, out, err);
    const std::optional<ModelParams> base = ReadParameterFile(options.Params, ReadStyle::Batch);
    if (!base) return ExitParametersFailed;
    return RunSweepCommand(options, *base, out, err);
}

}  // namespace psk

extern "C" int psk_run_sweep(int version, const psk::SweepOptions* options) noexcept {
    // Compared before `options` is read, since another version's SweepOptions could be laid out
    // differently.
    if (version != psk::CommandLineModuleVersion) return -1;
    // Nothing may throw across into the program.
    try {
        return psk::RunSweepRequest(*options);
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the streams of RunSweepRequest, so the message needs its
        // own.
        psk::FdOutputStream err(STDERR_FILENO);
        err << "psk1207m sweep: " << e.what() << '\n';
        return psk::ExitSweepFailed;
    }
}
