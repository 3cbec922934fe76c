#include "app/parameter_loading.h"

#include <cerrno>

#include "io/console.h"
#include "io/file_reading.h"
#include "io/system_facts.h"
#include "model/parameter_file.h"

namespace psk::app {

using io::WriteErrorLine;

namespace {

std::string NotFoundMessage(const std::string& path) {
    return "file " + path + " not found";
}
constexpr const char* NotFoundPrompt = "for exit press any key";
std::string BadLineMessage(const std::string& path) {
    return "Error in file " + path + " line number ";
}
constexpr const char* BadLinePrompt = "  Press any key for exit";

// Beside the console's line, why the file could not be read, where "not
// found" does not say it.
void ReportWhyNotRead(const std::string& path, const model::Problem& error) {
    if (error.Errno == ENOENT) return;
    if (error.Errno == EISDIR) {
        WriteErrorLine(("psk1207m: " + path + " is a folder").c_str());
        return;
    }
    WriteErrorLine(("psk1207m: cannot read " + path + ": " + error.Text).c_str());
}

// For a user of an installed program who starts it in a folder without
// a parameter file: where the install's sample lies, and the option that
// names another file.
void PointToTheSample() {
    if (const auto sample = io::InstalledSampleFile())
        WriteErrorLine(("psk1207m: a sample parameter file is " + *sample +
                        " (copy it here, or name a file with --params FILE)")
                           .c_str());
}

std::nullopt_t ReportNotFound(const std::string& path, const model::Problem& error,
                              ReportStyle style) {
    if (style == ReportStyle::Batch) {
        WriteErrorLine(NotFoundMessage(path).c_str());
        ReportWhyNotRead(path, error);
        if (error.Errno == ENOENT) PointToTheSample();
        return std::nullopt;
    }
    // Only a wait asks for a key. The console's lines stay together, as
    // they always were; the pointer to the sample follows them.
    io::WriteLine(NotFoundMessage(path).c_str());
    if (style == ReportStyle::WaitForKey) io::WriteLine(NotFoundPrompt);
    ReportWhyNotRead(path, error);
    if (error.Errno == ENOENT) PointToTheSample();
    if (style == ReportStyle::WaitForKey) io::WaitForKeyPress();
    return std::nullopt;
}

// The console's two lines, then the details on standard error, so that
// on a terminal the two lines stay together as they always were.
std::nullopt_t ReportBadValue(const std::string& path, const model::ParameterParse& parse,
                              ReportStyle style) {
    const int line = parse.BadLine->LineNumber;
    if (style == ReportStyle::Batch) {
        WriteErrorLine((BadLineMessage(path) + std::to_string(line)).c_str());
    } else {
        io::WriteLine(BadLineMessage(path).c_str(), line);
        if (style == ReportStyle::WaitForKey) io::WriteLine(BadLinePrompt);
    }
    WriteErrorLine(parse.Parsed.error().Text.c_str());
    if (style == ReportStyle::WaitForKey) io::WaitForKeyPress();
    return std::nullopt;
}

// The parameters of a file read and parsed well, with the file's copy
// for writing back unless it is longer than a parameter file can be.
LoadedParameters Loaded(const std::string& path, io::FileBytes& file,
                        const model::ParameterParse& parse) {
    LoadedParameters loaded{parse.Parsed->Params, std::nullopt};
    if (!file.Truncated)
        loaded.File = io::ParameterFileCopy{path, std::move(file.Bytes), parse.Parsed->Values};
    return loaded;
}

}  // namespace

std::optional<LoadedParameters> LoadParameterFile(const std::string& path, ReportStyle style) {
    // A file that cannot be read is reported like one that cannot be
    // opened: the user's remedy is the same.
    auto file = io::ReadWholeFile(path, model::MaxParameterFileBytes);
    if (!file) return ReportNotFound(path, file.error(), style);

    const model::ParameterParse parse = model::ParseParameterFile(file->Bytes, path);
    for (const model::RunOnNumber& runOn : parse.RunOns)
        WriteErrorLine(model::DescribeRunOn(path, runOn).c_str());
    if (!parse.Parsed) return ReportBadValue(path, parse, style);
    return Loaded(path, *file, parse);
}

model::Expected<LoadedParameters, model::Problem> ReadParameterFileAgain(const std::string& path) {
    auto file = io::ReadWholeFile(path, model::MaxParameterFileBytes);
    if (!file) return model::Unexpected(file.error());
    const model::ParameterParse parse = model::ParseParameterFile(file->Bytes, path);
    if (!parse.Parsed) return model::Unexpected(parse.Parsed.error());
    return Loaded(path, *file, parse);
}

}  // namespace psk::app
