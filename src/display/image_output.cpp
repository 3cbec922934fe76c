// Image output: the finished picture as PSK1207m.png, a 4-bit palette PNG
// whose 16 entries are the VGA palette with entry 0 in the background colour.
// The file is created when the output opens, so that a folder we cannot
// write to fails the initialise, and it is complete on disk before the wait
// for ENTER begins. It also carries the run's parameters and the program's
// version as tEXt entries, so that a stored picture still says how it was
// made.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/console.h"
#include "display/picture_output.h"
#include "run/parameter_file.h"

namespace psk {

namespace {

constexpr const char* PictureFileName = "PSK1207m.png";
constexpr int BitsPerPixel = 4;
constexpr int PixelsPerByte = 8 / BitsPerPixel;
constexpr int RowBytes = ScreenWidth / PixelsPerByte;

// libpng must not return from its error handler; jump back to WritePng.
// Its own messages stay off the console, which gets one line of ours.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void FillPalette(const Framebuffer& picture, png_color (&palette)[ColourCount]) {
    for (int i = 0; i < ColourCount; ++i) {
        const Rgb& shown = PaletteColour(picture, i);
        palette[i] = {shown.r, shown.g, shown.b};
    }
}

constexpr const char* SoftwareKey = "Software";
constexpr const char* SoftwareName = "psk1207m " PSK_VERSION;
constexpr int TextEntryCount = ParameterCount + 1;
constexpr int ValueTextSize = 12;  // any int, "-2147483648", and its end

// One entry per parameter under its field name, then the program. libpng
// copies keys and texts, so they need to live only for this call; its
// structure wants them writable, though it never writes them.
void SetTextEntries(png_structp png, png_infop info) {
    const auto parameters = ListParameters(Params);
    char values[ParameterCount][ValueTextSize];
    png_text entries[TextEntryCount] = {};
    for (int i = 0; i < ParameterCount; ++i) {
        std::snprintf(values[i], sizeof values[i], "%d", parameters[i].Value);
        entries[i].key = const_cast<png_charp>(parameters[i].Name);
        entries[i].text = values[i];
    }
    entries[ParameterCount].key = const_cast<png_charp>(SoftwareKey);
    entries[ParameterCount].text = const_cast<png_charp>(SoftwareName);
    for (png_text& entry : entries)
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
    png_set_text(png, info, entries, TextEntryCount);
}

// Two pixels to a byte, the left one in the high nibble.
void PackRow(const std::uint8_t (&pixels)[ScreenWidth], png_byte (&row)[RowBytes]) {
    for (int i = 0; i < RowBytes; ++i) {
        row[i] = static_cast<png_byte>(pixels[2 * i] << BitsPerPixel | pixels[2 * i + 1]);
    }
}

// Writes the whole picture to `file`. libpng reports errors by longjmp back
// into this function, so nothing here may own a destructor, and nothing
// changed after setjmp is read after the jump.
bool WritePng(std::FILE* file, const Framebuffer& picture) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, BitsPerPixel, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[ColourCount];
    FillPalette(picture, palette);
    png_set_PLTE(png, info, palette, ColourCount);
    SetTextEntries(png, info);
    png_write_info(png, info);
    png_byte row[RowBytes];
    for (int y = 0; y < ScreenHeight; ++y) {
        PackRow(picture.Pixels[y], row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture is written under a temporary name beside PSK1207m.png and
// renamed onto it only once it is complete, so that a failed or killed run
// never leaves a truncated picture and never destroys the previous one.
class ImageFileOutput final : public PictureOutput {
  public:
    int Open(const char* driverDirectory) override {
        Close();
        const std::string directory = driverDirectory != nullptr ? driverDirectory : "";
        const std::string prefix = directory.empty() ? "" : directory + "/";
        Path = prefix + PictureFileName;
        if (!ClaimPictureName()) return GraphFileNotCreated;
        TempPath = prefix + "." + PictureFileName + ".XXXXXX";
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
            return GraphFileNotCreated;
        }
        return GraphOk;
    }

    bool PresentAndWait(const Framebuffer& picture) override {
        if (!Store(picture)) {
            WriteLine(("cannot write " + Path).c_str());
            return false;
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

    // Writes, flushes, syncs and closes the temporary file, then puts it in
    // place; on any failure removes it.
    bool Store(const Framebuffer& picture) {
        if (File == nullptr) return false;
        bool stored = WritePng(File, picture);
        stored = std::fflush(File) == 0 && std::ferror(File) == 0 && stored;
        stored = fsync(fileno(File)) == 0 && stored;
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

    std::string Path;
    std::string TempPath;
    std::FILE* File = nullptr;
    bool CreatedName = false;  // PSK1207m.png was made empty by Open
};

}  // namespace

PictureOutput& ImageOutput() {
    static ImageFileOutput output;
    return output;
}

}  // namespace psk
