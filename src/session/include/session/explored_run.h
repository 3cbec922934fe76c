// One run of the link as every front end explores it: its parameters,
// seed and selected row, the tables of its parameters (kept until a
// parameter changes), the run, its picture and, once shown, the status
// strip. The window, the browser page and the Python module run and draw
// through it, so that the three give the same picture of the same values.
//
//   ExploredRun run(params, seed);
//   run.Draw();                    // run.Picture(), run.Text()
//   run.Apply(ExploreKey::NewSeed); // the next seed, run and drawn
//
// Saving the picture and writing the parameter file back belong to the
// front end: Apply says when a key asks for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/exploration.h"
#include "model/parameters.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "render/picture_text.h"
#include "render/surface.h"
#include "session/error_explanation.h"
#include "session/point_explanation.h"

namespace psk::session {

// The text entry of the seed a picture's draws came from, which --from
// reads back.
constexpr const char* SeedKey = "Seed";

// The text entry of the rule a picture's error marks follow, where it is
// not the picture's own (quantised) rule.
constexpr const char* DecisionKey = "Decision";

// The text entries that describe a picture: every parameter under its
// field name, the receiver noise when it is on (EbN0, e.g. "12.5"), the
// seed its draws came from, the rule of its marks where it is not the
// picture's own, then the program and its version.
std::vector<render::PictureText> DescribePicture(
    const model::ModelParams& params, std::uint32_t seed,
    model::DecisionRule decision = model::DecisionRule::Quantised);

// The runs of one set of accepted parameters: their tables, worked out
// once (on the heap: they are far larger than a small stack), and the
// runs of any seed with them.
class ParameterRuns {
  public:
    explicit ParameterRuns(const model::ModelParams& params);

    const model::ModelParams& Params() const { return tables_->Params; }
    const model::RunTables& Tables() const { return *tables_; }

    // The run that `psk1207m --seed seed` draws with these parameters, into
    // `result`, with `state` as its scratch. Allocates nothing.
    void Run(std::uint32_t seed, model::ModelState& state, model::RunResult& result) const;

    // The decisions of `result`, a run of these parameters, under `rule`,
    // on the subcarriers that carry symbols, as a sweep counts them.
    model::SubcarrierTally Decisions(const model::RunResult& result,
                                     model::DecisionRule rule) const;

    // The verdicts of frames 2 to 4 of `result`, a run of these parameters,
    // on every subcarrier (as the picture marks them) decided again under
    // `rule`; the quantised rule leaves the run's own.
    void Redecide(model::RunResult& result, model::DecisionRule rule) const;

  private:
    std::unique_ptr<const model::RunTables> tables_;
};

// What a front end says when E found no seed: the rule, the seeds tried.
std::string NoErrorText(const model::ExplorationState& state);

// The picture of `result`, run with `params`, drawn afresh into `surface`.
void DrawRunPicture(render::Surface& surface, const model::ModelParams& params,
                    const model::RunResult& result);

class ExploredRun {
  public:
    ExploredRun(const model::ModelParams& params, std::uint32_t seed);
    ~ExploredRun();

    // The parameters (accepted values), the seed and the selected row; a
    // change shows after the next Draw().
    model::ExplorationState& State() { return state_; }
    const model::ExplorationState& State() const { return state_; }

    // Runs the model, with the tables worked out again only when the
    // parameters changed, and draws the picture (and the strip once shown).
    void Draw();

    // Draws the status strip from now on: the window's exploration.
    void ShowStrip();

    // Acts on a key as the exploration says (model/exploration.h): a new
    // run is run and drawn, another selection redraws the strip; E looks
    // for the next seed whose run errs (NewRun when found, else NoError,
    // the seed as it was); X explains the run's errors into the strip
    // (until the next run or selection). The other actions (save, write
    // back, read back) are the caller's.
    model::ExploreAction Apply(model::ExploreKey key);

    // The seed after the current one, within ErrorSearchSeeds of it, whose
    // run makes a wrong decision under the state's rule on a subcarrier
    // that carries symbols (as the sweep keeps its error seeds): taken and
    // drawn, or nothing, and the run as it was.
    bool SeekError();

    // The current run's errors, the picture's marks under the rule they
    // follow, explained by reruns of its seed with one cause taken away at
    // a time; the reruns' tables are kept until the parameters change.
    const ErrorExplanation& ExplainErrors();
    // What the last ExplainErrors said, without running anything.
    const ErrorExplanation& LastExplanation() const;
    // What the strip says in place of the accepted values: X's line, or "".
    const std::string& StripNote() const;

    const model::RunResult& Result() const;
    const render::Framebuffer& Picture() const;
    // The status strip: its top StripHeight rows, once shown.
    const render::Framebuffer& Strip() const;
    // The picture's text entries (DescribePicture of the state).
    std::vector<render::PictureText> Text() const;
    // What the window's title says beside the program's name.
    std::string Title() const;

    // What the last run's picture has at screen pixel (x, y) or within
    // `reach` pixels of it (ExplainNear); nothing before the first Draw().
    PointedPixel Explain(int x, int y, int reach) const;
    // The strip (once shown) says what the picture has at (x, y), or again
    // what it says without a pointer for a pixel with nothing there or
    // outside the picture (x = -1); true when the strip changed.
    bool PointAt(int x, int y);

  private:
    void DrawStrip();
    std::string PointedText() const;
    // The runs of the state's parameters, worked out again when they changed.
    const ParameterRuns& Runs();

    struct Work;
    model::ExplorationState state_;
    std::uint32_t lastSeed_ = 0;  // of the run last drawn, and the rule its marks follow
    model::DecisionRule lastDecision_ = model::DecisionRule::Quantised;
    std::unique_ptr<Work> work_;
};

}  // namespace psk::session
