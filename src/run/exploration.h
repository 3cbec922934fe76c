// The run behind the picture, redone when the user changes a parameter or
// the seed from the window. The first picture is the run's own; every key
// redoes the model with the same seed (so that a new picture differs only
// by the parameter's effect) or with the next seed (Space).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/picture_output.h"
#include "model/parameters.h"
#include "run/parameter_writer.h"

namespace psk {

class Exploration final : public ExplorablePicture {
  public:
    Exploration(const ModelParams& params, std::uint32_t seed);
    ~Exploration();

    // Runs the model and draws the picture (and the strip once exploring).
    void Draw();

    // Before the keys: draws the status strip from now on. W writes the
    // values into this copy's file, shown as `shownPath`; without a copy it
    // says so.
    void StartExploring(std::optional<ParameterFileCopy> file, std::string shownPath);

    const Framebuffer& Picture() const override;
    const Framebuffer& Strip() const override;
    std::vector<PictureText> Text() const override;
    std::string Title() const override;
    bool Apply(Key key) override;

    const ModelParams& Params() const { return params_; }
    std::uint32_t Seed() const { return seed_; }
    int Selected() const { return selected_; }

  private:
    bool ChangeValue(int steps);
    void DrawStrip();
    void Save() const;
    void WriteParametersBack();

    struct Work;
    ModelParams params_;
    std::uint32_t seed_;
    int selected_ = 0;  // index into ParameterFields
    std::unique_ptr<Work> work_;
    std::optional<ParameterFileCopy> file_;
    std::string shownPath_;
};

// The text entries that describe a picture: every parameter under its
// field name, the seed its draws came from, then the program and its version.
std::vector<PictureText> DescribePicture(const ModelParams& params, std::uint32_t seed);

}  // namespace psk
