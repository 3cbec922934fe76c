/*
 * Measures and draws the figures' text with cairo, in one font with hinting switched off.
 * Placement rests on measurement: ShowText shifts text by its TextWidth, and a power of ten is two
 * such texts, base and raised exponent. Font face and options stay on the cairo context, so
 * UseFigureFont must run on it first; each measurement sets the size anew.
 */
#include "figure_text.h"

#include <cmath>
#include <cstdio>

#include <fontconfig/fontconfig.h>

namespace psk::figure {

namespace {

// U+2212 MINUS SIGN: as wide as a digit, unlike the hyphen.
constexpr const char* MinusSign = "\xE2\x88\x92";
constexpr const char* FigureFontFamily = "DejaVu Sans";

std::string ExponentText(int exponent) {
    const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    return exponent < 0 ? MinusSign + digits : digits;
}

}  // namespace

void UseFigureFont(cairo_t* cr) {
    cairo_select_font_face(cr, FigureFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

std::string CheckFigureFont() {
    std::string needed = MinusSign;
    for (char c = ' '; c < 0x7F; ++c)
        needed += c;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    UseFigureFont(cr);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    // A face that fontconfig found is a FreeType one; cairo's own fallback
    // is a user font. A character the face lacks maps to glyph 0.
    bool found = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS &&
                 cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_FT;
    // Given a null array, cairo allocates the glyphs itself, so they are returned through
    // cairo_glyph_free.
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (found &&
        cairo_scaled_font_text_to_glyphs(font, 0, 0, needed.c_str(), static_cast<int>(needed.size()),
                                         &glyphs, &count, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < count; ++i)
            found = found && glyphs[i].index != 0;
        cairo_glyph_free(glyphs);
    } else {
        found = false;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (found) return "";
    return std::string("the figures' font ") + FigureFontFamily +
           " is missing (fontconfig finds no face with its digits, letters and minus sign; "
           "install fonts-dejavu-core)";
}

double TextWidth(cairo_t* cr, const std::string& text, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void ShowText(cairo_t* cr, const std::string& text, double size, double x, double y, double align) {
    // Measuring also sets the font size that cairo_show_text relies on. A text 40 wide with align
    // 0.5 at x = 100 starts at 80.
    const double width = TextWidth(cr, text, size);
    cairo_move_to(cr, x - align * width, y);
    cairo_show_text(cr, text.c_str());
}

void ShowTextUpwards(cairo_t* cr, const std::string& text, double size, double x, double y,
                     double align) {
    // With the origin moved to (x, y) before the turn, the text's own x axis runs up the page, so
    // `align` acts vertically. The restore also undoes the font size set inside.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2);
    ShowText(cr, text, size, 0, 0, align);
    cairo_restore(cr);
}

double PowerOfTenWidth(cairo_t* cr, int exponent, double size) {
    return TextWidth(cr, "10", size) + TextWidth(cr, ExponentText(exponent), size * ExponentScale);
}

void ShowPowerOfTen(cairo_t* cr, int exponent, double size, double x, double y, double align) {
    const double base = TextWidth(cr, "10", size);
    // Aligned as one piece: a base 20 wide and an exponent 8 wide, with align 1 at x = 100, start
    // at 72 and 92.
    const double start = x - align * PowerOfTenWidth(cr, exponent, size);
    ShowText(cr, "10", size, start, y, 0);
    ShowText(cr, ExponentText(exponent), size * ExponentScale, start + base,
             y - ExponentRise * size, 0);
}

void ReleaseFontCaches() {
    // Cairo goes first: its font caches hold fontconfig objects, which must be released before
    // FcFini.
    cairo_debug_reset_static_data();
    FcFini();
}

std::string FormatNumber(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
    // A value that rounds to zero has no sign.
    bool zero = true;
    // Judged on the printed digits: -0.04 with one decimal gives 0.0 and stays unsigned, while
    // -0.06 gives 0.1 and takes the minus sign.
    for (const char* c = text; *c != '\0'; ++c)
        if (*c >= '1' && *c <= '9') zero = false;
    return (value < 0 && !zero ? MinusSign : "") + std::string(text);
}

}  // namespace psk::figure
