/* The boundary between the program and its window module,
   psk1207m-window.so: a C interface, so that nothing but plain data crosses.

   The module is built with SDL2 and loaded only when a run opens a window
   (a run without one never loads SDL2 or the libraries behind it). It
   exports one function, psk_window_module_init, that checks the interface version
   and fills a psk_window_module with the window's operations. The program
   hands it a psk_window_host with what the window needs of the program.

   Ownership: each side frees only what it made. The window's own state lives
   in the module from open to close; the contents and title a host function
   returns belong to the program and stay valid until the next host call.
   No exception crosses: every function here returns normally. */
#ifndef PSK_WINDOW_INTERFACE_H
#define PSK_WINDOW_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changes whenever anything in this header changes. */
#define PSK_WINDOW_INTERFACE_VERSION 7

/* Results of open: 0, or the failures that the console's "init error" shows. */
#define PSK_WINDOW_OPENED 0
#define PSK_WINDOW_NO_DISPLAY (-2) /* a display is announced but cannot be reached */
#define PSK_WINDOW_NO_WINDOW (-4)  /* the window cannot be created */

/* How long the display may take to answer a call, in seconds. */
#define PSK_WINDOW_DISPLAY_LIMIT_SECONDS 5

/* What the terminal held when the window looked: nothing new, a line (which
   ends the run), or the end of the input (after which it is not watched). */
#define PSK_TERMINAL_NOTHING 0
#define PSK_TERMINAL_LINE 1
#define PSK_TERMINAL_ENDED 2

/* Keys that explore the run behind the picture. */
enum psk_window_key {
    PSK_KEY_PREVIOUS_FIELD,   /* Up */
    PSK_KEY_NEXT_FIELD,       /* Down */
    PSK_KEY_PREVIOUS_VALUE,   /* Left */
    PSK_KEY_NEXT_VALUE,       /* Right */
    PSK_KEY_TEN_VALUES_BACK,  /* Page Up */
    PSK_KEY_TEN_VALUES_ON,    /* Page Down */
    PSK_KEY_NEW_SEED,         /* Space */
    PSK_KEY_SAVE_PICTURE,     /* S */
    PSK_KEY_WRITE_PARAMETERS, /* W */
    PSK_KEY_READ_PARAMETERS,  /* R */
    PSK_KEY_NEXT_ERROR,       /* E */
    PSK_KEY_NEXT_DECISION,    /* D */
    PSK_KEY_EXPLAIN_ERRORS    /* X */
};

/* What the window shows: width x height pixels, row after row, each
   0xAARRGGBB, and the colour of the margin around them when the window is
   larger than a whole multiple of them. */
struct psk_window_contents {
    const uint32_t* pixels;
    int width;
    int height;
    uint32_t background;
};

/* What the program lends the window, called on the thread that called the
   window's functions, with `context` as given (but display_stalled). */
struct psk_window_host {
    void* context;
    /* The current contents and the window title's text beside the
       program's name. */
    struct psk_window_contents (*contents)(void* context);
    const char* (*title)(void* context);
    /* Acts on a key; nonzero when the contents changed. */
    int (*apply_key)(void* context, enum psk_window_key key);
    /* The mouse rests on pixel (x, y) of the contents, or has left them
       (x = y = -1); nonzero when the contents changed. */
    int (*point)(void* context, int x, int y);
    /* Takes what the terminal holds, without blocking: PSK_TERMINAL_*. */
    int (*watch_terminal)(void* context);
    /* A display call has not returned within the time limit: called on a
       thread of the module's own while the window's thread may be stopped
       anywhere (inside the display library, holding its locks), so it may
       only do what is safe in a signal handler. Ends the process. */
    void (*display_stalled)(void* context);
};

struct psk_window_module {
    /* Opens a hidden window for contents of width x height pixels at the
       largest whole scale that fits the screen: PSK_WINDOW_OPENED, or a
       failure, after which close is still called. Reaching the display is
       bounded in time: one that does not answer counts as unreachable.
       From then on until close has returned, every display call is bounded
       by the same time limit, after which host->display_stalled is called. */
    int (*open)(void* window, int width, int height);
    /* Shows the host's current contents and title in the window: nonzero
       when they are on the screen. */
    int (*show)(void* window);
    /* Until Return or keypad Enter in the window, a line on the terminal,
       or the window being closed: hands every exploring key to the host and
       shows each change in the next frame. */
    void (*explore)(void* window);
    /* Closes the window and frees the module's state. */
    void (*close)(void* window);
    void* window;
};

/* Fills `module` for `host` (which must outlive it) when `version` is the
   module's own PSK_WINDOW_INTERFACE_VERSION and there is memory for the
   window's state. Returns the module's version either way: when it differs
   from `version`, or `module->window` is null, nothing is to be called. */
typedef int (*psk_window_factory)(int version, const struct psk_window_host* host,
                                  struct psk_window_module* module);
#define PSK_WINDOW_FACTORY "psk_window_module_init"

#ifdef __cplusplus
}
#endif

#endif
