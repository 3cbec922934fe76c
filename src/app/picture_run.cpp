#include "app/picture_run.h"

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/exit_codes.h"
#include "app/parameter_loading.h"
#include "app/recorded_picture.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/file_reading.h"
#include "io/png_file.h"
#include "io/system_facts.h"
#include "session/explored_run.h"
#ifdef PSK_HAVE_WINDOW
#include "app/exploration.h"
#include "app/window_output.h"
#endif

namespace psk::app {

using io::WriteErrorLine;

namespace {

// The picture as a PNG on standard output, for a pipeline: nothing else
// goes there, and no line says that it was written.
int WritePictureToStandardOutput(session::ExploredRun& run) {
    run.Draw();
    if (const auto written = io::WritePngToDescriptor(STDOUT_FILENO, run.Picture(), run.Text());
        !written) {
        WriteErrorLine(
            ("psk1207m: cannot write the picture to standard output: " + written.error().Text)
                .c_str());
        return ExitFailed;
    }
    return ExitOk;
}

// The file the run's values come from, as given.
const std::string& InputFile(const PictureOptions& options) {
    return options.FromPicture ? *options.FromPicture : options.ParameterFile;
}

// The picture as a PNG file; then, unless the run must not wait, the wait
// for ENTER. The file is made before the picture is drawn, so that a name
// that cannot be written fails before any work is shown.
int WritePicture(session::ExploredRun& run, const PictureOptions& options) {
    const std::string name = options.OutputFile.value_or(DefaultPictureFile);
    if (io::SameFile(name, InputFile(options))) {
        WriteErrorLine(("psk1207m: the picture " + name + " would replace the " +
                        (options.FromPicture ? "picture " : "parameter file ") +
                        InputFile(options) + ": name another with --output")
                           .c_str());
        return ExitBadInput;
    }
    io::AtomicFile file;
    if (const auto opened = file.Open(name); !opened) {
        io::WriteLine("init error ", InitFileNotCreated);
        WriteErrorLine(("psk1207m: cannot create " + name + ": " + opened.error().Text).c_str());
        return ExitFailed;
    }
    run.Draw();
    if (!io::WritePng(file.Stream(), run.Picture(), run.Text()) || !file.Replace()) {
        io::WriteLine(("cannot write " + file.Path()).c_str());
        return ExitFailed;
    }
    if (options.NoWait) {
        io::WriteLine(("picture written to " + file.Path()).c_str());
        return ExitOk;
    }
    io::WriteLine(("picture written to " + file.Path() + ", press ENTER to end").c_str());
    io::ReadLine();
    return ExitOk;
}

#ifdef PSK_HAVE_WINDOW
// The picture in the window, to explore with keys until the run ends.
int ShowPicture(session::ExploredRun& run, const PictureOptions& options,
                std::optional<io::ParameterFileCopy> file) {
    WindowOutput window;
    if (!window.Open()) return ExitFailed;
    run.Draw();
    Exploration exploration(run, std::move(file), InputFile(options));
    // A picture that could not be shown is no complete run.
    return window.ShowAndExplore(exploration) ? ExitOk : ExitFailed;
}
#endif

// --params-out: the recorded values as a parameter file, and on standard
// output alone the options that draw the same picture from it.
int WriteRecordedParameters(const RecordedRun& run, const PictureOptions& options) {
    const std::string& name = *options.ParamsOut;
    if (io::SameFile(name, *options.FromPicture)) {
        WriteErrorLine(("psk1207m: --params-out " + name + " would replace the picture " +
                        *options.FromPicture)
                           .c_str());
        return ExitBadInput;
    }
    io::AtomicFile file;
    if (const auto opened = file.Open(name); !opened) {
        WriteErrorLine(
            ("psk1207m: cannot create " + name + ": " + opened.error().Text).c_str());
        return ExitFailed;
    }
    const std::string bytes = RecordedParameterFile(run);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size() ||
        !file.Replace()) {
        WriteErrorLine(("psk1207m: cannot write " + file.Path()).c_str());
        return ExitFailed;
    }
    if (const auto written = io::WriteText(STDOUT_FILENO, RecordedOptions(run) + "\n"); !written) {
        WriteErrorLine(
            ("psk1207m: cannot write to standard output: " + written.error().Text).c_str());
        return ExitFailed;
    }
    return ExitOk;
}

// The run a picture records, or the exit code of a picture that records none.
model::Expected<RecordedRun, int> RecordedRunOrExit(const std::string& path) {
    auto recorded = ReadRecordedRun(path);
    if (recorded) return *recorded;
    WriteErrorLine(("psk1207m: " + recorded.error().Text).c_str());
    return model::Unexpected(recorded.error().Kind == model::ProblemKind::BadInput ? ExitBadInput
                                                                                   : ExitFailed);
}

}  // namespace

int RunPicture(const PictureOptions& options) {
    // Standard output carries the picture: messages go to standard error,
    // and the run waits for no one.
    const bool toStandardOutput = options.OutputFile == StandardOutputName;
    const ReportStyle style = toStandardOutput ? ReportStyle::Batch
                              : options.NoWait ? ReportStyle::NoWait
                                               : ReportStyle::WaitForKey;
    // Only the plain run, the one a user starts to look at, clears the
    // console, before the read and again before the picture as it always
    // did. A scripted run (--no-wait, --output) leaves the terminal's lines
    // alone: the build log before it, the messages of the runs before it.
    const bool interactive = !options.OutputFile && !options.NoWait;
    if (interactive) io::ClearScreen();
    std::optional<LoadedParameters> loaded;
    std::uint32_t seed = 0;
    if (options.FromPicture) {
        const auto recorded = RecordedRunOrExit(*options.FromPicture);
        if (!recorded) return recorded.error();
        if (options.ParamsOut) return WriteRecordedParameters(*recorded, options);
        // No file to write values back into: W and R of the window say so.
        loaded = LoadedParameters{recorded->Params, std::nullopt};
        seed = recorded->Seed;
    } else {
        // A failed read has shown its messages (and waited for a key) already.
        loaded = LoadParameterFile(options.ParameterFile, style);
        if (!loaded) return ExitFailed;
        // --set and --ebn0 over the file's values; the fields beyond the file
        // only the command line sets.
        model::ApplyFieldSettings(loaded->Params, options.Set);
        seed = options.Seed ? *options.Seed : io::ClockSeed();
    }
    const auto run = std::make_unique<session::ExploredRun>(loaded->Params, seed);

    if (toStandardOutput) return WritePictureToStandardOutput(*run);
    if (interactive) io::ClearScreen();
#ifdef PSK_HAVE_WINDOW
    // A picture file named on the command line, or a run that must not
    // wait, writes the file: a window would show nothing to a script.
    if (!options.OutputFile && !options.NoWait && io::DisplayAnnounced())
        return ShowPicture(*run, options, std::move(loaded->File));
#endif
    return WritePicture(*run, options);
}

}  // namespace psk::app
