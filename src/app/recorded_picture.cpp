/*
 * Recovers from the text entries of a PNG the parameters and seed it was drawn with, then writes
 * them back as a parameter file and command-line options. ReadRecordedRun loads the file and hands
 * its entries to RecordedRunOf, which does all the checking and can also be called with entries
 * already in hand. The resulting RecordedRun feeds two independent writers: RecordedParameterFile
 * fills a sample file with the parameters, and RecordedOptions gives the seed and the fields at
 * index ParameterCount and above. Errors travel back as a Problem that names the path.
 */
#include "app/recorded_picture.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "io/file_reading.h"
#include "model/parameter_file.h"
#include "model/sample_parameter_file.h"
#include "model/text.h"

namespace psk::app {

using model::Fail;
using model::ParameterCount;
using model::ParameterFields;
using model::Problem;
using model::ProblemKind;
using model::Unexpected;

namespace {

// A whole number in decimal digits alone, as the picture writes them.
template <class Number>
std::optional<Number> DecimalEntry(std::string_view text) {
    Number value{};
    // The digit check comes first because from_chars would take a leading minus for a signed
    // Number. The empty test must precede text[0].
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 without an error but stops before the end, while
    // "4294967296" for a 32-bit unsigned Number sets the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The entry `key`'s text; none when it is missing, and a Problem when it
// is there twice.
model::Expected<std::optional<std::string_view>, Problem>
Entry(const std::string& path, std::span<const render::PictureText> text, std::string_view key) {
    std::optional<std::string_view> found;
    for (const render::PictureText& entry : text) {
        if (entry.Key != key) continue;
        // Only keys that are asked for are checked for repeats; other entries in the picture are
        // ignored.
        if (found) return Fail(ProblemKind::BadInput, path, " records ", key, " twice");
        found = entry.Text;
    }
    return found;
}

Unexpected<Problem> NotAccepted(const std::string& path, std::string_view key,
                                std::string_view accepted, std::string_view found) {
    return Fail(ProblemKind::BadInput, path, ": ", key, " must be ", accepted, ", found \"",
                found, "\"");
}

}  // namespace

model::Expected<RecordedRun, Problem> RecordedRunOf(const std::string& path,
                                                    std::span<const render::PictureText> text) {
    // A field beyond the file that the picture does not record was at its
    // default (off) when it was drawn.
    RecordedRun run{model::DefaultParameters(), 0};
    std::string missing;
    // An error here means a repeated key and ends the reading. A missing key is no error yet: its
    // name joins `missing` and an empty view stands in, so the result may be used only after
    // `missing` is found empty.
    const auto required = [&](std::string_view key) -> model::Expected<std::string_view, Problem> {
        auto entry = Entry(path, text, key);
        if (!entry) return Unexpected(entry.error());
        if (!*entry) {
            missing += model::Text(missing.empty() ? "" : ", ", key);
            return std::string_view();
        }
        return **entry;
    };
    // Every missing entry is named at once; a bad value only once all are
    // there.
    std::array<std::string_view, ParameterCount> values;
    for (int i = 0; i < ParameterCount; ++i) {
        auto value = required(ParameterFields[i].Name);
        if (!value) return Unexpected(value.error());
        // The views point into the caller's entries, so no text is copied.
        values[i] = *value;
    }
    auto seed = required(session::SeedKey);
    if (!seed) return Unexpected(seed.error());
    if (!missing.empty())
        return Fail(ProblemKind::BadInput, path, " records no ", missing,
                    " (a picture of psk1207m records the ten parameters and the Seed)");

    for (int i = 0; i < ParameterCount; ++i) {
        const model::ParameterField& field = ParameterFields[i];
        const auto number = DecimalEntry<int>(values[i]);
        // The value is parsed as int and checked against the field's range before the cast to
        // int16_t, so a number too large for the field is refused instead of wrapped.
        if (!number || !field.Accepts(*number))
            return NotAccepted(path, field.Name, field.AcceptedText, values[i]);
        run.Params.*field.Member = static_cast<std::int16_t>(*number);
    }
    const auto seedNumber = DecimalEntry<std::uint32_t>(*seed);
    // The range needs no check of its own: parsing into uint32_t already fails above 4294967295.
    if (!seedNumber) return NotAccepted(path, session::SeedKey, "0 to 4294967295", *seed);
    run.Seed = *seedNumber;

    // The fields beyond the file: recorded only away from their default.
    for (int i = ParameterCount; i < model::FieldCount; ++i) {
        const model::ParameterField& field = ParameterFields[i];
        auto entry = Entry(path, text, field.Name);
        if (!entry) return Unexpected(entry.error());
        // An absent field keeps the value from DefaultParameters, which matches RecordedOptions
        // leaving out fields at their default.
        if (!*entry) continue;
        const std::optional<int> value = model::ParseFieldValue(field, **entry);
        if (!value) return NotAccepted(path, field.Name, model::AcceptedWithOff(field), **entry);
        model::SetFieldValue(run.Params, i, *value);
    }
    return run;
}

model::Expected<RecordedRun, Problem> ReadRecordedRun(const std::string& path) {
    const auto file = io::ReadWholeFile(path, io::MaxPngFileBytes);
    if (!file)
        return model::FailWithErrno(file.error().Errno, "cannot read ", path, ": ",
                                    file.error().Text);
    // The read stops at the limit, so a truncated file is refused before its incomplete bytes are
    // parsed as a PNG.
    if (file->Truncated)
        return Fail(ProblemKind::BadInput, path, ": larger than any picture (over ",
                    std::to_string(io::MaxPngFileBytes >> 20), " MiB)");
    const auto text = io::ReadPngText(file->Bytes);
    if (!text) return Fail(ProblemKind::BadInput, path, ": ", text.error().Text);
    return RecordedRunOf(path, *text);
}

std::string RecordedParameterFile(const RecordedRun& run) {
    const std::string_view sample = model::SampleParameterFileBytes();
    // The parse result is dereferenced unchecked, so the built-in sample must always parse.
    return model::ReplaceValueDigits(sample, model::ParseGoodParameterFile(sample)->Values,
                                     run.Params);
}

std::string RecordedOptions(const RecordedRun& run) {
    std::string options = model::Text("--seed ", std::to_string(run.Seed));
    const model::ModelParams defaults = model::DefaultParameters();
    for (int i = ParameterCount; i < model::FieldCount; ++i) {
        const int value = model::FieldValue(run.Params, i);
        // With seed 7 and each of these fields at its default, the result is just "--seed 7"; each
        // one that differs adds its own " --set name=value".
        if (value != model::FieldValue(defaults, i))
            options += model::Text(" --set ", ParameterFields[i].Name, "=",
                                   model::FormatFieldValue(ParameterFields[i], value));
    }
    return options;
}

}  // namespace psk::app
