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

// The image output writes into the current directory.
constexpr const char* PictureFolder = "";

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

std::vector<PictureText> DescribePicture(const ModelParams& params) {
    const auto parameters = ListParameters(params);
    std::vector<PictureText> text;
    // One allocation for all entries, not one per growth of the vector.
    text.reserve(parameters.size() + 1);
    for (const ParameterEntry& entry : parameters)
        text.push_back({entry.Name, std::to_string(entry.Value)});
    text.push_back({SoftwareKey, SoftwareName});
    return text;
}

int RunSequence() {
    // A failed read has shown its messages and waited for a key already.
    const std::optional<ModelParams> params = ReadParameterFile();
    if (!params) return ExitOk;

    // Every draw of the run comes from this one generator, seeded once.
    GeneratorDraws draws(ClockSeed());
    const auto work = std::make_unique<RunWork>();
    RunModel(*params, draws, work->State, work->Result);

    ClearScreen();
    const std::unique_ptr<PictureOutput> output = ChoosePictureOutput();
    const int result = output->Open(PictureFolder);
    if (result != OutputOpened) {
        WriteLine("init error ", result);
        return ExitPictureFailed;
    }

    DrawPicture(work->Picture, *params, work->Result);

    // A picture that could not be shown or stored is no complete run.
    const bool shown = output->PresentAndWait(work->Picture.Picture(), DescribePicture(*params));
    output->Close();
    return shown ? ExitOk : ExitPictureFailed;
}

}  // namespace psk
