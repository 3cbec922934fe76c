// Image output: the finished picture as PSK1207m.png (see png_file.h for
// the format). The file is created when the output opens, so that a folder
// we cannot write to fails the initialise, and it is complete on disk
// before the wait for ENTER begins. Its text entries, given by the caller,
// say how the picture was made.
#include <string>

#include "display/console.h"
#include "display/picture_output.h"
#include "display/png_file.h"

namespace psk {

namespace {

constexpr const char* PictureFileName = "PSK1207m.png";

// The picture goes through a PngFile, so that a failed or killed run never
// leaves a truncated picture and never destroys the previous one.
class ImageFileOutput final : public PictureOutput {
  public:
    int Open(const std::string& folder) override {
        const std::string prefix = folder.empty() ? "" : folder + "/";
        return file_.Open(prefix + PictureFileName) ? OutputOpened : OutputFileNotCreated;
    }

    bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) override {
        if (!file_.Store(picture, text)) {
            WriteLine(("cannot write " + file_.Path()).c_str());
            return false;
        }
        WriteLine(("picture written to " + file_.Path() + ", press ENTER to end").c_str());
        ReadLine();
        return true;
    }

    // A file still open here was never completed: it goes, and so does the
    // empty picture name claimed for it.
    void Close() override { file_.Close(); }

  private:
    PngFile file_;
};

}  // namespace

std::unique_ptr<PictureOutput> MakeImageOutput() {
    return std::make_unique<ImageFileOutput>();
}

}  // namespace psk
