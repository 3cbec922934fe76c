#include "session/explored_run.h"

#include <optional>

#include "model/draws.h"
#include "render/run_picture.h"
#include "render/status_strip.h"
#include "session/version.h"

namespace psk::session {

using model::RunResult;
using render::Surface;

namespace {

constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;

}  // namespace

std::vector<render::PictureText> DescribePicture(const model::ModelParams& params,
                                                 std::uint32_t seed, model::DecisionRule decision) {
    std::vector<model::ParameterEntry> parameters = model::ListParameters(params);
    const bool ownRule = decision == model::DecisionRule::Quantised;
    // Every entry in place at once: one allocation, and no code to grow
    // the vector in the page, which is downloaded whole.
    std::vector<render::PictureText> text(parameters.size() + (ownRule ? 2 : 3));
    auto entry = text.begin();
    for (model::ParameterEntry& parameter : parameters)
        *entry++ = {parameter.Name, std::move(parameter.Value)};
    *entry++ = {SeedKey, std::to_string(seed)};
    if (!ownRule) *entry++ = {DecisionKey, model::DecisionName(decision)};
    *entry = {SoftwareKey, SoftwareName};
    return text;
}

ParameterRuns::ParameterRuns(const model::ModelParams& params)
    : tables_(std::make_unique<const model::RunTables>(params)) {}

void ParameterRuns::Run(std::uint32_t seed, model::ModelState& state, RunResult& result) const {
    // Every draw of the run comes from this one generator, seeded once.
    model::GeneratorDraws draws(seed);
    model::RunModel(*tables_, draws, state, result);
}

model::SubcarrierTally ParameterRuns::Decisions(const RunResult& result,
                                                model::DecisionRule rule) const {
    model::RunTally tally;
    model::TallyRun(*tables_, result, rule, tally);
    return model::TallyTotal(tally);
}

void ParameterRuns::Redecide(RunResult& result, model::DecisionRule rule) const {
    if (rule == model::DecisionRule::Quantised) return;
    for (int k = 2; k <= model::FrameCount; ++k)
        for (int j = 1; j <= model::SubcarrierCount; ++j)
            result.Frames[k].Evaluation.Subcarriers[j].Verdict =
                rule == model::DecisionRule::Exact
                    ? model::ExactDecision(*tables_, result.Frames[k], result.Frames[k - 1], j)
                    : model::NearestDecision(*tables_, result.Frames[k], result.Frames[k - 1], j)
                          .Verdict;
}

std::string NoErrorText(const model::ExplorationState& state) {
    return "no run with a wrong decision under the " +
           std::string(model::DecisionName(state.Decision)) + " rule in the " +
           std::to_string(model::ErrorSearchSeeds) + " seeds after " + std::to_string(state.Seed) +
           ": the seed stays";
}

void DrawRunPicture(Surface& surface, const model::ModelParams& params, const RunResult& result) {
    surface.Reset();
    render::DrawPicture(surface, params, result);
}

// What a run computes and draws. Kept off the stack: the tables and each
// surface are far larger than a small stack.
struct ExploredRun::Work {
    // Of the parameters of the last run; held in place, so that a picture's
    // tables cost one allocation.
    std::optional<ParameterRuns> Runs;
    model::ModelState State;
    RunResult Result;
    Surface Picture;
    std::unique_ptr<Surface> Strip;  // only once shown
    // Reached only through ShowStrip, so that a front end without the strip
    // (the browser page, downloaded whole) links none of its drawing.
    void (*DrawStrip)(Surface&, const model::ExplorationState&, std::string_view) = nullptr;
    // The pixel under the mouse (-1: none) and what the strip says of it,
    // said again of each new run.
    int PointX = -1;
    int PointY = -1;
    std::string Pointed;
    std::string StripNote;  // what X said, until the next run or selection
    // The reruns of ExplainErrors, made on the first X.
    std::unique_ptr<model::ErrorCauseRuns> Causes;
    std::unique_ptr<model::ModelState> RerunState;
    std::unique_ptr<model::RunResult> Rerun;
    ErrorExplanation Explanation;
};

ExploredRun::ExploredRun(const model::ModelParams& params, std::uint32_t seed)
    : state_{params, seed, 0}, work_(std::make_unique<Work>()) {}

ExploredRun::~ExploredRun() = default;

void ExploredRun::ShowStrip() {
    work_->Strip = std::make_unique<Surface>();
    work_->DrawStrip = render::DrawStatusStrip;
    DrawStrip();
}

const ParameterRuns& ExploredRun::Runs() {
    if (!work_->Runs || !(work_->Runs->Params() == state_.Params))
        work_->Runs.emplace(state_.Params);
    return *work_->Runs;
}

void ExploredRun::Draw() {
    const ParameterRuns& runs = Runs();
    runs.Run(state_.Seed, work_->State, work_->Result);
    runs.Redecide(work_->Result, state_.Decision);
    lastSeed_ = state_.Seed;
    lastDecision_ = state_.Decision;
    DrawRunPicture(work_->Picture, state_.Params, work_->Result);
    work_->Pointed = PointedText();
    DrawStrip();
}

bool ExploredRun::SeekError() {
    const ParameterRuns& runs = Runs();
    bool found = false;
    for (std::uint32_t n = 1; n <= model::ErrorSearchSeeds && !found; ++n) {
        const std::uint32_t seed = state_.Seed + n;  // wraps as Space does
        runs.Run(seed, work_->State, work_->Result);
        found = runs.Decisions(work_->Result, state_.Decision).Errors > 0;
        if (found) state_.Seed = seed;
    }
    Draw();  // the seed found, or the current one again
    return found;
}

void ExploredRun::DrawStrip() {
    if (!work_->Strip) return;
    work_->Strip->Reset();
    // The pointer's line, or else what X said.
    work_->DrawStrip(*work_->Strip, state_,
                     work_->Pointed.empty() ? work_->StripNote : work_->Pointed);
}

PointedPixel ExploredRun::Explain(int x, int y, int reach) const {
    if (!work_->Runs) return {};
    return ExplainNear(work_->Runs->Params(), work_->Result, x, y, reach, lastDecision_);
}

std::string ExploredRun::PointedText() const {
    const std::vector<std::string> lines = Explain(work_->PointX, work_->PointY, 0).Lines;
    if (lines.empty()) return "";
    // The count of the marks beneath goes first: at the end it would be
    // what the strip's rows cut off, with the reason before it.
    const std::string count =
        lines.size() > 1 ? "top of " + std::to_string(lines.size()) + " here: " : "";
    return count + AsciiLine(lines.front());
}

bool ExploredRun::PointAt(int x, int y) {
    work_->PointX = x;
    work_->PointY = y;
    std::string pointed = PointedText();
    if (pointed == work_->Pointed) return false;
    work_->Pointed = std::move(pointed);
    const bool shown = work_->Strip != nullptr;
    DrawStrip();
    return shown;
}

model::ExploreAction ExploredRun::Apply(model::ExploreKey key) {
    const model::ExploreAction action = model::ApplyExploreKey(state_, key);
    if (action == model::ExploreAction::SeekError)
        return SeekError() ? model::ExploreAction::NewRun : model::ExploreAction::NoError;
    if (action == model::ExploreAction::NewRun || action == model::ExploreAction::Reselected)
        work_->StripNote.clear();
    if (action == model::ExploreAction::NewRun) Draw();
    if (action == model::ExploreAction::Reselected) DrawStrip();  // the picture stays as it is
    if (action == model::ExploreAction::Explain) {
        work_->StripNote = ExplanationLine(ExplainErrors(), state_.Params);
        DrawStrip();
    }
    return action;
}

const ErrorExplanation& ExploredRun::ExplainErrors() {
    if (!work_->Runs) Draw();
    // The run shown is that of the tables' parameters, which the state's
    // may have left since the last Draw.
    const model::ModelParams& params = work_->Runs ? work_->Runs->Params() : state_.Params;
    if (!work_->Causes || !(work_->Causes->Params() == params)) {
        work_->Causes = std::make_unique<model::ErrorCauseRuns>(params);
        work_->RerunState = std::make_unique<model::ModelState>();
        work_->Rerun = std::make_unique<RunResult>();
    }
    model::ErrorCauses why;
    work_->Causes->Explain(lastSeed_, work_->Result, lastDecision_, *work_->RerunState,
                           *work_->Rerun, why);
    work_->Explanation = ExplanationOf(why, lastDecision_);
    return work_->Explanation;
}

const ErrorExplanation& ExploredRun::LastExplanation() const {
    return work_->Explanation;
}

const std::string& ExploredRun::StripNote() const {
    return work_->StripNote;
}

const RunResult& ExploredRun::Result() const {
    return work_->Result;
}

const render::Framebuffer& ExploredRun::Picture() const {
    return work_->Picture.Picture();
}

const render::Framebuffer& ExploredRun::Strip() const {
    return work_->Strip->Picture();
}

std::vector<render::PictureText> ExploredRun::Text() const {
    return DescribePicture(state_.Params, state_.Seed, state_.Decision);
}

std::string ExploredRun::Title() const {
    return model::SelectedFieldText(state_);
}

}  // namespace psk::session
