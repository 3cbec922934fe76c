#include "session/explored_run.h"

#include "model/draws.h"
#include "render/run_picture.h"
#include "render/status_strip.h"
#include "session/version.h"

namespace psk {

namespace {

constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;

}  // namespace

std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed,
                                         DecisionRule decision) {
    std::vector<ParameterEntry> parameters = ListParameters(params);
    const bool ownRule = decision == DecisionRule::Quantised;
    // Every entry in place at once: one allocation, and no code to grow
    // the vector in the page, which is downloaded whole.
    std::vector<PictureText> text(parameters.size() + (ownRule ? 2 : 3));
    auto entry = text.begin();
    for (ParameterEntry& parameter : parameters)
        *entry++ = {parameter.Name, std::move(parameter.Value)};
    *entry++ = {SeedKey, std::to_string(seed)};
    if (!ownRule) *entry++ = {DecisionKey, DecisionName(decision)};
    *entry = {SoftwareKey, SoftwareName};
    return text;
}

ParameterRuns::ParameterRuns(const ModelParams& params)
    : tables_(std::make_unique<const RunTables>(params)) {}

void ParameterRuns::Run(std::uint32_t seed, ModelState& state, RunResult& result) const {
    // Every draw of the run comes from this one generator, seeded once.
    GeneratorDraws draws(seed);
    RunModel(*tables_, draws, state, result);
}

SubcarrierTally ParameterRuns::Decisions(const RunResult& result, DecisionRule rule) const {
    RunTally tally;
    TallyRun(*tables_, result, rule, tally);
    return TallyTotal(tally);
}

void ParameterRuns::Redecide(RunResult& result, DecisionRule rule) const {
    if (rule == DecisionRule::Quantised) return;
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            result.Frames[k].Evaluation.Subcarriers[j].Verdict =
                rule == DecisionRule::Exact
                    ? ExactDecision(*tables_, result.Frames[k], result.Frames[k - 1], j)
                    : NearestDecision(*tables_, result.Frames[k], result.Frames[k - 1], j).Verdict;
}

std::string NoErrorText(const ExplorationState& state) {
    return "no run with a wrong decision under the " + std::string(DecisionName(state.Decision)) +
           " rule in the " + std::to_string(ErrorSearchSeeds) + " seeds after " +
           std::to_string(state.Seed) + ": the seed stays";
}

void DrawRunPicture(Surface& surface, const ModelParams& params, const RunResult& result) {
    surface.Reset();
    DrawPicture(surface, params, result);
}

// What a run computes and draws. Kept off the stack: the tables and each
// surface are far larger than a small stack.
struct ExploredRun::Work {
    std::unique_ptr<ParameterRuns> Runs;  // of the parameters of the last run
    ModelState State;
    RunResult Result;
    Surface Picture;
    std::unique_ptr<Surface> Strip;  // only once shown
    // Reached only through ShowStrip, so that a front end without the strip
    // (the browser page, downloaded whole) links none of its drawing.
    void (*DrawStrip)(Surface&, const ExplorationState&) = nullptr;
};

ExploredRun::ExploredRun(const ModelParams& params, std::uint32_t seed)
    : state_{params, seed, 0}, work_(std::make_unique<Work>()) {}

ExploredRun::~ExploredRun() = default;

void ExploredRun::ShowStrip() {
    work_->Strip = std::make_unique<Surface>();
    work_->DrawStrip = DrawStatusStrip;
    DrawStrip();
}

const ParameterRuns& ExploredRun::Runs() {
    if (!work_->Runs || !(work_->Runs->Params() == state_.Params))
        work_->Runs = std::make_unique<ParameterRuns>(state_.Params);
    return *work_->Runs;
}

void ExploredRun::Draw() {
    const ParameterRuns& runs = Runs();
    runs.Run(state_.Seed, work_->State, work_->Result);
    runs.Redecide(work_->Result, state_.Decision);
    DrawRunPicture(work_->Picture, state_.Params, work_->Result);
    DrawStrip();
}

bool ExploredRun::SeekError() {
    const ParameterRuns& runs = Runs();
    bool found = false;
    for (std::uint32_t n = 1; n <= ErrorSearchSeeds && !found; ++n) {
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
    work_->DrawStrip(*work_->Strip, state_);
}

ExploreAction ExploredRun::Apply(ExploreKey key) {
    const ExploreAction action = ApplyExploreKey(state_, key);
    if (action == ExploreAction::SeekError)
        return SeekError() ? ExploreAction::NewRun : ExploreAction::NoError;
    if (action == ExploreAction::NewRun) Draw();
    if (action == ExploreAction::Reselected) DrawStrip();  // the picture stays as it is
    return action;
}

const RunResult& ExploredRun::Result() const {
    return work_->Result;
}

const Framebuffer& ExploredRun::Picture() const {
    return work_->Picture.Picture();
}

const Framebuffer& ExploredRun::Strip() const {
    return work_->Strip->Picture();
}

std::vector<PictureText> ExploredRun::Text() const {
    return DescribePicture(state_.Params, state_.Seed, state_.Decision);
}

std::string ExploredRun::Title() const {
    return SelectedFieldText(state_);
}

}  // namespace psk
