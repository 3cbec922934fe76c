/*
 * Redoes a simulation run and its picture as keys change the parameters or the seed. Draw runs the
 * model on params_ and seed_ and paints the result into the surfaces held in Work; Apply turns a
 * key into a new selection, value or seed and redraws what depends on it. Draw must have run
 * before Picture shows anything of the run, and StartExploring must come before Strip, whose
 * surface does not exist until then. Saving and writing back leave the picture alone and report on
 * the console.
 */
#include "run/exploration.h"

#include "display/console.h"
#include "display/numbered_picture.h"
#include "display/run_picture.h"
#include "display/status_strip.h"
#include "display/surface.h"
#include "model/draws.h"
#include "model/run_model.h"

namespace psk {

namespace {

constexpr const char* SeedKey = "Seed";
constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;

constexpr const char* SavedPictureStem = "PSK1207m";
constexpr int PageSteps = 10;

}  // namespace

// What a run computes and draws. Kept off the stack: each surface alone is
// 300 kB.
struct Exploration::Work {
    ModelState State;
    RunResult Result;
    Surface Picture;
    std::unique_ptr<Surface> Strip;  // only while exploring
};

std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed) {
    const auto parameters = ListParameters(params);
    std::vector<PictureText> text;
    // One allocation for all entries, not one per growth of the vector.
    text.reserve(parameters.size() + 2);
    for (const ParameterEntry& entry : parameters)
        text.push_back({entry.Name, std::to_string(entry.Value)});
    text.push_back({SeedKey, std::to_string(seed)});
    text.push_back({SoftwareKey, SoftwareName});
    return text;
}

Exploration::Exploration(const ModelParams& params, std::uint32_t seed)
    : params_(params), seed_(seed), work_(std::make_unique<Work>()) {}

// Defined here, where Work is complete: the unique_ptr could not delete a type that the header
// only declares.
Exploration::~Exploration() = default;

void Exploration::StartExploring(std::optional<ParameterFileCopy> file, std::string shownPath) {
    file_ = std::move(file);
    shownPath_ = std::move(shownPath);
    work_->Strip = std::make_unique<Surface>();
    DrawStrip();
}

void Exploration::Draw() {
    // Every draw of the run comes from this one generator, seeded once.
    GeneratorDraws draws(seed_);
    RunModel(params_, draws, work_->State, work_->Result);
    // The same surface serves each redraw, so what the last picture left on it has to go first.
    work_->Picture.Reset();
    DrawPicture(work_->Picture, params_, work_->Result);
    DrawStrip();
}

void Exploration::DrawStrip() {
    // Draw comes through here for a run that is not being explored too, when there is no strip.
    if (!work_->Strip) return;
    work_->Strip->Reset();
    DrawStatusStrip(*work_->Strip, params_, selected_, seed_);
}

const Framebuffer& Exploration::Picture() const {
    return work_->Picture.Picture();
}

const Framebuffer& Exploration::Strip() const {
    return work_->Strip->Picture();
}

std::vector<PictureText> Exploration::Text() const {
    return DescribePicture(params_, seed_);
}

std::string Exploration::Title() const {
    const ParameterField& field = ParameterFields[selected_];
    return std::string(field.Name) + " " + std::to_string(params_.*field.Member);
}

// True when the picture or the strip was redrawn, false when both stay as they were. Only NewSeed
// leaves the switch by break and so reaches the full Draw at the end.
bool Exploration::Apply(Key key) {
    switch (key) {
    case Key::PreviousField:
        // Adding ParameterCount first keeps the left side of % from going negative: with ten
        // fields, 0 becomes (0 + 10 - 1) % 10 = 9, the last field.
        selected_ = (selected_ + ParameterCount - 1) % ParameterCount;
        DrawStrip();  // the picture stays as it is
        return true;
    case Key::NextField:
        selected_ = (selected_ + 1) % ParameterCount;
        DrawStrip();
        return true;
    case Key::PreviousValue:
        return ChangeValue(-1);
    case Key::NextValue:
        return ChangeValue(1);
    case Key::TenValuesBack:
        return ChangeValue(-PageSteps);
    case Key::TenValuesOn:
        return ChangeValue(PageSteps);
    case Key::NewSeed:
        ++seed_;  // wraps from 4294967295 to 0
        break;
    case Key::SavePicture:
        Save();
        return false;
    case Key::WriteParameters:
        WriteParametersBack();
        return false;
    }
    Draw();
    return true;
}

bool Exploration::ChangeValue(int steps) {
    const ParameterField& field = ParameterFields[selected_];
    const int now = params_.*field.Member;
    const int next = StepAcceptedValue(field, now, steps);
    // Draw runs the whole model again, so a step that ends on the same value stops before it.
    if (next == now) return false;
    params_.*field.Member = static_cast<std::int16_t>(next);
    Draw();
    return true;
}

void Exploration::Save() const {
    // Built from the current parameters and seed, so the saved file describes the picture as
    // explored, not as the run began.
    const std::vector<PictureText> text = Text();
    const std::optional<std::string> name =
        SaveNumberedPicture("", SavedPictureStem, Picture(), text);
    if (name)
        WriteLine(("picture saved to " + *name).c_str());
    else
        WriteLine("cannot save the picture in the current folder");
}

void Exploration::WriteParametersBack() {
    // Empty when StartExploring was given no copy of the file; shownPath_ still names it for the
    // message.
    if (!file_) {
        WriteLine(
            (shownPath_ + " cannot be written back: it changed or could not be read").c_str());
        return;
    }
    switch (WriteParameterValues(*file_, params_)) {
    case WriteBack::Written:
        WriteLine(("parameters written to " + shownPath_).c_str());
        break;
    case WriteBack::ChangedOnDisk:
        WriteLine((shownPath_ + " changed on disk since it was read: not written").c_str());
        break;
    case WriteBack::Failed:
        WriteLine(("cannot write " + shownPath_).c_str());
        break;
    }
}

}  // namespace psk
