#include "app/picture_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "app/exit_codes.h"
#include "app/explored_run.h"
#include "app/parameter_loading.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/file_reading.h"
#include "io/png_file.h"
#include "io/system_facts.h"
#ifdef PSK_HAVE_WINDOW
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
            ("psk1207m: cannot write the picture to standard output: " + Describe(written.error()))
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
        WriteErrorLine(
            ("psk1207m: cannot create " + name + ": " + Describe(opened.error())).c_str());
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
    if (const auto opened = window.Open(); !opened) {
        WriteLine("init error ", opened.error());
        if (opened.error() == InitNoDisplay)
            WriteErrorLine(("psk1207m: the display " + AnnouncedDisplay() +
                            " cannot be reached; write the picture with --output FILE instead")
                               .c_str());
        return ExitFailed;
    }
    run.Draw();
    run.StartExploring(std::move(file), options.ParameterFile);
    // A picture that could not be shown is no complete run.
    return window.ShowAndExplore(run) ? ExitOk : ExitFailed;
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
    // Only the plain run, the one a user starts to look at, clears the
    // console, before the read and again before the picture as it always
    // did. A scripted run (--no-wait, --output) leaves the terminal's lines
    // alone: the build log before it, the messages of the runs before it.
    const bool interactive = !options.OutputFile && !options.NoWait;
    if (interactive) ClearScreen();
    // A failed read has shown its messages (and waited for a key) already.
    std::optional<LoadedParameters> loaded = LoadParameterFile(options.ParameterFile, style);
    if (!loaded) return ExitFailed;

    // The receiver noise is no line of the file: only the command line sets it.
    if (options.EbN0Tenths)
        loaded->Params.EbN0Tenths = static_cast<std::int16_t>(*options.EbN0Tenths);
    const std::uint32_t seed = options.Seed ? *options.Seed : ClockSeed();
    const auto run = std::make_unique<ExploredRun>(loaded->Params, seed);

    if (toStandardOutput) return WritePictureToStandardOutput(*run);
    if (interactive) ClearScreen();
#ifdef PSK_HAVE_WINDOW
    // A picture file named on the command line, or a run that must not
    // wait, writes the file: a window would show nothing to a script.
    if (!options.OutputFile && !options.NoWait && DisplayAnnounced())
        return ShowPicture(*run, options, std::move(loaded->File));
#endif
    return WritePicture(*run, options);
}

}  // namespace psk
