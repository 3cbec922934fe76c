#include "app/explored_run.h"

#include <cerrno>

#include "app/parameter_loading.h"
#include "app/version.h"
#include "io/console.h"
#include "io/numbered_picture.h"
#include "model/draws.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "render/run_picture.h"
#include "render/status_strip.h"

namespace psk {

namespace {

constexpr const char* SeedKey = "Seed";
constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;

constexpr const char* SavedPictureStem = "PSK1207m";

}  // namespace

// What a run computes and draws. Kept off the stack: the tables and each
// surface are far larger than a small stack.
struct ExploredRun::Work {
    std::unique_ptr<RunTables> Tables;  // of the parameters of the last run
    ModelState State;
    RunResult Result;
    Surface Picture;
    std::unique_ptr<Surface> Strip;  // only while exploring
};

std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed) {
    const auto parameters = ListParameters(params);
    std::vector<PictureText> text;
    // One allocation for all entries, not one per growth of the vector.
    text.reserve(parameters.size() + 3);
    for (const ParameterEntry& entry : parameters)
        text.push_back({entry.Name, std::to_string(entry.Value)});
    // With the noise off this entry is left out, and one of the three extra places reserved above
    // stays unused.
    if (ReceiverNoiseOn(params)) text.push_back({EbN0Name, FormatEbN0(params.EbN0Tenths)});
    text.push_back({SeedKey, std::to_string(seed)});
    text.push_back({SoftwareKey, SoftwareName});
    return text;
}

ExploredRun::ExploredRun(const ModelParams& params, std::uint32_t seed)
    : state_{params, seed, 0}, work_(std::make_unique<Work>()) {}

// Defined here, where Work is a complete type: the unique_ptr cannot delete it from the header,
// which only declares it.
ExploredRun::~ExploredRun() = default;

// The strip is drawn at once from the current state_, so it can be shown before the first key
// arrives.
void ExploredRun::StartExploring(std::optional<ParameterFileCopy> file, std::string shownPath) {
    file_ = std::move(file);
    shownPath_ = std::move(shownPath);
    work_->Strip = std::make_unique<Surface>();
    DrawStrip();
}

void ExploredRun::Draw() {
    // The tables carry the parameters they were built from, so a run that differs only in its seed
    // reuses them. On the first call there are none yet.
    if (!work_->Tables || !(work_->Tables->Params == state_.Params))
        work_->Tables = std::make_unique<RunTables>(state_.Params);
    // Every draw of the run comes from this one generator, seeded once.
    GeneratorDraws draws(state_.Seed);
    RunModel(*work_->Tables, draws, work_->State, work_->Result);
    work_->Picture.Reset();
    DrawPicture(work_->Picture, state_.Params, work_->Result);
    DrawStrip();
}

// Does nothing while there is no strip, so Draw can call it for runs that are never explored.
void ExploredRun::DrawStrip() {
    if (!work_->Strip) return;
    work_->Strip->Reset();
    DrawStatusStrip(*work_->Strip, state_);
}

const Framebuffer& ExploredRun::Picture() const {
    return work_->Picture.Picture();
}

// To be called only after StartExploring; before that the Strip pointer is null.
const Framebuffer& ExploredRun::Strip() const {
    return work_->Strip->Picture();
}

std::vector<PictureText> ExploredRun::Text() const {
    return DescribePicture(state_.Params, state_.Seed);
}

std::string ExploredRun::Title() const {
    return SelectedFieldText(state_);
}

// The result tells the caller whether there is something new to show. Saving and writing back
// therefore return false even when they succeed, and a failed read does too.
bool ExploredRun::Apply(ExploreKey key) {
    switch (ApplyExploreKey(state_, key)) {
    case ExploreAction::Nothing:
        return false;
    case ExploreAction::Reselected:
        DrawStrip();  // the picture stays as it is
        return true;
    case ExploreAction::NewRun:
        Draw();
        return true;
    case ExploreAction::Save:
        Save();
        return false;
    case ExploreAction::WriteBack:
        WriteParametersBack();
        return false;
    case ExploreAction::ReadBack:
        return ReadParametersAgain();
    }
    // Reached only by a value outside the listed actions, as each case above returns.
    return false;
}

// The text entries are built from state_ at this moment, not stored with the picture. A change to
// the parameters or seed must therefore be followed by Draw, or the saved entries would describe a
// different run.
void ExploredRun::Save() const {
    const std::vector<PictureText> text = Text();
    const auto name = SaveNumberedPicture("", SavedPictureStem, Picture(), text);
    if (name)
        WriteLine(("picture saved to " + *name).c_str());
    else
        WriteLine("cannot save the picture in the current folder");
}

void ExploredRun::WriteParametersBack() {
    if (!file_) {
        WriteLine(
            (shownPath_ + " cannot be written back: it changed or could not be read").c_str());
        return;
    }
    const auto written = WriteParameterValues(*file_, state_.Params);
    if (written) {
        WriteLine(("parameters written to " + shownPath_).c_str());
        return;
    }
    // Changed on disk: R takes the file's new values.
    const char* remedy = written.error().Errno == ECANCELED ? " (R reads it again)" : "";
    WriteLine((written.error().Text + remedy).c_str());
}

// The file's values in place of the run's, for a W that found the file
// changed: the seed, the selected row and the receiver noise (no line of
// the file) stay, so that the new run differs only by the file's values.
bool ExploredRun::ReadParametersAgain() {
    auto loaded = ReadParameterFileAgain(shownPath_);
    if (!loaded) {
        WriteLine(("cannot read " + shownPath_ + " again (" + loaded.error().Text +
                   "): the values stay as they were")
                      .c_str());
        return false;
    }
    const std::int16_t noise = state_.Params.EbN0Tenths;
    state_.Params = loaded->Params;
    state_.Params.EbN0Tenths = noise;
    file_ = std::move(loaded->File);
    Draw();
    WriteLine(("parameters read again from " + shownPath_ + ", seed " +
               std::to_string(state_.Seed) + " and selection kept")
                  .c_str());
    return true;
}

}  // namespace psk
