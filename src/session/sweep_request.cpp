/*
 * Reads sweep options into a request, checks a request, and turns a checked one into the
 * description a sweep runs from. Both ways in share the helpers for the axis count, repeated
 * fields and number ranges, so a limit changed there holds for both. The checks stop at the first
 * problem, and a half-filled request is dropped with it. Reading goes from axes and stopping rule
 * to the plain options, then to the checks that compare them, so each check finds its fields
 * filled. Describing checks nothing and relies on a request that has passed.
 */
#include "session/sweep_request.h"

#include <string>

#include "model/text.h"

namespace psk::session {

using model::Expected;
using model::Fail;
using model::Problem;
using model::ProblemKind;
using sweep::SweepAxis;

namespace {

// `axis` beside those before it: no field varied twice.
Expected<void, Problem> CheckNewAxis(const std::vector<SweepAxis>& before, const SweepAxis& axis) {
    // Fields are compared, not values: two separate ranges of one field are refused as well.
    for (const SweepAxis& other : before)
        if (other.Field == axis.Field)
            return Fail(ProblemKind::BadInput, "--vary: ", sweep::SweepFieldName(axis.Field),
                        " is varied twice");
    return {};
}

// No axes at all is accepted. The message spells the limit out in words, so it has to change
// together with MaxSweepAxes.
Expected<void, Problem> CheckAxisCount(std::size_t axes) {
    if (axes > static_cast<std::size_t>(sweep::MaxSweepAxes))
        return Fail(ProblemKind::BadInput, "--vary: at most three fields");
    return {};
}

// Everything but the axes themselves.
Expected<void, Problem> CheckNumbers(const SweepRequest& request) {
    // The message quotes the option that each setting came from, so the user sees which of the two
    // to drop. ReadSweepRequest calls this once Axes, Set, Runs, Stop, Jobs and KeepErrorSeeds are
    // filled.
    for (const SweepAxis& axis : request.Axes) {
        for (const model::FieldSetting& setting : request.Set) {
            const model::ParameterField& field = model::ParameterFields[setting.Field];
            if (setting.Field == axis.Field)
                return Fail(
                    ProblemKind::BadInput, setting.Option, " and --vary ", field.Name, " both set ",
                    *field.Quantity != '\0' ? model::Text("the ", field.Quantity) : field.Name,
                    ": give one of them");
        }
    }
    // An axis sets its field as a setting does (the axis's values but off
    // tell whether it is on: an axis of only off sets nothing).
    std::vector<model::FieldSetting> sources = request.Set;
    for (const SweepAxis& axis : request.Axes) {
        // An index outside the table has no entry to ask for its off value, so such an axis adds
        // no source.
        if (axis.Field < 0 || axis.Field >= model::FieldCount) continue;
        const model::ParameterField& field = model::ParameterFields[axis.Field];
        for (const int value : axis.Values)
            if (!field.IsOff(value)) {
                // One value that is on stands for the whole axis: the values off, 3, 5 add a
                // single source with the value 3.
                sources.push_back({axis.Field, value, model::Text("--vary ", field.Name)});
                break;
            }
    }
    // The settings come first in the list and the axes after them; the text returned is the whole
    // message.
    if (const std::optional<std::string> conflict = model::ConflictingSettings(sources))
        return Fail(ProblemKind::BadInput, *conflict);
    const sweep::StopRule& stop = request.Stop;
    // Runs is the cap once a stopping rule is on, so the message names the option that the number
    // was given with.
    const char* runs = stop.Errors > 0 ? "--max-runs " : "--runs ";
    if (request.Runs < 1 || request.Runs > sweep::MaxSweepRuns)
        return Fail(ProblemKind::BadInput, runs, std::to_string(request.Runs), ": not in 1 to ",
                    std::to_string(sweep::MaxSweepRuns));
    // Errors of 0 passes here, since in a request it means no stopping rule; ReadStopRule has
    // already refused a typed --errors 0.
    if (stop.Errors > sweep::MaxStopErrors)
        return Fail(ProblemKind::BadInput, "--errors ", std::to_string(stop.Errors),
                    ": not in 1 to ", std::to_string(sweep::MaxStopErrors));
    // Options read by ReadStopRule do not get this far with a floor alone; a request built from
    // values can.
    if (stop.Errors == 0 && stop.MinRuns > 0)
        return Fail(ProblemKind::BadInput, "--min-runs ", std::to_string(stop.MinRuns),
                    ": goes with --errors N");
    // A floor equal to the cap is accepted. Runs is already within its range here, so MinRuns
    // needs no upper limit of its own.
    if (stop.MinRuns > request.Runs)
        return Fail(ProblemKind::BadInput, "--min-runs ", std::to_string(stop.MinRuns),
                    " is more than --max-runs ", std::to_string(request.Runs));
    if (request.Jobs && (*request.Jobs < 1 || *request.Jobs > sweep::MaxSweepJobs))
        return Fail(ProblemKind::BadInput, "--jobs ", std::to_string(*request.Jobs),
                    ": not in 1 to ", std::to_string(sweep::MaxSweepJobs));
    // The number is unsigned and 0 is allowed, so just the upper end is tested.
    if (request.KeepErrorSeeds > sweep::MaxKeptErrorRuns)
        return Fail(ProblemKind::BadInput, "--keep-error-seeds ",
                    std::to_string(request.KeepErrorSeeds), ": not in 0 to ",
                    std::to_string(sweep::MaxKeptErrorRuns));
    return {};
}

// The runs of every point, or the stopping rule with its cap and floor.
Expected<void, Problem> ReadStopRule(const sweep::SweepOptions& options, SweepRequest& request) {
    // Writes an option as it was typed, such as "--max-runs 500", for the messages below.
    const auto number = [](const char* name, std::uint64_t value) {
        return model::Text(name, " ", std::to_string(value));
    };
    // Without --errors the options that belong to a stopping rule are refused rather than ignored,
    // and Stop keeps its initial value.
    if (!options.Errors) {
        if (options.MaxRuns)
            return Fail(ProblemKind::BadInput, number("--max-runs", *options.MaxRuns),
                        ": goes with --errors N (without it every point takes --runs)");
        if (options.MinRuns)
            return Fail(ProblemKind::BadInput, number("--min-runs", *options.MinRuns),
                        ": goes with --errors N (without it every point takes --runs)");
        if (options.Plan)
            return Fail(ProblemKind::BadInput,
                        "--plan goes with --errors N: it tells the runs each point takes to "
                        "reach them");
        request.Runs = options.Runs.value_or(sweep::DefaultSweepRuns);
        return {};
    }
    // Runs has one meaning at a time, a fixed number or a cap, so both options together are
    // refused before either is stored.
    if (options.Runs)
        return Fail(ProblemKind::BadInput, number("--runs", *options.Runs), " and ",
                    number("--errors", *options.Errors),
                    ": with a stopping rule --max-runs R caps each point's runs");
    // A 0 let through would read as no stopping rule later, and the sweep would quietly take the
    // cap as its fixed number of runs.
    if (*options.Errors == 0)
        return Fail(ProblemKind::BadInput, "--errors 0: not in 1 to ",
                    std::to_string(sweep::MaxStopErrors));
    if (!options.MaxRuns)
        return Fail(ProblemKind::BadInput, number("--errors", *options.Errors),
                    ": give --max-runs R too, the most runs a point may take (one that never "
                    "errs would run for ever)");
    // The upper limits of the cap, the errors and the floor are left to CheckNumbers, which runs
    // after this.
    request.Runs = *options.MaxRuns;
    request.Stop = {*options.Errors, options.MinRuns.value_or(0)};
    // The stored floor is 0 both for a missing option and for a typed 0, so the typed one has to
    // be caught from the options.
    if (options.MinRuns && *options.MinRuns == 0)
        return Fail(ProblemKind::BadInput, "--min-runs 0: not in 1 to ",
                    std::to_string(sweep::MaxSweepRuns));
    return {};
}

std::optional<sweep::TableFormat> LossFormatOf(const std::string& path) {
    const auto endsWith = [&](std::string_view end) {
        // The length test comes first, as the subtraction would wrap round for a shorter path. It
        // is strict, so a file named just ".csv" has no format; the case of the letters counts
        // too.
        return path.size() > end.size() &&
               path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".csv")) return sweep::TableFormat::Csv;
    if (endsWith(".json")) return sweep::TableFormat::Json;
    return std::nullopt;
}

// The losses compare rules along a dB axis: several rules, EbN0 or EsN0
// varied, a file named for its format.
Expected<void, Problem> CheckLoss(const SweepRequest& request, const std::string& path) {
    // An empty name would fail the ending test as well; asking first gives it a message of its
    // own.
    if (path.empty()) return Fail(ProblemKind::BadInput, "--loss: no file name");
    if (!LossFormatOf(path))
        return Fail(ProblemKind::BadInput, "--loss ", path, ": the name must end in .csv or .json");
    if (request.MoreDecisions.empty())
        return Fail(ProblemKind::BadInput,
                    "--loss compares decisions on the same runs: give --decision a list of two "
                    "or more (--decision quantised,exact)");
    // A share holds some groups of runs only, and its merge keeps none.
    if (request.Share.Count > 1)
        return Fail(ProblemKind::BadInput,
                    "--loss is of the whole sweep's runs: not with --shard");
    // One dB axis is enough, at whatever position among the axes.
    for (const SweepAxis& axis : request.Axes)
        if (model::ParameterFields[axis.Field].TheoryAxis) return {};
    return Fail(ProblemKind::BadInput,
                "--loss is in dB of Eb/N0 or Es/N0: vary EbN0 or EsN0 (--vary EbN0=0..12)");
}

}  // namespace

Expected<SweepRequest, Problem> ReadSweepRequest(const sweep::SweepOptions& options) {
    SweepRequest request;
    // The count is taken from the unread texts, so too many axes are reported before a mistake
    // inside one of them.
    if (auto counted = CheckAxisCount(options.Vary.size()); !counted)
        return model::Unexpected(counted.error());
    for (const std::string& text : options.Vary) {
        Expected<SweepAxis, Problem> axis = sweep::ParseSweepAxis(text);
        // Messages that start with the field's value go after the range.
        if (!axis) return Fail(ProblemKind::BadInput, "--vary ", text, ": ", axis.error().Text);
        // The check comes before the axis is added, or the axis would be found to repeat itself.
        if (auto fresh = CheckNewAxis(request.Axes, *axis); !fresh)
            return model::Unexpected(fresh.error());
        request.Axes.push_back(std::move(*axis));
    }
    if (auto stop = ReadStopRule(options, request); !stop) return model::Unexpected(stop.error());
    request.Seed = options.Seed;
    request.Jobs = options.Jobs;
    request.Set = options.Set;
    request.Decision = options.Decision;
    request.MoreDecisions = options.MoreDecisions;
    request.BySubcarrier = options.BySubcarrier;
    request.KeepErrorSeeds = options.KeepErrorSeeds;
    request.Explain = options.Explain;
    // This has to follow the copies above: run earlier, it would test the initial values instead
    // of the options.
    if (auto numbers = CheckNumbers(request); !numbers) return model::Unexpected(numbers.error());
    if (options.Shard) {
        const std::optional<sweep::SweepShare> share = sweep::ParseShare(*options.Shard);
        if (!share)
            return Fail(ProblemKind::BadInput, "--shard: \"", *options.Shard,
                        "\" is not K/N with 0 <= K < N");
        request.Share = *share;
    }
    if (options.Params.empty()) return Fail(ProblemKind::BadInput, "--params: no file name");
    if (options.Plot) {
        if (options.Plot->empty()) return Fail(ProblemKind::BadInput, "--plot: no file name");
        request.PlotFormat = sweep::FigureFormatOf(*options.Plot);
        if (!request.PlotFormat)
            return Fail(ProblemKind::BadInput, "--plot ", *options.Plot,
                        ": the name must end in .png, .svg or .pdf");
    }
    for (const std::string& file : options.Merge)
        if (file.empty()) return Fail(ProblemKind::BadInput, "--merge: an empty file name");
    // Refused before the runs, not when the figure is drawn after them.
    if (options.Rate == sweep::PlotRate::Bit && options.Merge.empty() &&
        (options.Decision != model::DecisionRule::Nearest || !options.MoreDecisions.empty()))
        return Fail(ProblemKind::BadInput,
                    "--plot-rate bit: only the nearest decision counts bits (--decision nearest)");
    // CheckLoss reads the axes, the further decisions and the share, so it comes after all three
    // are set.
    if (options.Loss) {
        if (auto loss = CheckLoss(request, *options.Loss); !loss)
            return model::Unexpected(loss.error());
        // CheckLoss has accepted the ending, so a format is found here.
        request.LossFormat = LossFormatOf(*options.Loss);
    }
    return request;
}

// Keeps the order of ReadSweepRequest, count, repeats, then numbers, so a request with several
// faults of these kinds tends to report the same one first.
Expected<void, Problem> CheckSweepRequest(const SweepRequest& request) {
    if (auto counted = CheckAxisCount(request.Axes.size()); !counted) return counted;
    for (std::size_t a = 0; a < request.Axes.size(); ++a) {
        // Each axis is held against the earlier ones, which covers each pair once: for three axes
        // 1 with 0, then 2 with 0 and 1.
        const std::vector<SweepAxis> before(request.Axes.begin(), request.Axes.begin() + a);
        if (auto fresh = CheckNewAxis(before, request.Axes[a]); !fresh) return fresh;
    }
    return CheckNumbers(request);
}

// The seed is a parameter because the request's own may be absent. Jobs, KeepErrorSeeds and the
// two file formats are not carried over, so a caller takes those from the request.
sweep::SweepDescription DescribeSweepRequest(const SweepRequest& request,
                                             const model::ModelParams& base, std::uint32_t seed,
                                             std::string_view version) {
    sweep::SweepDescription description;
    description.Version = std::string(version);
    description.Seed = seed;
    description.Runs = request.Runs;
    description.Stop = request.Stop;
    description.Base = base;
    // The settings go in before the points are worked out below, which take the description as it
    // stands.
    model::ApplyFieldSettings(description.Base, request.Set);
    description.Decision = request.Decision;
    description.MoreDecisions = request.MoreDecisions;
    description.BySubcarrier = request.BySubcarrier;
    description.Explain = request.Explain;
    description.Axes = request.Axes;
    // Base ends as the parameters of the first point, so a varied field holds its first point's
    // value there and not the one from `base`. Axes must be set by now, and front() needs a point
    // to exist; a sweep without axes has one.
    description.Base = sweep::PointParameters(description, sweep::SweepPoints(description).front());
    description.Share = request.Share;
    return description;
}

}  // namespace psk::session
