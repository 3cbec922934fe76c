// Picture outputs: where a finished framebuffer goes.
//
// An output is opened before the picture is drawn, so that a failure is
// reported before any work is shown; it is handed the complete picture
// once, with the text entries that describe it, and closed at the end of
// the run. Two exist: an image file, PSK1207m.png by default (always built),
// and a window (built with SDL2, as a module loaded only when the window
// opens: see window_module.h). Outputs only present pixels; they never draw.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "display/surface.h"

namespace psk {

// Results of opening an output. 0 is success; every failure is negative
// and is what the console's "init error" line shows.
constexpr int OutputOpened = 0;
constexpr int OutputNoDisplay = -2;       // a display is announced but cannot be reached
constexpr int OutputFileNotCreated = -3;  // the picture file cannot be created
constexpr int OutputNoWindow = -4;        // the window cannot be created
constexpr int OutputNoWindowModule = -5;  // the window module or SDL2 cannot be loaded

// The picture file of a run that names none, in the current folder.
constexpr const char* DefaultPictureFile = "PSK1207m.png";

// One key and text that describes the picture (a PNG tEXt entry): the
// run's parameters, its seed, the program.
struct PictureText {
    std::string Key;
    std::string Text;
};

// A picture that the user can change from the window with keys: the run
// behind it is redone with other parameters or another seed.
class ExplorablePicture {
  public:
    enum class Key {
        PreviousField,    // Up
        NextField,        // Down
        PreviousValue,    // Left
        NextValue,        // Right
        TenValuesBack,    // Page Up
        TenValuesOn,      // Page Down
        NewSeed,          // Space
        SavePicture,      // S
        WriteParameters,  // W
    };

    // The current picture, and the status strip (its top StripHeight rows;
    // there while the output explores).
    virtual const Framebuffer& Picture() const = 0;
    virtual const Framebuffer& Strip() const = 0;
    // The text entries that describe the current picture.
    virtual std::vector<PictureText> Text() const = 0;
    // What the window's title says beside the program's name.
    virtual std::string Title() const = 0;
    // Acts on a key; true when the picture or the strip changed.
    virtual bool Apply(Key key) = 0;

  protected:
    ~ExplorablePicture() = default;
};

class PictureOutput {
  public:
    // `picturePath` is the file an image output writes (the window shows
    // the picture instead and takes no file). Returns OutputOpened or a
    // negative result code.
    virtual int Open(const std::string& picturePath) = 0;
    // Shows or stores the complete picture, then waits for ENTER. Returns
    // false when the picture could not be shown or stored; the console then
    // carries a line saying why.
    virtual bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) = 0;
    // Like PresentAndWait for the picture's first state; an output that can
    // take keys (the window) lets the user change it until the run ends.
    // True for an output that takes keys and so can explore (the window).
    virtual bool TakesKeys() const { return false; }
    virtual bool PresentAndExplore(ExplorablePicture& picture) {
        return PresentAndWait(picture.Picture(), picture.Text());
    }
    virtual void Close() = 0;
    virtual ~PictureOutput() = default;
};

// The output for this run: the window when it is built in and a display
// is announced (DISPLAY or WAYLAND_DISPLAY set and not empty), else the image.
std::unique_ptr<PictureOutput> ChoosePictureOutput();

// The picture file, written when the picture is complete; then, with
// `waitForEnter`, the console waits for ENTER. Until it is complete the
// image output keeps the picture in an unnamed file where the folder's file
// system allows one, else in a hidden named file; or always in the named
// one (tests): see image_output.cpp.
enum class PendingFile { UnnamedFirst, Named };
std::unique_ptr<PictureOutput> MakeImageOutput(bool waitForEnter = true,
                                               PendingFile kind = PendingFile::UnnamedFirst);
#ifdef PSK_HAVE_WINDOW
// Loads the window module when it opens (OutputNoWindowModule when it cannot).
std::unique_ptr<PictureOutput> MakeWindowOutput();
#endif

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayAnnounced();

}  // namespace psk
