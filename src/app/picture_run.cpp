#include "app/picture_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "app/exit_codes.h"
#include "app/parameter_loading.h"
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

namespace psk {

namespace {

// The picture as a PNG on standard output, for a pipeline: nothing else
// goes there, and no line says that it was written.
int WritePictureToStandardOutput(ExploredRun& run) {
    run.Draw();
    if (const auto written = WritePngToDescriptor(STDOUT_FILENO, run.Picture(), run.Text());
        !written) {
        WriteErrorLine(
            ("psk1207m: cannot write the picture to standard output: " + written.error().Text)
                .c_str());
        return ExitFailed;
    }
    return ExitOk;
}

// The picture as a PNG file; then, unless the run must not wait, the wait
// for ENTER. The file is made before the picture is drawn, so that a name
// that cannot be written fails before any work is shown.
int WritePicture(ExploredRun& run, const PictureOptions& options) {
    const std::string name = options.OutputFile.value_or(DefaultPictureFile);
    if (SameFile(name, options.ParameterFile)) {
        WriteErrorLine(("psk1207m: the picture " + name + " would replace the parameter file " +
                        options.ParameterFile + ": name another with --output")
                           .c_str());
        return ExitBadInput;
    }
    AtomicFile file;
    if (const auto opened = file.Open(name); !opened) {
        WriteLine("init error ", InitFileNotCreated);
        WriteErrorLine(("psk1207m: cannot create " + name + ": " + opened.error().Text).c_str());
        return ExitFailed;
    }
    run.Draw();
    if (!WritePng(file.Stream(), run.Picture(), run.Text()) || !file.Replace()) {
        WriteLine(("cannot write " + file.Path()).c_str());
        return ExitFailed;
    }
    if (options.NoWait) {
        WriteLine(("picture written to " + file.Path()).c_str());
        return ExitOk;
    }
    WriteLine(("picture written to " + file.Path() + ", press ENTER to end").c_str());
    ReadLine();
    return ExitOk;
}

#ifdef PSK_HAVE_WINDOW
// The picture in the window, to explore with keys until the run ends.
int ShowPicture(ExploredRun& run, const PictureOptions& options,
                std::optional<ParameterFileCopy> file) {
    WindowOutput window;
    if (!window.Open()) return ExitFailed;
    run.Draw();
    Exploration exploration(run, std::move(file), options.ParameterFile);
    // A picture that could not be shown is no complete run.
    return window.ShowAndExplore(exploration) ? ExitOk : ExitFailed;
}
#endif

}  // namespace

int RunPicture(const PictureOptions& options) {
    // Standard output carries the picture: messages go to standard error,
    // and the run waits for no one.
    const bool toStandardOutput = options.OutputFile == StandardOutputName;
    const ReportStyle style = toStandardOutput ? ReportStyle::Batch
                              : options.NoWait ? ReportStyle::NoWait
                                               : ReportStyle::WaitForKey;
    // A failed read has shown its messages (and waited for a key) already.
    std::optional<LoadedParameters> loaded = LoadParameterFile(options.ParameterFile, style);
    if (!loaded) return ExitFailed;

    // --set and --ebn0 over the file's values; the fields beyond the file
    // only the command line sets.
    ApplyFieldSettings(loaded->Params, options.Set);
    const std::uint32_t seed = options.Seed ? *options.Seed : ClockSeed();
    const auto run = std::make_unique<ExploredRun>(loaded->Params, seed);

    if (toStandardOutput) return WritePictureToStandardOutput(*run);
    ClearScreen();
#ifdef PSK_HAVE_WINDOW
    // A picture file named on the command line, or a run that must not
    // wait, writes the file: a window would show nothing to a script.
    if (!options.OutputFile && !options.NoWait && DisplayAnnounced())
        return ShowPicture(*run, options, std::move(loaded->File));
#endif
    return WritePicture(*run, options);
}

}  // namespace psk
