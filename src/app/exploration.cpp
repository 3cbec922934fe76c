/*
 * Carries out what a key press asks for while a run is being explored. The run itself interprets
 * the key and returns an action; the code here does the part that touches files and the console,
 * then tells the caller through a bool whether the key counts as a change. The parameter file's
 * copy and its shown path are shared by writing back and reading again: a successful read replaces
 * the copy that the next write uses.
 */
#include "app/exploration.h"

#include <cerrno>

#include "app/parameter_loading.h"
#include "io/console.h"
#include "io/numbered_picture.h"

namespace psk::app {

using io::WriteLine;
using model::ExploreAction;

namespace {

constexpr const char* SavedPictureStem = "PSK1207m";

}  // namespace

Exploration::Exploration(session::ExploredRun& run, std::optional<io::ParameterFileCopy> file,
                         std::string shownPath)
    : run_(run), file_(std::move(file)), shownPath_(std::move(shownPath)) {
    run_.ShowStrip();
}

// True follows a new selection, a new run, an explanation or a successful read of the file.
// Saving, writing back and a failed read give false, since they leave the run's state as it was.
bool Exploration::Apply(model::ExploreKey key) {
    switch (run_.Apply(key)) {
    case ExploreAction::Nothing:
        return false;
    case ExploreAction::Reselected:
    case ExploreAction::NewRun:
        return true;
    case ExploreAction::Save:
        Save();
        return false;
    case ExploreAction::WriteBack:
        WriteParametersBack();
        return false;
    case ExploreAction::ReadBack:
        return ReadParametersAgain();
    case ExploreAction::NoError:
        WriteLine(session::NoErrorText(run_.State()).c_str());
        return false;
    case ExploreAction::SeekError:  // ExploredRun seeks it itself
        return false;
    case ExploreAction::Explain:
        WriteLine(("seed " + std::to_string(run_.State().Seed) + ": " + run_.StripNote()).c_str());
        return true;
    }
    return false;
}

void Exploration::Save() const {
    const std::vector<render::PictureText> text = run_.Text();
    const auto name = io::SaveNumberedPicture("", SavedPictureStem, run_.Picture(), text);
    if (name)
        WriteLine(("picture saved to " + *name).c_str());
    else
        WriteLine("cannot save the picture in the current folder");
}

void Exploration::WriteParametersBack() {
    // Without a copy of the file there is nothing to write into, so W stops here with a message.
    if (!file_) {
        WriteLine(
            (shownPath_ + " cannot be written back: it changed or could not be read").c_str());
        return;
    }
    const auto written = io::WriteParameterValues(*file_, run_.State().Params);
    if (written) {
        WriteLine(("parameters written to " + shownPath_).c_str());
        return;
    }
    // Changed on disk: R takes the file's new values.
    const char* remedy = written.error().Errno == ECANCELED ? " (R reads it again)" : "";
    WriteLine((written.error().Text + remedy).c_str());
}

// The file's values in place of the run's, for a W that found the file
// changed: the seed, the selected row and the fields beyond the file stay,
// so that the new run differs only by the file's values.
bool Exploration::ReadParametersAgain() {
    // A failed read returns before the state or the kept copy is touched.
    auto loaded = ReadParameterFileAgain(shownPath_);
    if (!loaded) {
        WriteLine(("cannot read " + shownPath_ + " again (" + loaded.error().Text +
                   "): the values stay as they were")
                      .c_str());
        return false;
    }
    model::ExplorationState& state = run_.State();
    // A field whose FileLine is 0 has no line in the file, so it is skipped and keeps the run's
    // value.
    for (int i = 0; i < model::FieldCount; ++i)
        if (model::ParameterFields[i].FileLine != 0)
            model::SetFieldValue(state.Params, i, model::FieldValue(loaded->Params, i));
    file_ = std::move(loaded->File);
    // Must follow the loop, so that the picture is computed from the new values.
    run_.Draw();
    WriteLine(("parameters read again from " + shownPath_ + ", seed " +
               std::to_string(state.Seed) + " and selection kept")
                  .c_str());
    return true;
}

}  // namespace psk::app
