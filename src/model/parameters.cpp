/*
 * Holds one table row per model parameter and the functions that parse, print, step, compare and
 * set those parameters through it. A value is a plain integer in the field's own scale: text goes
 * through the row's Parse to that integer and back through its Format, and the row's member
 * pointer says where it lies in ModelParams. Code elsewhere names a field by its index in the
 * table, so the row order is shared state that the parameter file's reader also depends on. A
 * FIELD=VALUE text becomes a FieldSetting first; a list of them can then be checked for conflicts
 * and applied in order.
 */
#include "model/parameters.h"

#include <cstdio>

#include "model/parameter_file.h"
#include "model/text.h"

namespace psk::model {

namespace {

// Thins out a range that is wider than the accepted set: the row runs from 2 to 8, and 3, 5, 6 and
// 7 are refused here.
bool IsPhaseLevels(int v) {
    return v == 2 || v == 4 || v == 8;
}

// 0 sends all subcarriers; otherwise the harmonic of one subcarrier.
bool IsSingleHarmonic(int v) {
    // The range 0 to 29 in the table also covers 1 to 6 and the even numbers, which have no
    // subcarrier. The twelve odd values from 7 to 29 are the ones that do.
    return v == 0 || (v % 2 == 1 && v >= 7 && v <= 29);
}

// Fields whose accepted values are the whole range Lowest..Highest.
bool AnyInRange(int) {
    return true;
}

// Nine digits give at most 999999999, which a 32-bit int holds, so the sum in ParseWhole cannot
// overflow.
constexpr int MaxWholeDigits = 9;

// Decimal digits only, at least one, at most nine: no sign, no point.
std::optional<int> ParseWhole(std::string_view text) {
    // Without the test for empty text the loop would not run and "" would be read as 0. Leading
    // zeros are accepted and count towards the nine digits.
    if (text.empty() || text.size() > MaxWholeDigits) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = 10 * value + (c - '0');
    }
    return value;
}

std::string FormatWhole(int value) {
    return std::to_string(value);
}

// A decimal number with an optional '-', at most three digits before the
// point and at most `Decimals` nonzero digits after it: its value in
// 10^-Decimals (tenths for 1, hundredths for 2).
template <int Decimals>
std::optional<int> ParseDecimal(std::string_view text) {
    // Reads from left to right with one index: sign, whole part, fraction, and then nothing may be
    // left. For Decimals 2, "0.05" has scale 100; its first digit is worth 10 and adds 0, its
    // second is worth 1 and adds 5, so the result is 5.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int whole = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // A fourth digit is refused even behind leading zeros ("0012"), which keeps the scaled
        // result small.
        if (digits == 3) return std::nullopt;
        whole = 10 * whole + (text[i] - '0');
    }
    // Refuses empty text, a lone "-" and forms without a whole part such as ".5".
    if (digits == 0) return std::nullopt;
    int parts = 0;
    int scale = 1;
    for (int d = 0; d < Decimals; ++d)
        scale *= 10;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        // The worth of the next digit, divided by ten before each one. It reaches 0 after Decimals
        // digits and stays there, which is how the loop knows that it is past the field's
        // resolution.
        int place = scale;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction) {
            // Past the field's digits only zeros: 12.50 is 12.5, 12.55 is
            // no step of 0.1.
            place /= 10;
            if (place > 0)
                parts += place * (text[i] - '0');
            else if (text[i] != '0')
                return std::nullopt;
        }
        // A point needs at least one digit behind it: "12." is refused.
        if (fraction == 0) return std::nullopt;
    }
    // Whatever stopped the digits must be the end of the text, so a unit ("4dB"), a blank or a
    // second point makes the whole text unacceptable.
    if (i != text.size()) return std::nullopt;
    // The sign is applied to the finished sum, so that it covers the fraction too: "-0.5" in
    // tenths is -(0 + 5) = -5.
    return (negative ? -1 : 1) * (scale * whole + parts);
}

// A value in 10^-Decimals as the user writes it, without the zeros at its
// end: "4", "12.5", "-0.5", "0.05".
template <int Decimals>
std::string FormatDecimal(int value) {
    int scale = 1;
    for (int d = 0; d < Decimals; ++d)
        scale *= 10;
    // The sign is printed by itself from here on. For -5 in tenths the whole part is 0, and
    // printing that as a number would lose the minus of "-0.5".
    const int magnitude = value < 0 ? -value : value;
    int parts = magnitude % scale;
    int digits = Decimals;
    // Each zero dropped from the end takes one digit off the printed width. In hundredths, 50
    // becomes 5 with width 1 and prints as "0.5", while 5 keeps width 2 and is padded to "0.05".
    while (digits > 0 && parts % 10 == 0 && parts != 0) {
        parts /= 10;
        --digits;
    }
    char text[24];
    if (parts == 0)
        std::snprintf(text, sizeof text, "%s%d", value < 0 ? "-" : "", magnitude / scale);
    else
        std::snprintf(text, sizeof text, "%s%d.%0*d", value < 0 ? "-" : "", magnitude / scale,
                      digits, parts);
    return text;
}

// Like the other functions used as WithoutEffect in the table, returns the reason why a field
// changes nothing under these parameters, or nullptr when this condition does not hold.
const char* WithoutEcho(const ModelParams& params) {
    return params.EchoGain == 0 ? "EchoGain is 0: there is no echo" : nullptr;
}

// The fading's names, in the order of its values 1 and 2 (0 is off).
constexpr const char* FadingNames[] = {"rayleigh", "rician"};

// Off is a value of its own here rather than the table's off, which every
// description of a run would name: the fading is described only when on.
std::optional<int> ParseFading(std::string_view text) {
    // Here 0 is an ordinary accepted value inside the row's range 0 to 2, and the row sets no Off.
    // ParseFieldValue therefore hands the text "off" on to this function.
    if (text == "off") return 0;
    for (int i = 0; i < 2; ++i)
        if (text == FadingNames[i]) return i + 1;
    return std::nullopt;
}

// The inverse of ParseFading: value 1 is the name at index 0. Values other than 1 and 2 print as
// "off", so the array is never indexed outside its two names.
std::string FormatFading(int value) {
    return value == 1 || value == 2 ? FadingNames[value - 1] : std::string("off");
}

// 2 is the value ParseFading gives for "rician"; both off and rayleigh leave K without a use.
const char* WithoutRician(const ModelParams& params) {
    return params.Fading != 2 ? "Fading is not rician: there is no direct path" : nullptr;
}

const char* WithoutFading(const ModelParams& params) {
    return params.Fading == 0 ? "Fading is off: there is no gain to move" : nullptr;
}

const char* NoiseWithoutEcho(const ModelParams& params) {
    return params.EchoGain == 0
               ? "EchoGain is 0: the noise term reaches the receiver only through the echo"
               : nullptr;
}

const char* SymbolsWithoutSteps(const ModelParams& params) {
    return params.FrameModulation == 0 ? "FrameModulation is 0: the phases never change"
                                       : nullptr;
}

}  // namespace

// The rows with a FileLine must stay first and in rising line order: the parameter file's scan
// takes them by index and only reads forward. The other rows are known by name alone. Lowest,
// Highest, Off, Default and Step are in the stored scale, so with Scale 10 the limits -100 and 400
// mean -10 and 40 dB. AcceptedText is written by hand and must be changed along with the limits
// and the filter. Rows with the same Quantity are alternatives for one setting. The initializers
// must follow the order in which ParameterField declares its members.
const std::array<ParameterField, FieldCount> ParameterFields = {{
    {.Name = "PhaseMode", .Member = &ModelParams::PhaseMode, .Filter = AnyInRange,
     .AcceptedText = "0 to 3", .Parse = ParseWhole, .Format = FormatWhole, .Symbol = "PhaseMode",
     .Description = "start pattern of the twelve subcarrier phases: 0 all 0, 1 steps of pi/2, 2 "
                    "steps of pi, 3 random multiples of 2pi/10",
     .Lowest = 0, .Highest = 3, .Default = 1, .FileLine = 20},
    {.Name = "FrameModulation", .Member = &ModelParams::FrameModulation, .Filter = AnyInRange,
     .AcceptedText = "0 or 1", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "FrameModulation",
     .Description = "1: every phase takes a DPSK step at every frame start; 0: the phases never "
                    "change",
     .Lowest = 0, .Highest = 1, .Default = 1, .FileLine = 26},
    {.Name = "PhaseLevels", .Member = &ModelParams::PhaseLevels, .Filter = IsPhaseLevels,
     .AcceptedText = "2, 4 or 8", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "PhaseLevels",
     .Description = "number M of DPSK phase levels: every phase step is a multiple of 2pi/M",
     .Lowest = 2, .Highest = 8, .Default = 4, .FileLine = 33, .Categories = true},
    {.Name = "RandomSymbols", .Member = &ModelParams::RandomSymbols, .Filter = AnyInRange,
     .AcceptedText = "0 or 1", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "RandomSymbols", .WithoutEffect = SymbolsWithoutSteps,
     .Description = "1: a random symbol per subcarrier and frame; 0: a fixed step of 2pi/M (with "
                    "FrameModulation 1)",
     .Lowest = 0, .Highest = 1, .Default = 0, .FileLine = 43},
    {.Name = "SingleHarmonic", .Member = &ModelParams::SingleHarmonic, .Filter = IsSingleHarmonic,
     .AcceptedText = "0 or an odd number from 7 to 29", .Parse = ParseWhole,
     .Format = FormatWhole, .Symbol = "SingleHarmonic",
     .Description = "0 sends all twelve subcarriers (harmonics 7 to 29); a harmonic sends its "
                    "subcarrier alone",
     .Lowest = 0, .Highest = 29, .Default = 0, .FileLine = 52},
    {.Name = "NoiseLevel", .Member = &ModelParams::NoiseLevel, .Filter = AnyInRange,
     .AcceptedText = "0 to 99", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "NoiseLevel", .WithoutEffect = NoiseWithoutEcho,
     .Description = "weight of a noise term added to the transmitted record, about 0.131 a unit on "
                    "half the samples against the multitone's peak of 12: it reaches the receiver "
                    "only through the echo",
     .Lowest = 0, .Highest = 99, .Default = 0, .FileLine = 56},
    {.Name = "WindowStart", .Member = &ModelParams::WindowStart, .Filter = AnyInRange,
     .AcceptedText = "0 to 35", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "WindowStart", .AxisUnit = "samples",
     .Description = "first sample of the receiver's 42-sample correlation window in each "
                    "70-sample frame (cut short past 29)",
     .Lowest = 0, .Highest = 35, .Default = 10, .FileLine = 61},
    {.Name = "EchoDelay", .Member = &ModelParams::EchoDelay, .Filter = AnyInRange,
     .AcceptedText = "3 to 20", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "EchoDelay", .AxisUnit = "samples", .WithoutEffect = WithoutEcho,
     .Description = "delay of the echo path in samples",
     .Lowest = 3, .Highest = 20, .Default = 5, .FileLine = 70},
    {.Name = "EchoGain", .Member = &ModelParams::EchoGain, .Filter = AnyInRange,
     .AcceptedText = "0 to 15", .Parse = ParseWhole, .Format = FormatWhole, .Symbol = "EchoGain",
     .Description = "strength of the echo in tenths of the direct path (0: no echo)",
     .Lowest = 0, .Highest = 15, .Default = 0, .FileLine = 76},
    {.Name = "EchoExtraDelay", .Member = &ModelParams::EchoExtraDelay, .Filter = AnyInRange,
     .AcceptedText = "0 to 10", .Parse = ParseWhole, .Format = FormatWhole,
     .Symbol = "EchoExtraDelay", .AxisUnit = "samples", .WithoutEffect = WithoutEcho,
     .Description = "samples added to the echo delay for samples 18 to 34 of every frame",
     .Lowest = 0, .Highest = 10, .Default = 0, .FileLine = LastParameterLine},
    {.Name = "EbN0", .Unit = "dB", .Member = &ModelParams::EbN0Tenths, .Filter = AnyInRange,
     .AcceptedText = "-10 to 40 in steps of 0.1", .Parse = ParseDecimal<1>, .Format = FormatDecimal<1>,
     .Symbol = "Eb/N0", .AxisUnit = "dB", .Quantity = "receiver noise",
     .Description = "white Gaussian noise added to every received sample before the correlator, "
                    "at this Eb/N0 (off: none)",
     .Lowest = -100, .Highest = 400, .Off = ReceiverNoiseOff, .Default = ReceiverNoiseOff,
     .Step = 10, .Scale = 10, .TheoryAxis = true, .NamedWhileOff = true},
    {.Name = "EsN0", .Unit = "dB", .Member = &ModelParams::EsN0Tenths, .Filter = AnyInRange,
     .AcceptedText = "-10 to 40 in steps of 0.1", .Parse = ParseDecimal<1>, .Format = FormatDecimal<1>,
     .Symbol = "Es/N0", .AxisUnit = "dB", .Quantity = "receiver noise",
     .Description = "the receiver noise of EbN0 given per symbol: Es/N0 = Eb/N0 + 10 log10(log2 M) "
                    "(off: none; not with EbN0)",
     .Lowest = -100, .Highest = 400, .Off = ReceiverNoiseOff, .Default = ReceiverNoiseOff,
     .Step = 10, .Scale = 10, .TheoryAxis = true},
    {.Name = "FrequencyOffset", .Member = &ModelParams::FrequencyOffset, .Filter = AnyInRange,
     .AcceptedText = "-1.00 to 1.00 in steps of 0.01", .Parse = ParseDecimal<2>,
     .Format = FormatDecimal<2>, .Symbol = "FrequencyOffset",
     .Description = "carrier offset in fundamentals: every phase gains 2pi*offset*n/84 at sample n",
     .Lowest = -100, .Highest = 100, .Default = 0, .Scale = 100},
    {.Name = "Fading", .Member = &ModelParams::Fading, .Filter = AnyInRange,
     .AcceptedText = "off, rayleigh or rician", .Parse = ParseFading, .Format = FormatFading,
     .Symbol = "Fading",
     .Description = "a flat gain of mean power 1 on the sent signal, Rayleigh or Rician: one per "
                    "run at Doppler 0",
     .Lowest = 0, .Highest = 2, .Default = 0, .Categories = true},
    {.Name = "RicianK", .Unit = "dB", .Member = &ModelParams::RicianK, .Filter = AnyInRange,
     .AcceptedText = "0 to 20", .Parse = ParseWhole, .Format = FormatWhole, .Symbol = "K",
     .AxisUnit = "dB", .WithoutEffect = WithoutRician,
     .Description = "power of the Rician fading's direct path over its scattered paths",
     .Lowest = 0, .Highest = 20, .Default = 0},
    {.Name = "Doppler", .Member = &ModelParams::Doppler, .Filter = AnyInRange,
     .AcceptedText = "0 to 0.50 in steps of 0.01", .Parse = ParseDecimal<2>,
     .Format = FormatDecimal<2>, .Symbol = "fdT", .WithoutEffect = WithoutFading,
     .Description = "the fading's maximum Doppler frequency times the frame duration",
     .Lowest = 0, .Highest = 50, .Default = 0, .Scale = 100},
    {.Name = "PhaseNoise", .Member = &ModelParams::PhaseNoise, .Filter = AnyInRange,
     .AcceptedText = "0 to 30 in steps of 0.1", .Parse = ParseDecimal<1>,
     .Format = FormatDecimal<1>, .Symbol = "PhaseNoise", .AxisUnit = "degrees",
     .Description = "Wiener phase noise: the standard deviation of its increment over a frame, "
                    "in degrees",
     .Lowest = 0, .Highest = 300, .Default = 0, .Step = 10, .Scale = 10},
}};

// An exact match, case included; -1 when there is none. A misspelt name is never resolved here,
// only suggested by NoFieldCalled.
int FindParameterField(std::string_view name) {
    for (int i = 0; i < FieldCount; ++i)
        if (name == ParameterFields[i].Name) return i;
    return -1;
}

// Finds the closest name for a suggestion, or -1 when even the closest is too far off to be a
// typing slip. With equal distances the earlier row wins, because only a smaller distance replaces
// the one held.
int NearestParameterField(std::string_view name) {
    int nearest = -1;
    int distance = 0;
    for (int i = 0; i < FieldCount; ++i) {
        const std::string_view candidate = ParameterFields[i].Name;
        // The same letters in another case: the one meant, whatever the distance.
        if (EqualIgnoringCase(name, candidate)) return i;
        const int d = EditDistance(name, candidate);
        if (nearest == -1 || d < distance) {
            nearest = i;
            distance = d;
        }
    }
    return IsSlipOfTheFingers(name, distance) ? nearest : -1;
}

// The message names either one likely field or, where no name is close enough, all of them.
std::string NoFieldCalled(std::string_view name) {
    const int nearest = NearestParameterField(name);
    if (nearest >= 0)
        return Text("no field called \"", name, "\" (did you mean ", ParameterFields[nearest].Name,
                    "?)");
    std::string names;
    for (const ParameterField& field : ParameterFields)
        names.append(names.empty() ? "" : ", ").append(field.Name);
    return Text("no field called \"", name, "\" (the fields are ", names, ")");
}

// The off value has to be caught before Format, which sees a bare integer and would print it as a
// number. An EbN0 of 125 comes out as "12.5".
std::string FormatFieldValue(const ParameterField& field, int value) {
    return field.IsOff(value) ? std::string("off") : field.Format(value);
}

// Judges by how the lowest value prints: Fading's 0 gives "off", so its values are names, while
// EbN0's -100 gives "-10" and counts as a number. It calls Format directly, so that a row's Off
// does not make a numeric field look named.
bool HasNamedValues(const ParameterField& field) {
    const std::string lowest = field.Format(field.Lowest);
    return lowest.empty() || !(lowest[0] == '-' || (lowest[0] >= '0' && lowest[0] <= '9'));
}

// Parse knows only the notation and not the field's limits: for PhaseMode "99" parses well and is
// turned down by the check that follows. The word "off" is taken here only for rows that have an
// Off.
std::optional<int> ParseFieldValue(const ParameterField& field, std::string_view text) {
    if (field.Off && text == "off") return *field.Off;
    const std::optional<int> value = field.Parse(text);
    if (!value || !field.AcceptsOn(*value)) return std::nullopt;
    return value;
}

// Fading has no Off in its row and lists "off" in its own AcceptedText, so the word is not given
// twice.
std::string AcceptedWithOff(const ParameterField& field) {
    return field.Off ? Text("off, or ", field.AcceptedText) : std::string(field.AcceptedText);
}

ModelParams DefaultParameters() {
    ModelParams params{};
    for (int i = 0; i < FieldCount; ++i)
        SetFieldValue(params, i, ParameterFields[i].Default);
    return params;
}

// Fields of the parameter file are listed whatever their value; the others appear only once they
// differ from their default, so a run that leaves them alone lists just the file's fields.
std::vector<ParameterEntry> ListParameters(const ModelParams& params) {
    const auto shown = [&](const ParameterField& field) {
        return field.FileLine != 0 || params.*field.Member != field.Default;
    };
    // Made at its size, so that no code to grow it comes along (the page
    // is downloaded whole).
    std::size_t count = 0;
    // Counting and filling must use the same test: the entries are written by index into a vector
    // that does not grow.
    for (const ParameterField& field : ParameterFields)
        count += shown(field) ? 1 : 0;
    std::vector<ParameterEntry> entries(count);
    std::size_t n = 0;
    for (const ParameterField& field : ParameterFields)
        if (shown(field)) entries[n++] = {field.Name, FormatFieldValue(field, params.*field.Member)};
    return entries;
}

// Looks at each field by itself. Whether two fields may be on together is not asked here; for
// settings, ConflictingSettings does that.
bool ParametersAccepted(const ModelParams& params) {
    for (const ParameterField& field : ParameterFields) {
        if (!field.Accepts(params.*field.Member)) return false;
    }
    return true;
}

// Moves one step per turn, in the direction of the sign of `steps`, and stops early at the end of
// the range, so the result is the last value reached. For a field with an Off, off lies one step
// below Lowest. A value that is not off must be at least Lowest, since the divisions below would
// round a negative distance the wrong way.
int StepFieldValue(const ParameterField& field, int value, int steps) {
    const int direction = steps < 0 ? -1 : 1;
    for (int taken = 0; taken != steps; taken += direction) {
        int next = 0;
        if (field.IsOff(value)) {
            if (direction < 0) break;
            next = field.Lowest;
        } else {
            // The neighbouring multiple of the step from the lowest value,
            // counted from it so that the divisions round down; a value
            // between two of them steps to the one on its side.
            const int above = value - field.Lowest;
            // With Lowest -100 and Step 10, the value 125 is 225 above: up gives 22 + 1 = 23, thus
            // 130, and down gives 234 / 10 - 1 = 22, thus 120. From 120, which is 220 above, the
            // same formulas give 130 and 110, so a value on the grid moves a full step.
            const int multiple =
                direction > 0 ? above / field.Step + 1 : (above + field.Step - 1) / field.Step - 1;
            next = field.Lowest + multiple * field.Step;
            // Walks over values the filter refuses: PhaseLevels 4 going up passes 5, 6 and 7 and
            // lands on 8. The walk may leave the range without finding one, which the next lines
            // handle.
            while (next >= field.Lowest && next <= field.Highest && !field.Filter(next))
                next += direction * field.Step;
            // Past the lower end the value becomes off where the field has one, and otherwise
            // stays as it was. A further step down from off ends the loop above.
            if (next < field.Lowest && field.Off) next = *field.Off;
            if (next < field.Lowest && !field.Off) break;
            if (next > field.Highest) break;
        }
        value = next;
    }
    return value;
}

// Splits at the first '=' and trims nothing, so blanks around the name or the value make the
// setting fail. "EbN0=12.5" yields the field's index and the value 125; nothing after the '=' is
// an error as well.
Expected<FieldSetting, Problem> ParseFieldSetting(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return Fail(ProblemKind::BadInput, "\"", text, "\" is not FIELD=VALUE");
    const std::string_view name = text.substr(0, equals);
    const int index = FindParameterField(name);
    if (index < 0) return Fail(ProblemKind::BadInput, NoFieldCalled(name));
    const ParameterField& field = ParameterFields[index];
    const std::string_view given = text.substr(equals + 1);
    const std::optional<int> value = ParseFieldValue(field, given);
    if (!value)
        return Fail(ProblemKind::BadInput, "\"", given, "\" is not accepted (", field.Name,
                    " takes ", AcceptedWithOff(field), ")");
    // The option text is kept with the setting so that ConflictingSettings can name what the user
    // typed.
    return FieldSetting{index, *value, Text("--set ", field.Name)};
}

// Reports the first pair of fields, in table order, that are both on and set the same quantity.
// Only the last setting of a field counts: EbN0=5, EbN0=off and EsN0=10 together are no conflict.
std::optional<std::string> ConflictingSettings(const std::vector<FieldSetting>& settings) {
    // The last setting of each field, as ApplyFieldSettings leaves it.
    const FieldSetting* last[FieldCount] = {};
    for (const FieldSetting& setting : settings)
        if (setting.Field >= 0 && setting.Field < FieldCount) last[setting.Field] = &setting;
    for (int a = 0; a < FieldCount; ++a) {
        const ParameterField& first = ParameterFields[a];
        if (last[a] == nullptr || *first.Quantity == '\0' || first.IsOff(last[a]->Value)) continue;
        // Starting behind `a` looks at each pair once and never compares a field with itself.
        for (int b = a + 1; b < FieldCount; ++b) {
            const ParameterField& second = ParameterFields[b];
            // Compared as text, since equal string literals need not share one address.
            if (last[b] == nullptr || second.IsOff(last[b]->Value) ||
                std::string_view(first.Quantity) != second.Quantity)
                continue;
            return Text(last[a]->Option, " and ", last[b]->Option, " both set the ", first.Quantity,
                        ": give one of them");
        }
    }
    return std::nullopt;
}

// Only a field with an Off qualifies, because SetFieldValueAlone reads that value without testing
// for it. Gives -1 for a field without a quantity or without such a partner.
int FieldOfSameQuantity(int field) {
    const ParameterField& given = ParameterFields[field];
    if (*given.Quantity == '\0') return -1;
    for (int i = 0; i < FieldCount; ++i)
        if (i != field && ParameterFields[i].Off &&
            std::string_view(ParameterFields[i].Quantity) == given.Quantity)
            return i;
    return -1;
}

// Setting EbN0 to a level turns EsN0 off, and the other way round. Setting EbN0 to off leaves EsN0
// as it is, since nothing competes with it then.
void SetFieldValueAlone(ModelParams& params, int field, int value) {
    SetFieldValue(params, field, value);
    const int other = FieldOfSameQuantity(field);
    if (other >= 0 && !ParameterFields[field].IsOff(value))
        SetFieldValue(params, other, *ParameterFields[other].Off);
}

// Later settings overwrite earlier ones of the same field. Unlike SetFieldValueAlone this turns no
// partner off, so EbN0 and EsN0 can both end up on unless ConflictingSettings was asked first.
void ApplyFieldSettings(ModelParams& params, const std::vector<FieldSetting>& settings) {
    for (const FieldSetting& setting : settings)
        SetFieldValue(params, setting.Field, setting.Value);
}

}  // namespace psk::model
