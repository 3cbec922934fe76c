// Picture outputs: where a finished framebuffer goes.
//
// An output is opened before the picture is drawn, so that a failure is
// reported before any work is shown; it is handed the complete picture
// once, with the text entries that describe it, and closed at the end of
// the run. Two exist: the image file PSK1207m.png (always built) and a
// window (built with SDL2). Outputs only present pixels; they never draw.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "display/surface.h"

namespace psk {

// Results of opening an output. 0 is success; every failure is negative
// and is what the console's "init error" line shows.
constexpr int OutputOpened = 0;
constexpr int OutputNoDisplay = -2;       // a display is announced but cannot be reached
constexpr int OutputFileNotCreated = -3;  // the picture file cannot be created
constexpr int OutputNoWindow = -4;        // the window cannot be created

// One key and text that describes the picture (a PNG tEXt entry): the
// run's parameters, the program.
struct PictureText {
    std::string Key;
    std::string Text;
};

class PictureOutput {
  public:
    // `folder` is where an image file goes ("" = the current directory).
    // Returns OutputOpened or a negative result code.
    virtual int Open(const std::string& folder) = 0;
    // Shows or stores the complete picture, then waits for ENTER. Returns
    // false when the picture could not be shown or stored; the console then
    // carries a line saying why.
    virtual bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) = 0;
    virtual void Close() = 0;
    virtual ~PictureOutput() = default;
};

// The output for this run: the window when it is built in and a display
// is announced (DISPLAY or WAYLAND_DISPLAY set and not empty), else the image.
std::unique_ptr<PictureOutput> ChoosePictureOutput();

// Where the image output keeps the picture until it is complete (see
// image_output.cpp): an unnamed file where the folder's file system allows
// one, else a hidden named file; or always the named one (tests).
enum class PendingFile { UnnamedFirst, Named };
std::unique_ptr<PictureOutput> MakeImageOutput(PendingFile kind = PendingFile::UnnamedFirst);
#ifdef PSK_HAVE_WINDOW
std::unique_ptr<PictureOutput> MakeWindowOutput();
#endif

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayAnnounced();

}  // namespace psk
