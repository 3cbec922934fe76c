// The browser page's module: the model, the picture and the sweep's counts
// behind a C interface that the page's script calls. One exploration is
// held here, as the window holds one: the page sets its values, steps it
// with the window's keys and draws it; the picture comes out as RGBA bytes
// through the palette, ready for a canvas.
//
// Strings handed out stay valid until the next call that hands out one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <emscripten.h>

#include "model/draws.h"
#include "model/error_rate.h"
#include "model/exploration.h"
#include "model/parameter_file.h"
#include "model/parameters.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "model/sample_parameter_file.h"
#include "render/run_picture.h"
#include "render/surface.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_table.h"

#define PSK_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace psk {

namespace {

struct Page {
    ParameterFileContents Sample;
    ExplorationState State;
    std::unique_ptr<RunTables> Tables;  // of the parameters of the last run
    ModelState Model;
    RunResult Result;
    Surface Picture;
    std::uint8_t Rgba[ScreenHeight][ScreenWidth][4];
    std::string Text;
    PointCounts Counts;
    RateInterval Rate;
};

Page& ThePage() {
    static const auto page = [] {
        auto made = std::make_unique<Page>();
        const auto sample = ParseGoodParameterFile(SampleParameterFileBytes());
        // The build checks the sample; its values are the page's start.
        if (sample) made->Sample = *sample;
        made->State.Params = made->Sample.Params;
        return made;
    }();
    return *page;
}

bool ValidRow(int row) {
    return row >= 0 && row < ExploreRows;
}

std::int16_t& RowValue(ExplorationState& state, int row) {
    return row == EbN0Row ? state.Params.EbN0Tenths : state.Params.*ParameterFields[row].Member;
}

bool RowAccepts(int row, int value) {
    if (row == EbN0Row) return value == ReceiverNoiseOff || EbN0Accepted(value);
    return ParameterFields[row].Accepts(value);
}

const char* Hand(std::string text) {
    ThePage().Text = std::move(text);
    return ThePage().Text.c_str();
}

}  // namespace

}  // namespace psk

using namespace psk;

// The rows: the ten fields in file order, then EbN0.
PSK_EXPORT int psk_rows() {
    return ExploreRows;
}
PSK_EXPORT int psk_ebn0_row() {
    return EbN0Row;
}
PSK_EXPORT int psk_ebn0_off() {
    return ReceiverNoiseOff;
}
PSK_EXPORT const char* psk_row_name(int row) {
    return ValidRow(row) ? RowName(row) : "";
}
PSK_EXPORT const char* psk_row_accepted(int row) {
    if (!ValidRow(row)) return "";
    return row == EbN0Row ? EbN0AcceptedText : ParameterFields[row].AcceptedText;
}
// Bounds of the accepted values; EbN0's in tenths of a dB.
PSK_EXPORT int psk_row_lowest(int row) {
    if (!ValidRow(row)) return 0;
    return row == EbN0Row ? LowestEbN0Tenths : ParameterFields[row].Lowest;
}
PSK_EXPORT int psk_row_highest(int row) {
    if (!ValidRow(row)) return 0;
    return row == EbN0Row ? HighestEbN0Tenths : ParameterFields[row].Highest;
}
PSK_EXPORT int psk_row_accepts(int row, int value) {
    return ValidRow(row) && RowAccepts(row, value);
}
// The value of the sample parameter file (EbN0: off).
PSK_EXPORT int psk_row_default(int row) {
    if (!ValidRow(row)) return 0;
    ExplorationState sample{ThePage().Sample.Params, 0, 0};
    return RowValue(sample, row);
}
// The row's value (EbN0 in tenths, or psk_ebn0_off()) and as text.
PSK_EXPORT int psk_value(int row) {
    return ValidRow(row) ? RowValue(ThePage().State, row) : 0;
}
PSK_EXPORT const char* psk_value_text(int row) {
    return ValidRow(row) ? Hand(RowValueText(ThePage().State, row)) : "";
}
// Sets an accepted value and says 1; anything else is left as it was (0).
PSK_EXPORT int psk_set_value(int row, int value) {
    if (!psk_row_accepts(row, value)) return 0;
    RowValue(ThePage().State, row) = static_cast<std::int16_t>(value);
    return 1;
}
// EbN0 as the command line writes it ("12.5"): tenths of a dB, or
// psk_ebn0_off() for "off", or 1 + psk_ebn0_off() when not accepted. The
// `length` bytes at `text`, a NUL among them included: "6\0junk" is no
// value.
PSK_EXPORT int psk_parse_ebn0(const char* text, int length) {
    if (length < 0) return ReceiverNoiseOff + 1;
    const std::string_view given(text, static_cast<std::size_t>(length));
    if (given == "off") return ReceiverNoiseOff;
    const std::optional<int> tenths = ParseEbN0(given);
    return tenths ? *tenths : ReceiverNoiseOff + 1;
}
PSK_EXPORT const char* psk_format_ebn0(int tenths) {
    return Hand(EbN0Accepted(tenths) ? FormatEbN0(tenths) : std::string("off"));
}

PSK_EXPORT std::uint32_t psk_seed() {
    return ThePage().State.Seed;
}
PSK_EXPORT void psk_set_seed(std::uint32_t seed) {
    ThePage().State.Seed = seed;
}
PSK_EXPORT int psk_selected() {
    return ThePage().State.Selected;
}
PSK_EXPORT void psk_select(int row) {
    if (ValidRow(row)) ThePage().State.Selected = row;
}
// One of the window's keys (ExploreKey's order: Up, Down, Left, Right,
// Page Up, Page Down, Space): what the exploration says to do next, as
// ExploreAction's number.
PSK_EXPORT int psk_key(int key) {
    if (key < 0 || key > static_cast<int>(ExploreKey::NewSeed)) return 0;
    return static_cast<int>(ApplyExploreKey(ThePage().State, static_cast<ExploreKey>(key)));
}

// Runs the model with the current values and seed, draws the picture and
// turns it into RGBA bytes through the palette; psk_rgba() points at them.
PSK_EXPORT void psk_draw() {
    Page& page = ThePage();
    if (!page.Tables || !(page.Tables->Params == page.State.Params))
        page.Tables = std::make_unique<RunTables>(page.State.Params);
    GeneratorDraws draws(page.State.Seed);
    RunModel(*page.Tables, draws, page.Model, page.Result);
    page.Picture.Reset();
    DrawPicture(page.Picture, page.State.Params, page.Result);
    const Framebuffer& picture = page.Picture.Picture();
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const Rgb& colour = PaletteColour(picture, picture.Pixels[y][x]);
            std::uint8_t* out = page.Rgba[y][x];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = 255;
        }
    }
}
PSK_EXPORT const std::uint8_t* psk_rgba() {
    return &ThePage().Rgba[0][0][0];
}
PSK_EXPORT int psk_width() {
    return ScreenWidth;
}
PSK_EXPORT int psk_height() {
    return ScreenHeight;
}

// The sample parameter file with the current values, as the program reads it.
PSK_EXPORT const char* psk_parameter_file() {
    const Page& page = ThePage();
    return Hand(ReplaceValueDigits(SampleParameterFileBytes(),
                                   page.Sample.Values, page.State.Params));
}
PSK_EXPORT int psk_text_size() {
    return static_cast<int>(ThePage().Text.size());
}

// Counts `runs` runs of the current values, with the seeds seed, seed + 1,
// ...: the runs that `psk1207m sweep --runs N --seed S` counts, in parts.
// The counts come out through psk_counted().
PSK_EXPORT void psk_count(double runs, std::uint32_t seed) {
    Page& page = ThePage();
    SweepRuns sweep;
    sweep.Runs = static_cast<std::uint64_t>(runs);
    sweep.Seed = seed;
    const ModelParams points[] = {page.State.Params};
    // One job and no progress: the runs go on this thread, and no thread
    // that could fail to start is asked for.
    page.Counts = CountSweepRuns(points, sweep, nullptr).value()[0].Whole;
}
// What psk_count counted: 0 runs, 1 symbols, 2 decided, 3 errors.
PSK_EXPORT double psk_counted(int which) {
    const PointCounts& counts = ThePage().Counts;
    const std::uint64_t values[] = {counts.Runs, counts.Symbols, counts.Decided, counts.Errors};
    return which >= 0 && which < 4 ? static_cast<double>(values[which]) : 0;
}
// The rate errors / decided with its Wilson 95 % interval: 0 rate, 1 low,
// 2 high; for decided > 0.
PSK_EXPORT void psk_rate(double errors, double decided) {
    ThePage().Rate = WilsonInterval(static_cast<std::uint64_t>(errors),
                                    static_cast<std::uint64_t>(decided));
}
// As the sweep's table writes it.
PSK_EXPORT const char* psk_rate_text(int which) {
    const RateInterval& rate = ThePage().Rate;
    return Hand(FormatRate(which == 0 ? rate.Rate : which == 1 ? rate.Low : rate.High));
}
