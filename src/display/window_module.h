// The window module: the window output, built with SDL2 as a library of its
// own (psk1207m-window.so) that the program loads only when it opens a
// window. A run without a window never loads SDL2 or any library behind it.
//
// The module exports one function, psk_make_window_output, that makes a
// window output; everything else goes through the PictureOutput it returns.
// In turn the module uses a few things of the program, which the program
// exports to it for that: the console (WriteLine, LineWatch::Take)
// and the palette (VgaPalette); window_module.exports lists them.
//
// The program and the module are built together, from one source tree, with
// one compiler; WindowModuleVersion guards against a module left behind by
// another build. Each has its own copy of the C++ runtime: no exception may
// cross between them, and an object is deleted by the side that made it
// (PictureOutput's virtual destructor sees to that).
#pragma once

#include "display/picture_output.h"

namespace psk {

// Changes whenever what the program and the module share changes: the
// PictureOutput interface, the factory, or the list of exported names.
constexpr int WindowModuleVersion = 2;

constexpr const char* WindowModuleFactory = "psk_make_window_output";

}  // namespace psk

// A new window output, owned by the caller, or null when `version` is not
// the module's own WindowModuleVersion or there is no memory for it.
extern "C" __attribute__((visibility("default"))) psk::PictureOutput*
psk_make_window_output(int version) noexcept;
