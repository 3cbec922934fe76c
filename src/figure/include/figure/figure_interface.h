/* The boundary between the program and its figure module,
   psk1207m-figure.so: a C interface, so that nothing but plain data crosses.

   The module draws the sweep's figures with cairo (PNG, SVG, PDF). It is
   loaded only when a figure is asked for, so that no other run loads cairo
   and the libraries behind it. It exports one function, psk_figure_module_init,
   that checks the interface version and returns the drawing function.

   Ownership: the program owns everything it hands over, for the length of
   the call; the module writes the figure's bytes through the callback, in
   order, and owns nothing when the call returns. No exception crosses. */
#ifndef PSK_FIGURE_INTERFACE_H
#define PSK_FIGURE_INTERFACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changes whenever anything in this header changes. */
#define PSK_FIGURE_INTERFACE_VERSION 3

enum psk_figure_format {
    PSK_FIGURE_PNG, /* 1600 x 1200 pixels */
    PSK_FIGURE_SVG, /* vector, glyphs as outlines */
    PSK_FIGURE_PDF  /* vector, fonts embedded */
};

/* One measured point: the value on the horizontal axis and the counts. A
   point with nothing decided is not drawn; one without errors is drawn as a
   downward arrow from its upper bound. rate, low and high are the error
   rate and its 95 % interval (as the table has them). */
struct psk_figure_point {
    double x;
    unsigned long long errors;
    unsigned long long decided;
    double rate;
    double low;
    double high;
};

/* One curve of a panel: its points in the order of x, joined by lines and
   marked, with a legend entry; and the theory at the same x (NAN where it
   has none; theory == NULL: no theory), drawn dashed without markers, in
   the curve's colour (one grey line where every curve of each panel has
   the same theory). The label names the curve in every panel (a grid
   shares one legend); the note is what this panel alone says of it (how
   far it lies from its theory), shown beside the label in a figure of one
   panel and inside the panel in a grid. */
struct psk_figure_curve {
    const char* label; /* legend entry; may be "" for a lone curve */
    const char* note;  /* "" or NULL: none */
    const struct psk_figure_point* points;
    size_t point_count;
    const double* theory; /* point_count values or NULL */
};

/* A heat map instead of curves: rates[iy * x_count + ix] at x[ix], y[iy];
   NAN for a cell without decisions (left blank and named in the legend).
   Rates of 0 (no error) take a colour of their own, outside the colour
   scale, and the colour key names it. */
struct psk_figure_map {
    const double* x;
    size_t x_count;
    const double* y;
    size_t y_count;
    const double* rates;
};

/* The most curves a panel holds: one per colour of the figure's palette. */
#define PSK_FIGURE_MAX_CURVES 8

/* A line of text said of a panel's curves, such as how much worse one
   decision is than another, said of curve `curve`: in the legend of a
   figure of one panel, inside the panel in a grid, in words alone (no line,
   no marker: its words name the curves it compares). */
struct psk_figure_note {
    const char* text;
    size_t curve;
};

/* One panel: curves, or a map (map != NULL). A figure of several panels is
   a grid of small plots sharing their axes; curve_count is at most
   PSK_FIGURE_MAX_CURVES. */
struct psk_figure_panel {
    const char* title; /* "" for a figure of one panel */
    const struct psk_figure_curve* curves;
    size_t curve_count;
    const struct psk_figure_map* map;
    const struct psk_figure_note* notes; /* NULL when note_count is 0 */
    size_t note_count;
};

/* An axis of categories instead of numbers: the values 0 .. count - 1,
   evenly spaced, each labelled with its name (labels == NULL, count 0: a
   numeric axis). */
struct psk_figure_categories {
    const char* const* labels;
    size_t count;
};

struct psk_figure {
    enum psk_figure_format format;
    const char* title;        /* short: the parameters that act and are fixed */
    const char* x_title;      /* with its unit: "Eb/N0 (dB)", "WindowStart (samples)" */
    const char* y_title;      /* "symbol error rate" for curves; the second field for a map */
    const char* colour_title; /* a map's colour bar: "symbol error rate" */
    struct psk_figure_categories x_categories; /* the horizontal axis */
    struct psk_figure_categories y_categories; /* a map's vertical axis */
    const struct psk_figure_panel* panels;
    size_t panel_count;
};

/* Writes `size` bytes of the figure; returns 0 when they are written, and
   anything else to stop the drawing. */
typedef int (*psk_figure_write)(void* context, const unsigned char* bytes, size_t size);

/* Draws the figure through `write`. 0 when it is complete; otherwise
   nonzero with a line of what went wrong in error (error_size bytes, with
   its terminating zero). */
typedef int (*psk_figure_draw_function)(const struct psk_figure* figure, psk_figure_write write,
                                        void* context, char* error, size_t error_size);

/* Exported by the module: the drawing function for a program of interface
   `version`, or NULL when the module is built for another one. */
typedef psk_figure_draw_function (*psk_figure_module_init_function)(int version);
#define PSK_FIGURE_MODULE_INIT "psk_figure_module_init"

#ifdef __cplusplus
}
#endif

#endif
