#include "run/run_sequence.h"

#include <memory>
#include <string>

#include "display/console.h"
#include "display/run_picture.h"
#include "display/surface.h"
#include "model/draws.h"
#include "model/run_model.h"
#include "run/parameter_file.h"

namespace psk {

namespace {

constexpr const char* SeedKey = "Seed";
constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;

// What a run computes and draws before its picture goes out. Kept off the
// stack: the surface alone is 300 kB.
struct RunWork {
    ModelState State;
    RunResult Result;
    Surface Picture;
};

}  // namespace

std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed) {
    std::vector<PictureText> text;
    for (const ParameterEntry& entry : ListParameters(params))
        text.push_back({entry.Name, std::to_string(entry.Value)});
    text.push_back({SeedKey, std::to_string(seed)});
    text.push_back({SoftwareKey, SoftwareName});
    return text;
}

namespace {

// A picture file named on the command line, or a run that must not wait,
// writes the file: a window would show nothing to a script.
std::unique_ptr<PictureOutput> OutputFor(const RunOptions& options) {
    if (options.OutputFile || options.NoWait) return MakeImageOutput(!options.NoWait);
    return ChoosePictureOutput();
}

}  // namespace

int RunSequence(const RunOptions& options) {
    const KeyWait wait = options.NoWait ? KeyWait::NoWait : KeyWait::Wait;
    // A failed read has shown its messages (and waited for a key) already.
    const std::optional<ModelParams> params = ReadParameterFile(options.ParameterFile, wait);
    if (!params) return ExitParametersFailed;

    // Every draw of the run comes from this one generator, seeded once.
    const std::uint32_t seed = options.Seed ? *options.Seed : ClockSeed();
    GeneratorDraws draws(seed);
    const auto work = std::make_unique<RunWork>();
    RunModel(*params, draws, work->State, work->Result);

    ClearScreen();
    const std::unique_ptr<PictureOutput> output = OutputFor(options);
    const int result = output->Open(options.OutputFile.value_or(DefaultPictureFile));
    if (result != OutputOpened) {
        WriteLine("init error ", result);
        return ExitPictureFailed;
    }

    DrawPicture(work->Picture, *params, work->Result);

    // A picture that could not be shown or stored is no complete run.
    const bool shown =
        output->PresentAndWait(work->Picture.Picture(), DescribePicture(*params, seed));
    output->Close();
    return shown ? ExitOk : ExitPictureFailed;
}

}  // namespace psk
