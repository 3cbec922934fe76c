// Running out of memory reported as it is, even where the exception that
// says so cannot be made.
//
// A failed allocation throws std::bad_alloc, and throwing it takes memory
// of its own. The C++ runtime keeps an emergency pool for that, but the
// pool is itself allocated at start-up and is missing when memory was
// short from the beginning; the throw then ends the program through
// std::terminate ("terminate called without an active exception") and
// SIGABRT. Here a small reserve is kept instead: a failed allocation gives
// it back and throws, so that the exception finds memory and the program
// unwinds to whoever catches it. Should an exception still find none (the
// reserve already spent on an earlier failure), the terminate handler
// writes the program's line and ends it with its code.
#pragma once

namespace psk::io {

// Keeps the reserve and installs the handlers, once; a later call only
// changes the line. `line` (without its line end) and `exitCode` are what
// the program ends with when an exception cannot be made after an
// allocation failed; `line` must stay valid for the program's life. False
// when the reserve itself cannot be had: memory is short before anything
// was done.
bool PrepareForOutOfMemory(const char* line, int exitCode);

}  // namespace psk::io
