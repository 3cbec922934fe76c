// The fields of a run and the values each one accepts.
//
// ModelParams is a plain value: whoever runs the model fills one (the
// parameter file reader, a test, a sweep) and hands it in. The field table,
// ParameterFields, is the one place that says what a field is: its name and
// unit, the values it accepts and how they are written, its default, how
// the window's keys step it, whether it is a line of the parameter file,
// whether a sweep may vary it, and what it does to the link. The reader's
// checks, the picture file's text entries, the window's strip, the sweep's
// grid and tables, the command line's --set, the page and the Python module
// all read it, so that a new field is its entry here and the model code that
// uses it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/problem.h"

namespace psk::model {

// The receiver noise of a run without it.
constexpr std::int16_t ReceiverNoiseOff = INT16_MIN;

struct ModelParams {
    std::int16_t PhaseMode;        // 0..3, start pattern of the subcarrier phases
    std::int16_t FrameModulation;  // 0/1, step every phase at every frame start
    std::int16_t PhaseLevels;      // 2, 4, 8, number M of DPSK phase levels
    std::int16_t RandomSymbols;    // 0/1, random symbol instead of a fixed 2pi/M step
    std::int16_t SingleHarmonic;   // 0 (all) or the odd harmonic 7..29 sent alone
    std::int16_t NoiseLevel;       // 0..99, weight of the noise term
    std::int16_t WindowStart;      // 0..35, first sample of the correlation window
    std::int16_t EchoDelay;        // 3..20, echo delay in samples
    std::int16_t EchoGain;         // 0..15, echo amplitude in tenths
    std::int16_t EchoExtraDelay;   // 0..10, extra echo delay for samples 18..34
    // White Gaussian noise at the receiver's input, as Eb/N0 in tenths of a
    // dB, or ReceiverNoiseOff. Not a line of the parameter file: the
    // command line and the window set it.
    std::int16_t EbN0Tenths = ReceiverNoiseOff;
    // The same noise given as Es/N0 instead, in tenths of a dB, or
    // ReceiverNoiseOff; at most one of the two is on.
    std::int16_t EsN0Tenths = ReceiverNoiseOff;
    // A carrier frequency offset, in hundredths of the fundamental (of 1/84
    // cycle a sample), -100..100; 0: none. Not a line of the parameter file.
    std::int16_t FrequencyOffset = 0;
    // The channel beyond the echo (model/channel.h), none of them a line of
    // the parameter file, each off by default: a flat fading gain (0 off,
    // 1 Rayleigh, 2 Rician) with its Rician factor in dB (0..20) and its
    // maximum Doppler frequency times the frame duration in hundredths
    // (0..50), and a Wiener phase noise as the standard deviation of its
    // increment over a frame in tenths of a degree (0..300).
    std::int16_t Fading = 0;
    std::int16_t RicianK = 0;
    std::int16_t Doppler = 0;
    std::int16_t PhaseNoise = 0;

    friend bool operator==(const ModelParams&, const ModelParams&) = default;
};

// One field of a run. Its values are held in ModelParams as whole numbers
// of the field's own units (EbN0 in tenths of a dB); Parse and Format turn
// them into the text the user writes and reads ("12.5"). The table's
// entries name their members (designated initializers), so that a member
// left out takes the default below.
struct ParameterField {
    const char* Name;  // "PhaseMode", ..., "EbN0": on the command line, in files and tables
    const char* Unit = "";  // written after a value in figures and on the page: "dB"
    std::int16_t ModelParams::*Member;
    // Filter tells which values within Lowest..Highest are taken (every
    // accepted value but off lies there); AcceptedText says it in words.
    bool (*Filter)(int value);
    const char* AcceptedText;  // e.g. "0 to 35", "2, 4 or 8"
    // A value as written by the user (without "off"), in held units: the
    // number, accepted or not, or nothing for what is no number of the
    // field's form. Format is its inverse for accepted values.
    std::optional<int> (*Parse)(std::string_view text);
    std::string (*Format)(int value);
    const char* Symbol;  // its name in a figure's axis and labels: "Eb/N0"
    // The unit a figure's axis of it names: "dB", "samples"; "" for none.
    const char* AxisUnit = "";
    // What the field is, in words that follow "no" in a figure's label when
    // it is off: "receiver noise"; "" for a field that is always on.
    const char* Quantity = "";
    // Why the field has no effect under `params`, or nullptr when it has one
    // (or nullptr for the function): "EchoGain is 0: there is no echo". A
    // sweep warns of a field varied without effect.
    const char* (*WithoutEffect)(const ModelParams& params) = nullptr;
    // One sentence of what the field does to the link (the page, --help
    // and the manual page show it).
    const char* Description;
    std::int16_t Lowest;
    std::int16_t Highest;
    // The value that switches the field off, written "off"; none for a
    // field that is always on. Off lies outside Lowest..Highest.
    std::optional<std::int16_t> Off = std::nullopt;
    // The value of a run that does not set the field; for the lines of the
    // parameter file, the value of the sample file that ships with the
    // program.
    std::int16_t Default;
    // What one step of the window's keys moves: to the next multiple of
    // Step counted from Lowest (and from Lowest down to off); the page's
    // sliders move by one held unit.
    std::int16_t Step = 1;
    // Held units in one of the field's units: 10 where tenths are held.
    std::int16_t Scale = 1;
    // Its line in the parameter file, or 0 for a field beyond the file.
    std::int16_t FileLine = 0;
    bool SweepAxis = true;  // whether a sweep may vary it
    // Whether its values are names rather than a scale (PhaseLevels: of
    // constellations), so that a figure sets them evenly apart.
    bool Categories = false;
    // Whether a figure over this field gives each curve's distance from its
    // theory at a rate of 10^-3, in the field's unit: true for the field the
    // theory's rate is a function of.
    bool TheoryAxis = false;
    // Whether a JSON table's parameters name it while off, as null: EbN0,
    // which they always have. Another field beyond the parameter file is
    // named there only away from its default, so that a table without it
    // reads and writes as it did before the field.
    bool NamedWhileOff = false;

    // An accepted value, off included.
    bool Accepts(int value) const { return IsOff(value) || AcceptsOn(value); }
    // An accepted value other than off.
    bool AcceptsOn(int value) const { return value >= Lowest && value <= Highest && Filter(value); }
    bool IsOff(int value) const { return Off && value == *Off; }
};

// The fields of a run: the ten lines of the parameter file first, in file
// order, then those beyond the file.
constexpr int ParameterCount = 10;  // the lines of the parameter file: the first ten fields
constexpr int FieldCount = 17;
extern const std::array<ParameterField, FieldCount> ParameterFields;

// The index of the field called `name` in ParameterFields, or -1.
int FindParameterField(std::string_view name);

// The field whose name is closest to `name` (the same letters in another
// case, or a slip of one or two keys), for a "did you mean", or -1.
int NearestParameterField(std::string_view name);

// The value of field `field` of `params`, and `params` with it set.
inline int FieldValue(const ModelParams& params, int field) {
    return params.*ParameterFields[field].Member;
}
inline void SetFieldValue(ModelParams& params, int field, int value) {
    params.*ParameterFields[field].Member = static_cast<std::int16_t>(value);
}

// A value of a field as the user reads it: "13", "12.5", "off".
std::string FormatFieldValue(const ParameterField& field, int value);

// Whether the field's values are written as names (Fading's off, rayleigh
// and rician) rather than numbers, so that JSON and Python take them as
// strings.
bool HasNamedValues(const ParameterField& field);

// A value of a field as the user writes it ("12.5"; "off" for a field that
// can be off), accepted; nothing otherwise.
std::optional<int> ParseFieldValue(const ParameterField& field, std::string_view text);

// What field `field` accepts, in words, for a user who may also write
// "off": "off, or -10 to 40 in steps of 0.1".
std::string AcceptedWithOff(const ParameterField& field);

// Every field at its default: the values of the sample parameter file and
// every field beyond the file off.
ModelParams DefaultParameters();

// A field's name with its value, for what describes a run to the user.
struct ParameterEntry {
    const char* Name = "";
    std::string Value;
};
// The fields of `params` a run's description shows, in table order: the
// file's lines always, the fields beyond the file only while they are not
// at their default (EbN0 while it is on).
std::vector<ParameterEntry> ListParameters(const ModelParams& params);

// True when every field holds one of its accepted values.
bool ParametersAccepted(const ModelParams& params);

inline bool ReceiverNoiseOn(const ModelParams& params) {
    return params.EbN0Tenths != ReceiverNoiseOff || params.EsN0Tenths != ReceiverNoiseOff;
}

// The accepted value `steps` key steps after `value` (before it for
// negative steps), stopping at the lowest (or off) and highest accepted
// value. `value` must be accepted.
int StepFieldValue(const ParameterField& field, int value, int steps);

// A field set to a value, as --set FIELD=VALUE asks; `Option` is how the
// user asked it, for the messages ("--set EbN0", "--ebn0").
struct FieldSetting {
    int Field = -1;
    int Value = 0;
    std::string Option;

    friend bool operator==(const FieldSetting&, const FieldSetting&) = default;
};

// "FIELD=VALUE" as a setting (its Option "--set FIELD"), or (BadInput)
// what is wrong with it in one line: no '=', a field of no such name (with
// the nearest when one is close), a value the field does not accept (with
// what it accepts).
Expected<FieldSetting, Problem> ParseFieldSetting(std::string_view text);

// Why no field is called `name`: "no field called \"noise\" (did you mean
// NoiseLevel?)", or with the list of the fields when none is close.
std::string NoFieldCalled(std::string_view name);

// Why `settings` cannot stand together, in one line, or nothing: two
// fields that set the same quantity (EbN0 and EsN0, the receiver noise)
// both on, each by the last setting of it: "--ebn0 and --esn0 both set
// the receiver noise: give one of them".
std::optional<std::string> ConflictingSettings(const std::vector<FieldSetting>& settings);

// The other field that sets the same quantity as field `field` (EbN0 for
// EsN0 and the other way round), or -1 for a field that shares it with none.
int FieldOfSameQuantity(int field);

// `params` with field `field` set to `value`, where a value that turns it
// on turns off the field of the same quantity, so that the parameters
// never hold both: what the window's keys and the page's controls do.
void SetFieldValueAlone(ModelParams& params, int field, int value);

// `params` with every setting applied, in order.
void ApplyFieldSettings(ModelParams& params, const std::vector<FieldSetting>& settings);

}  // namespace psk::model
