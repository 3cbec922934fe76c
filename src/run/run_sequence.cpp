#include "run/run_sequence.h"

#include <memory>
#include <string>

#include "display/console.h"
#include "model/draws.h"
#include "run/exploration.h"
#include "run/parameter_file.h"
#include "run/parameter_writer.h"

namespace psk {

namespace {

// A picture file named on the command line, or a run that must not wait,
// writes the file: a window would show nothing to a script.
std::unique_ptr<PictureOutput> OutputFor(const RunOptions& options) {
    if (options.OutputFile || options.NoWait) return MakeImageOutput(!options.NoWait);
    return ChoosePictureOutput();
}

}  // namespace

int RunSequence(const RunOptions& options) {
    const ReadStyle style = options.NoWait ? ReadStyle::NoWait : ReadStyle::WaitForKey;
    // A failed read has shown its messages (and waited for a key) already.
    const std::optional<ModelParams> params = ReadParameterFile(options.ParameterFile, style);
    if (!params) return ExitParametersFailed;

    const std::uint32_t seed = options.Seed ? *options.Seed : ClockSeed();
    const auto run = std::make_unique<Exploration>(*params, seed);

    ClearScreen();
    const std::unique_ptr<PictureOutput> output = OutputFor(options);
    const int result = output->Open(options.OutputFile.value_or(DefaultPictureFile));
    if (result != OutputOpened) {
        WriteLine("init error ", result);
        return ExitPictureFailed;
    }

    run->Draw();
    bool shown = false;
    if (output->TakesKeys()) {
        // The file as it is now, so that W can tell whether it changed since.
        run->StartExploring(CopyParameterFile(options.ParameterFile, *params),
                            options.ParameterFile);
        shown = output->PresentAndExplore(*run);
    } else {
        shown = output->PresentAndWait(run->Picture(), run->Text());
    }
    // A picture that could not be shown or stored is no complete run.
    output->Close();
    return shown ? ExitOk : ExitPictureFailed;
}

}  // namespace psk
