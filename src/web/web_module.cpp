// The browser page's module: the model, the picture and the sweep's counts
// behind a C interface that the page's script calls. One explored run
// (session/explored_run.h) is held here, as the window holds one: the page
// sets its values, steps it with the window's keys and draws it; the
// picture comes out as RGBA bytes through the palette, ready for a canvas,
// and as the parts of the program's PNG file for "Save picture".
//
// Strings handed out stay valid until the next call that hands out one.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <emscripten.h>

#include "model/error_rate.h"
#include "model/exploration.h"
#include "model/parameter_file.h"
#include "model/parameters.h"
#include "model/sample_parameter_file.h"
#include "render/surface.h"
#include "session/explored_run.h"
#include "session/picture_colours.h"
#include "session/point_explanation.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_table.h"

#define PSK_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace psk::web {

using model::ExploreKey;
using model::ParameterFields;
using render::ScreenHeight;

namespace {

// What psk_png_parts() hands out, in this order.
struct PngParts {
    std::array<render::Rgb, render::ColourCount> Palette;
    std::uint8_t Rows[ScreenHeight][1 + render::ScreenWidth / 2];
};
static_assert(sizeof(render::Rgb) == 3 && offsetof(PngParts, Rows) == 3 * render::ColourCount,
              "the page reads the palette's 48 bytes and then the rows");

struct Page {
    model::ParameterFileContents Sample;
    std::unique_ptr<session::ExploredRun> Run;
    std::uint8_t Rgba[ScreenHeight][render::ScreenWidth][4];
    PngParts Png;
    std::string Text;
    sweep::PointCounts Counts;
    model::RateInterval Rate;
};

Page& ThePage() {
    static const auto page = [] {
        auto made = std::make_unique<Page>();
        const auto sample = model::ParseGoodParameterFile(model::SampleParameterFileBytes());
        // The build checks the sample; its values are the page's start.
        if (sample) made->Sample = *sample;
        made->Run = std::make_unique<session::ExploredRun>(made->Sample.Params, 0);
        return made;
    }();
    return *page;
}

model::ExplorationState& State() {
    return ThePage().Run->State();
}

bool ValidRow(int row) {
    return row >= 0 && row < model::ExploreRows;
}

std::int16_t& RowValue(model::ExplorationState& state, int row) {
    return state.Params.*ParameterFields[row].Member;
}

// What psk_parse_value gives for a text that is no accepted value: below
// every value a field holds.
constexpr int NotAccepted = INT32_MIN;

const char* Hand(std::string text) {
    ThePage().Text = std::move(text);
    return ThePage().Text.c_str();
}

}  // namespace

}  // namespace psk::web

using namespace psk;
using namespace psk::web;

// The rows: every field of ParameterFields, in its order. The page builds
// its controls from what these say of each.
PSK_EXPORT int psk_rows() {
    return model::ExploreRows;
}
// What the table says of a row, as text: 0 its name, 1 its unit ("dB" or
// ""), 2 its accepted values other than off in words, 3 what it does to the
// link, 4 what it is in words ("receiver noise"; "" for a field that is
// always on).
PSK_EXPORT const char* psk_row_text(int row, int which) {
    if (!ValidRow(row)) return "";
    const model::ParameterField& field = ParameterFields[row];
    switch (which) {
    case 0: return field.Name;
    case 1: return field.Unit;
    case 2: return field.AcceptedText;
    case 3: return field.Description;
    case 4: return field.Quantity;
    }
    return "";
}
// And as numbers, in the field's held units (EbN0's tenths of a dB): 0 the
// lowest and 1 the highest accepted value other than off, 2 the value of
// the sample parameter file (beyond it the default), 3 whether the field
// can be off (1 or 0) and 4 the value that is off, 5 whether it is a line
// of the parameter file (1 or 0); 6 for any row what psk_parse_value gives
// for a text that is no accepted value.
PSK_EXPORT int psk_row_number(int row, int which) {
    if (which == 6) return NotAccepted;
    if (!ValidRow(row)) return 0;
    const model::ParameterField& field = ParameterFields[row];
    switch (which) {
    case 0: return field.Lowest;
    case 1: return field.Highest;
    case 2:
        return model::FieldValue(ThePage().Sample.Params, row);
    case 3: return field.Off ? 1 : 0;
    case 4: return field.Off.value_or(0);
    case 5: return field.FileLine != 0 ? 1 : 0;
    }
    return 0;
}
PSK_EXPORT int psk_row_accepts(int row, int value) {
    return ValidRow(row) && ParameterFields[row].Accepts(value);
}
// The row's value (EbN0 in tenths, or its off value).
PSK_EXPORT int psk_value(int row) {
    return ValidRow(row) ? RowValue(State(), row) : 0;
}
// Sets an accepted value and says 1; anything else is left as it was (0).
// As with the window's keys, turning EbN0 or EsN0 on turns the other off.
PSK_EXPORT int psk_set_value(int row, int value) {
    if (!psk_row_accepts(row, value)) return 0;
    model::SetFieldValueAlone(State().Params, row, value);
    return 1;
}
// A value of the row as the command line writes it ("12.5", "off"), or
// psk_row_number(row, 6) for a text that is no accepted value. The `length`
// bytes at `text`, a NUL among them included: "6\0junk" is no value.
PSK_EXPORT int psk_parse_value(int row, const char* text, int length) {
    if (!ValidRow(row) || length < 0) return NotAccepted;
    const std::string_view given(text, static_cast<std::size_t>(length));
    return model::ParseFieldValue(ParameterFields[row], given).value_or(NotAccepted);
}
// An accepted value of the row as the command line writes it.
PSK_EXPORT const char* psk_format_value(int row, int value) {
    if (!psk_row_accepts(row, value)) return "";
    return Hand(model::FormatFieldValue(ParameterFields[row], value));
}

PSK_EXPORT std::uint32_t psk_seed() {
    return State().Seed;
}
PSK_EXPORT void psk_set_seed(std::uint32_t seed) {
    State().Seed = seed;
}
PSK_EXPORT int psk_selected() {
    return State().Selected;
}
PSK_EXPORT void psk_select(int row) {
    if (ValidRow(row)) State().Selected = row;
}
// The number of the exploration's key called `name` that the page takes
// (ExploreKey's), or of the action NewRun (ExploreAction's); -1 for none.
PSK_EXPORT int psk_explore_number(const char* name) {
    struct Named {
        std::string_view Name;
        int Number;
    };
    static constexpr Named numbers[] = {
        {"PreviousField", static_cast<int>(ExploreKey::PreviousField)},
        {"NextField", static_cast<int>(ExploreKey::NextField)},
        {"PreviousValue", static_cast<int>(ExploreKey::PreviousValue)},
        {"NextValue", static_cast<int>(ExploreKey::NextValue)},
        {"TenValuesBack", static_cast<int>(ExploreKey::TenValuesBack)},
        {"TenValuesOn", static_cast<int>(ExploreKey::TenValuesOn)},
        {"NewSeed", static_cast<int>(ExploreKey::NewSeed)},
        {"NextError", static_cast<int>(model::ExploreKey::NextError)},
        {"NextDecision", static_cast<int>(model::ExploreKey::NextDecision)},
        {"NewRun", static_cast<int>(model::ExploreAction::NewRun)},
        {"NoError", static_cast<int>(model::ExploreAction::NoError)},
    };
    for (const Named& named : numbers)
        if (named.Name == name) return named.Number;
    return -1;
}
// Applies one of those keys and says what followed, as ExploreAction's
// number: for a new run, the picture is drawn already; after NoError,
// psk_no_error_text() says what E tried.
PSK_EXPORT int psk_key(int key) {
    const bool taken = (key >= 0 && key <= static_cast<int>(ExploreKey::NewSeed)) ||
                       key == static_cast<int>(ExploreKey::NextError) ||
                       key == static_cast<int>(ExploreKey::NextDecision);
    if (!taken) return 0;
    return static_cast<int>(ThePage().Run->Apply(static_cast<ExploreKey>(key)));
}
PSK_EXPORT int psk_error_search_seeds() {
    return static_cast<int>(model::ErrorSearchSeeds);
}
PSK_EXPORT const char* psk_no_error_text() {
    return Hand(session::NoErrorText(State()));
}
// The decision rule the picture's error marks follow and the count counts
// by, as its number (0 quantised, the picture's own, 1 exact, 2 nearest);
// its name, "" for no rule; and setting it, 1 when `rule` is one.
PSK_EXPORT int psk_decision() {
    return static_cast<int>(State().Decision);
}
PSK_EXPORT const char* psk_decision_name(int rule) {
    return rule >= 0 && rule < model::DecisionRuleCount
               ? model::DecisionName(static_cast<model::DecisionRule>(rule))
               : "";
}
PSK_EXPORT int psk_set_decision(int rule) {
    if (rule < 0 || rule >= model::DecisionRuleCount) return 0;
    State().Decision = static_cast<model::DecisionRule>(rule);
    return 1;
}

// Runs the model with the current values and seed and draws the picture.
PSK_EXPORT void psk_draw() {
    ThePage().Run->Draw();
}
// The picture as RGBA bytes through the palette, row after row.
PSK_EXPORT const std::uint8_t* psk_rgba() {
    Page& page = ThePage();
    session::PictureToRgba(page.Run->Picture(), ScreenHeight, &page.Rgba[0][0][0]);
    return &page.Rgba[0][0][0];
}

PSK_EXPORT int psk_width() {
    return render::ScreenWidth;
}
PSK_EXPORT int psk_height() {
    return ScreenHeight;
}

// What the picture has at screen pixel (x, y) or within `reach` pixels of
// it (ExplainNear): the pixel found, "X Y", then a line per mark there,
// topmost first, UTF-8; "" where nothing is in reach.
PSK_EXPORT const char* psk_explain(int x, int y, int reach) {
    const session::PointedPixel pointed = ThePage().Run->Explain(x, y, reach);
    if (pointed.Lines.empty()) return Hand("");
    std::string text = std::to_string(pointed.X) + " " + std::to_string(pointed.Y);
    for (const std::string& line : pointed.Lines)
        text.append("\n").append(line);
    return Hand(std::move(text));
}
// The error marks in the picture.
PSK_EXPORT int psk_error_marks() {
    return session::ErrorMarks(ThePage().Run->Result());
}

// The parts of the PNG file that the program writes of the picture: its
// palette (16 entries R, G, B), then its rows before compression, each a
// filter byte (0, none) and two pixels to a byte, the left one in the high
// nibble.
PSK_EXPORT const std::uint8_t* psk_png_parts() {
    Page& page = ThePage();
    const render::Framebuffer& picture = page.Run->Picture();
    page.Png.Palette = session::ShownPalette(picture);
    for (int y = 0; y < ScreenHeight; ++y) {
        std::uint8_t* row = page.Png.Rows[y];
        row[0] = 0;
        for (int x = 0; x < render::ScreenWidth; x += 2)
            row[1 + x / 2] = static_cast<std::uint8_t>(picture.Pixels[y][x] << 4 | picture.Pixels[y][x + 1]);
    }
    return reinterpret_cast<const std::uint8_t*>(&page.Png);
}
// The picture's text entries, a line "KEY<tab>TEXT" each, in the file's order.
PSK_EXPORT const char* psk_picture_text() {
    std::string lines;
    for (const render::PictureText& entry : ThePage().Run->Text())
        lines.append(entry.Key).append("\t").append(entry.Text).append("\n");
    return Hand(std::move(lines));
}

// The sample parameter file with the current values, as the program reads it.
PSK_EXPORT const char* psk_parameter_file() {
    const Page& page = ThePage();
    return Hand(model::ReplaceValueDigits(model::SampleParameterFileBytes(), page.Sample.Values,
                                          State().Params));
}
PSK_EXPORT int psk_text_size() {
    return static_cast<int>(ThePage().Text.size());
}

// Counts `runs` runs of the current values, with the seeds seed, seed + 1,
// ...: the runs that `psk1207m sweep --runs N --seed S` counts, in parts,
// under the current decision rule (--decision).
// The counts come out through psk_counted().
PSK_EXPORT void psk_count(double runs, std::uint32_t seed) {
    Page& page = ThePage();
    sweep::SweepRuns sweep;
    sweep.Runs = static_cast<std::uint64_t>(runs);
    sweep.Seed = seed;
    sweep.Decision = State().Decision;
    const model::ModelParams points[] = {State().Params};
    // One job and no progress: the runs go on this thread, and no thread
    // that could fail to start is asked for.
    page.Counts = sweep::CountSweepRuns(points, sweep, nullptr).value()[0].Whole;
}
// What psk_count counted: 0 runs, 1 symbols, 2 decided, 3 errors, 4 the
// sum of the runs' failures squared.
PSK_EXPORT double psk_counted(int which) {
    const sweep::PointCounts& counts = ThePage().Counts;
    const std::uint64_t values[] = {counts.Runs, counts.Symbols, counts.Decided, counts.Errors,
                                    counts.FailureSquares};
    return which >= 0 && which < 5 ? static_cast<double>(values[which]) : 0;
}
// The rate (errors + undecided) / symbols of counts added up over parts,
// with its 95 % interval over runs, as the sweep's table has it: 0 rate,
// 1 low, 2 high; for symbols > 0.
PSK_EXPORT void psk_rate(double runs, double symbols, double decided, double errors,
                         double squares) {
    ThePage().Rate =
        model::RunsInterval(errors + (symbols - decided), squares, static_cast<std::uint64_t>(runs),
                            static_cast<int>(symbols / runs));
}
// As the sweep's table writes it.
PSK_EXPORT const char* psk_rate_text(int which) {
    const model::RateInterval& rate = ThePage().Rate;
    return Hand(sweep::FormatRate(which == 0 ? rate.Rate : which == 1 ? rate.Low : rate.High));
}

namespace psk::web {

namespace {

// The page's error-rate curve: the sweep over EbN0 of the current values
// that `psk1207m sweep --vary EbN0=RANGE --runs N --seed S --decision D`
// runs, counted in parts, with the seeds of the first runs of each point
// that made a wrong decision, so that the page can show one of them.
constexpr std::size_t CurveErrorSeeds = 3;

struct CurvePoint {
    sweep::PointCounts Counts;
    std::array<std::uint32_t, CurveErrorSeeds> ErrorSeeds{};
    std::size_t ErrorSeedCount = 0;
};

struct Curve {
    // One axis, EbN0's, whose values are the points.
    sweep::SweepDescription Description;
    std::vector<CurvePoint> Points;
};

Curve& TheCurve() {
    static Curve curve;
    return curve;
}

// The point's EbN0 as the one value of a point of the description.
std::vector<int> CurveKey(const Curve& curve, int point) {
    return {curve.Description.Axes[0].Values[point]};
}

}  // namespace

}  // namespace psk::web

// Sets up the curve of the current values over the EbN0 range `range`
// ("0..12", "0..12:0.5", "2,4,6", as --vary EbN0= takes it), with `runs`
// runs per point from `seed` under the decision rule `decision` (as
// psk_decision numbers it), and says how many points it has; 0 for
// a range the sweep refuses, and psk_curve_problem() says why in the
// command line's words. The curve's noise is EbN0's: an EsN0 on screen is
// left out of it, as the command line refuses both.
PSK_EXPORT int psk_curve_begin(const char* range, int decision, double runs, std::uint32_t seed) {
    Curve& curve = TheCurve();
    curve.Points.clear();
    const auto axis = sweep::ParseSweepRange(sweep::FindSweepField("EbN0"), range);
    if (!axis) {
        Hand(axis.error().Text);
        return 0;
    }
    sweep::SweepDescription& description = curve.Description;
    description.Seed = seed;
    description.Runs = static_cast<std::uint64_t>(runs);
    description.Axes = {*axis};
    description.Base = State().Params;
    description.Base.EsN0Tenths = model::ReceiverNoiseOff;
    description.Decision = static_cast<model::DecisionRule>(
        decision >= 0 && decision < model::DecisionRuleCount ? decision : 0);
    // As a sweep's description holds it: the varied field at its first
    // value, so that the table has the theory columns of receiver noise.
    description.Base = sweep::PointParameters(description, CurveKey(curve, 0));
    curve.Points.assign(axis->Values.size(), CurvePoint{});
    return static_cast<int>(curve.Points.size());
}
// Why psk_curve_begin refused, until the next call that hands out text.
PSK_EXPORT const char* psk_curve_problem() {
    return ThePage().Text.c_str();
}
// Counts the runs first .. first + runs - 1 of the point (their seeds
// follow the curve's seed as the sweep's do) and adds them to its counts,
// and the seeds of its first runs with a wrong decision to its few.
PSK_EXPORT void psk_curve_count(int point, double first, double runs) {
    Curve& curve = TheCurve();
    if (point < 0 || static_cast<std::size_t>(point) >= curve.Points.size() || runs < 1) return;
    const sweep::SweepDescription& description = curve.Description;
    sweep::SweepRuns sweep;
    sweep.Runs = static_cast<std::uint64_t>(runs);
    sweep.Seed = static_cast<std::uint32_t>(description.Seed + static_cast<std::uint64_t>(first));
    sweep.Decision = description.Decision;
    CurvePoint& at = curve.Points[point];
    sweep.KeepErrorRuns = CurveErrorSeeds - at.ErrorSeedCount;
    const model::ModelParams params[] = {
        sweep::PointParameters(description, CurveKey(curve, point))};
    const sweep::SweepPointCounts counted =
        sweep::CountSweepRuns(params, sweep, nullptr).value()[0];
    at.Counts += counted.Whole;
    if (counted.ErrorRuns.empty()) return;
    for (const std::uint64_t r : counted.ErrorRuns[0])
        if (at.ErrorSeedCount < CurveErrorSeeds)
            at.ErrorSeeds[at.ErrorSeedCount++] = static_cast<std::uint32_t>(sweep.Seed + r);
}
// A point's row of the sweep's table, of the runs counted so far: a line
// "NAME=TEXT" for its key (EbN0) and each column after it, as the table
// writes them ("" where it is empty), and "seeds=" the seeds of its first
// runs with a wrong decision, in the order of the runs, separated by
// spaces. Its rates, intervals and theory columns are the sweep's own.
PSK_EXPORT const char* psk_curve_row(int point) {
    const Curve& curve = TheCurve();
    if (point < 0 || static_cast<std::size_t>(point) >= curve.Points.size()) return "";
    const CurvePoint& at = curve.Points[point];
    const sweep::SweepRow row{CurveKey(curve, point), 0, at.Counts, curve.Description.Decision};
    const int field = curve.Description.Axes[0].Field;
    std::string lines = "EbN0=" + sweep::FormatSweepFieldValue(field, row.Point[0]);
    for (const sweep::RowCell& cell : sweep::RowCells(curve.Description, row))
        lines.append("\n").append(cell.Name).append("=").append(cell.Text);
    lines.append("\nseeds=");
    for (std::size_t i = 0; i < at.ErrorSeedCount; ++i)
        lines.append(i ? " " : "").append(std::to_string(at.ErrorSeeds[i]));
    return Hand(std::move(lines));
}
