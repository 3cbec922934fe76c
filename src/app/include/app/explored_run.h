// The run behind the picture, redone when the user changes a parameter or
// the seed from the window (see model/exploration.h for what the keys do).
// The first picture is the run's own; the tables of the run's parameters
// are kept until a parameter changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/parameter_writer.h"
#include "io/png_file.h"
#include "model/exploration.h"
#include "model/parameters.h"
#include "render/surface.h"

namespace psk {

// The text entries that describe a picture: every parameter under its
// field name, the receiver noise when it is on (EbN0, e.g. "12.5"), the
// seed its draws came from, then the program and its version.
std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed);

class ExploredRun {
  public:
    ExploredRun(const ModelParams& params, std::uint32_t seed);
    ~ExploredRun();

    // Runs the model and draws the picture (and the strip once exploring).
    void Draw();

    // Before the keys: draws the status strip from now on. W writes the
    // values into `file`, named `shownPath` in the console's lines; without
    // a file it says that it cannot. R reads the values from `shownPath`
    // again.
    void StartExploring(std::optional<ParameterFileCopy> file, std::string shownPath);

    // Acts on a key, saving the picture or writing the values back where it
    // asks for that (with a console line saying how that went). True when
    // the picture or the strip changed.
    bool Apply(ExploreKey key);

    const Framebuffer& Picture() const;
    // The status strip: its top StripHeight rows, once exploring.
    const Framebuffer& Strip() const;
    std::vector<PictureText> Text() const;
    // What the window's title says beside the program's name.
    std::string Title() const;
    const ExplorationState& State() const { return state_; }

  private:
    void DrawStrip();
    void Save() const;
    void WriteParametersBack();
    bool ReadParametersAgain();

    struct Work;
    ExplorationState state_;
    std::unique_ptr<Work> work_;
    std::optional<ParameterFileCopy> file_;
    std::string shownPath_;
};

}  // namespace psk
