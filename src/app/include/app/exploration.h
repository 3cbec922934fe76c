// The window's exploration of a run (session/explored_run.h): the keys
// that change the run, and S, W and R, which save the picture, write the
// values into the parameter file and read them from it again, each with a
// console line saying how that went.
#pragma once

#include <optional>
#include <string>

#include "io/parameter_writer.h"
#include "model/exploration.h"
#include "session/explored_run.h"

namespace psk::app {

class Exploration {
  public:
    // Shows the run's strip from now on. W writes the values into `file`,
    // named `shownPath` in the console's lines; without a file it says
    // that it cannot. R reads the values from `shownPath` again.
    Exploration(session::ExploredRun& run, std::optional<io::ParameterFileCopy> file,
                std::string shownPath);

    // Acts on a key. True when the picture or the strip changed.
    bool Apply(model::ExploreKey key);

    // The mouse rests on screen pixel (x, y) of the picture, or on none
    // (-1, -1): the strip says what is there. True when the strip changed.
    bool Point(int x, int y) { return run_.PointAt(x, y); }

    const session::ExploredRun& Run() const { return run_; }

  private:
    void Save() const;
    void WriteParametersBack();
    bool ReadParametersAgain();

    session::ExploredRun& run_;
    std::optional<io::ParameterFileCopy> file_;
    std::string shownPath_;
};

}  // namespace psk::app
