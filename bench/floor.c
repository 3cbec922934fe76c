/* The floor of a headless run: the least any program doing psk1207m's job
 * must do. It reads the parameter file PSK1207m.txt (up to 16 kB; the sample
 * has 3.5 kB) and writes a blank 640 x 480 4-bit palette PNG to PSK1207m.png
 * with libpng's default settings, and nothing else: no model, no drawing, no
 * console, no text entries, no temporary file. bench/measure.sh times
 * psk1207m against it.
 *
 * Exit code 0 when the file was read and the picture written, 1 otherwise. */
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

enum { Width = 640, Height = 480, BitsPerPixel = 4, Colours = 16 };

static int ReadParameterFile(void) {
    FILE* in = fopen("PSK1207m.txt", "rb");
    if (in == NULL) return 0;
    char text[16384];
    const size_t length = fread(text, 1, sizeof text, in);
    const int ok = ferror(in) == 0 && length > 0;
    fclose(in);
    return ok;
}

static int WriteBlankPicture(FILE* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (png == NULL) return 0;
    png_infop info = png_create_info_struct(png);
    if (info == NULL || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, Width, Height, BitsPerPixel, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[Colours];
    memset(palette, 0, sizeof palette);
    png_set_PLTE(png, info, palette, Colours);
    png_write_info(png, info);
    png_byte row[Width * BitsPerPixel / 8];
    memset(row, 0, sizeof row);
    for (int y = 0; y < Height; ++y)
        png_write_row(png, row);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int main(void) {
    if (!ReadParameterFile()) return 1;
    FILE* out = fopen("PSK1207m.png", "wb");
    if (out == NULL) return 1;
    const int written = WriteBlankPicture(out);
    return fclose(out) == 0 && written ? 0 : 1;
}
