// Image output: the finished picture as a PNG file, PSK1207m.png unless the
// run names another (see png_file.h for the format). The file is created when the output opens, so
// that a folder we cannot write to fails the initialise, and it is complete on disk before the wait
// for ENTER begins. Its text entries, given by the caller, say how the picture was made.
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/console.h"
#include "display/picture_output.h"
#include "display/png_file.h"

namespace psk {

namespace {

// The picture is written under a temporary name beside the picture and
// renamed onto it only once it is complete, so that a failed or killed run
// never leaves a truncated picture and never destroys the previous one.
class ImageFileOutput final : public PictureOutput {
  public:
    explicit ImageFileOutput(bool waitForEnter) : WaitForEnter(waitForEnter) {}
    ~ImageFileOutput() override { Close(); }

    int Open(const std::string& picturePath) override {
        Close();
        Path = picturePath;
        if (!ClaimPictureName()) return OutputFileNotCreated;
        // The temporary file lies in the picture's folder, so that the
        // rename stays within one file system.
        const std::size_t slash = Path.rfind('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        TempPath = Path.substr(0, nameStart) + "." + Path.substr(nameStart) + ".XXXXXX";
        const int fd = mkstemp(TempPath.data());
        if (fd >= 0) {
            // mkstemp makes the file private; the picture gets the usual mode.
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
            File = fdopen(fd, "wb");
            if (File == nullptr) {
                close(fd);
                std::remove(TempPath.c_str());
            }
        }
        if (File == nullptr) {
            ReleasePictureName();
            return OutputFileNotCreated;
        }
        return OutputOpened;
    }

    bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) override {
        if (!Store(picture, text)) {
            WriteLine(("cannot write " + Path).c_str());
            return false;
        }
        if (!WaitForEnter) {
            WriteLine(("picture written to " + Path).c_str());
            return true;
        }
        WriteLine(("picture written to " + Path + ", press ENTER to end").c_str());
        ReadLine();
        return true;
    }

    // A file still open here was never completed: it goes, and so does the
    // empty picture name claimed for it.
    void Close() override {
        if (File == nullptr) return;
        std::fclose(File);
        File = nullptr;
        std::remove(TempPath.c_str());
        ReleasePictureName();
    }

  private:
    // The picture's own name must be writable now, so that a folder or a
    // name we cannot write fails the initialise. An existing file is left
    // as it is until the new picture replaces it.
    bool ClaimPictureName() {
        CreatedName = false;
        int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            CreatedName = true;
        } else if (errno == EEXIST) {
            fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    void ReleasePictureName() {
        if (CreatedName) std::remove(Path.c_str());
        CreatedName = false;
    }

    // Writes, flushes and closes the temporary file, then puts it in place;
    // on any failure removes it.
    //
    // No fsync before the rename. The rename already keeps the previous
    // picture until the new one is complete, whatever happens to the
    // program; fsync only adds that the new picture survives a crash of the
    // whole system or a power cut right after the run. The picture is
    // rewritten by every run and redrawn in milliseconds, so that case costs
    // one more run, while fsync cost every run 0.6 ms (median of 30 runs,
    // 0.46 to 0.75 ms, ext4 on a virtual disk): a fifth of a whole headless
    // run of about 3 ms (bench/measure.sh).
    bool Store(const Framebuffer& picture, std::span<const PictureText> text) {
        if (File == nullptr) return false;
        bool stored = WritePng(File, picture, text);
        stored = std::fflush(File) == 0 && std::ferror(File) == 0 && stored;
        stored = std::fclose(File) == 0 && stored;
        File = nullptr;
        stored = stored && std::rename(TempPath.c_str(), Path.c_str()) == 0;
        if (!stored) {
            std::remove(TempPath.c_str());
            ReleasePictureName();
        }
        CreatedName = false;
        return stored;
    }

    bool WaitForEnter;
    std::string Path;
    std::string TempPath;
    std::FILE* File = nullptr;
    bool CreatedName = false;  // the picture's name was made empty by Open
};

}  // namespace

std::unique_ptr<PictureOutput> MakeImageOutput(bool waitForEnter) {
    return std::make_unique<ImageFileOutput>(waitForEnter);
}

}  // namespace psk
