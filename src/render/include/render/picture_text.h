// The text entries that go with a picture wherever it is stored: a key
// and its text each (a PNG tEXt entry), saying which run the picture is of.
#pragma once

#include <string>

namespace psk::render {

// One key and text that describes the picture: the run's parameters, its
// seed, the program.
struct PictureText {
    std::string Key;
    std::string Text;

    friend bool operator==(const PictureText&, const PictureText&) = default;
};

}  // namespace psk::render
