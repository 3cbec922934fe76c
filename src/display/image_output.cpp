// Image output: the finished picture as a PNG file, PSK1207m.png unless the
// run names another (see png_file.h for the format, picture_file.h for how
// it is written). Its text entries, given by the caller, say how the
// picture was made.
#include <memory>
#include <string>

#include "display/console.h"
#include "display/picture_file.h"
#include "display/picture_output.h"

namespace psk {

namespace {

class ImageFileOutput final : public PictureOutput {
  public:
    ImageFileOutput(bool waitForEnter, PendingFile kind) : WaitForEnter(waitForEnter), File(kind) {}

    int Open(const std::string& picturePath) override {
        return File.Open(picturePath) ? OutputOpened : OutputFileNotCreated;
    }

    bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) override {
        if (!File.Store(picture, text)) {
            WriteLine(("cannot write " + File.Path()).c_str());
            return false;
        }
        if (!WaitForEnter) {
            WriteLine(("picture written to " + File.Path()).c_str());
            return true;
        }
        WriteLine(("picture written to " + File.Path() + ", press ENTER to end").c_str());
        ReadLine();
        return true;
    }

    void Close() override { File.Close(); }

  private:
    bool WaitForEnter;
    PictureFile File;
};

}  // namespace

std::unique_ptr<PictureOutput> MakeImageOutput(bool waitForEnter, PendingFile kind) {
    return std::make_unique<ImageFileOutput>(waitForEnter, kind);
}

}  // namespace psk
