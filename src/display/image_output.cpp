// Image output: the finished picture as PSK1207m.png, a 4-bit palette PNG
// whose 16 entries are the VGA palette with entry 0 in the background colour.
// The file is created when the output opens, so that a folder we cannot
// write to fails the initialise, and it is complete on disk before the wait
// for ENTER begins. It also carries the run's parameters and the program's
// version as tEXt entries, so that a stored picture still says how it was
// made.
#include <csetjmp>
#include <cstdio>
#include <string>

#include <png.h>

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
constexpr int ValueTextSize = 12; // any int, "-2147483648", and its end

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

class ImageFileOutput final : public PictureOutput {
  public:
    int Open(const char* driverDirectory) override {
        Close();
        const std::string directory = driverDirectory != nullptr ? driverDirectory : "";
        Path = directory.empty() ? PictureFileName : directory + "/" + PictureFileName;
        File = std::fopen(Path.c_str(), "wb");
        return File != nullptr ? GraphOk : GraphFileNotCreated;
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

    // A file still open here was never completed; it must not be left
    // behind looking like a picture.
    void Close() override {
        if (File == nullptr) return;
        std::fclose(File);
        File = nullptr;
        std::remove(Path.c_str());
    }

  private:
    // Writes, flushes and closes the file; on any failure removes it.
    bool Store(const Framebuffer& picture) {
        if (File == nullptr) return false;
        bool stored = WritePng(File, picture);
        stored = std::fflush(File) == 0 && std::ferror(File) == 0 && stored;
        stored = std::fclose(File) == 0 && stored;
        File = nullptr;
        if (!stored) std::remove(Path.c_str());
        return stored;
    }

    std::string Path;
    std::FILE* File = nullptr;
};

} // namespace

PictureOutput& ImageOutput() {
    static ImageFileOutput output;
    return output;
}

} // namespace psk
