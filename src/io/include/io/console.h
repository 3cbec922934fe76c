// Text console: the program's messages and its waits for the user.
//
// Output goes to standard output, input comes from standard input (tests can
// point both elsewhere with ConsoleUseDescriptors). Waits block in poll(),
// so they use no CPU while nothing happens; neither the end of input nor
// input that never ends a line leaves them hanging.
#pragma once

#include <cstddef>
#include <string_view>

#include "io/system_error.h"
#include "model/expected.h"

namespace psk {

// Input without a line end beyond this many bytes counts as the end of the
// input: no one types a line this long, and a flood (standard input from
// /dev/zero, say) must not keep a wait for ENTER busy for ever.
constexpr std::size_t MaxUnendedInput = std::size_t{1} << 20;

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null onto each
// closed one, so that no file or connection opened later takes one of their
// numbers and receives the console's lines or feeds its waits. To be called
// first, before anything is opened. Fails when /dev/null cannot be opened.
Expected<void, SystemError> OpenStandardDescriptors();

// Clears the terminal; writes nothing when the output is not a terminal.
void ClearScreen();

// Writes the text and a line end.
void WriteLine(const char* text);
// Writes the text directly followed by the signed decimal number, then a line end.
void WriteLine(const char* text, long number);

// Writes the text and a line end to standard error: details for the user
// beside the console's own lines.
void WriteErrorLine(const char* text);

// Writes all of `text` to the descriptor `fd` (standard output: a table),
// waiting while a non-blocking one is full. Fails when it was refused.
Expected<void, SystemError> WriteText(int fd, std::string_view text);

// True while a key (a byte of input) is waiting, or the input has ended.
// Takes nothing out of the input queue.
bool KeyPressed();

// Waits until KeyPressed() would be true. On a terminal the wait switches to
// non-canonical, no-echo mode so that one key is enough, and restores the
// terminal afterwards without flushing, so the key stays queued for whatever
// reads next; it also restores it when a signal ends the program during the
// wait, and before a stop (Ctrl-Z), after which it switches again. A handler
// installed before the wait gets each such signal once the terminal is
// restored; when it returns, the wait goes on. Without a terminal any byte
// or the end of input ends the wait.
void WaitForKeyPress();

// Puts the terminal back as the program found it, where a key wait has
// changed it: for an end of the program that no signal brings (_exit).
// Safe in a signal handler and on any thread.
void RestoreTerminal();

// Reads one line and throws it away. The end of input counts as ENTER.
void ReadLine();

enum class LineInput { Nothing, Line, Ended };

// Watches the console input for ENTER while another source of events (a
// window) is waited on. Each Take() takes what the input already holds,
// byte by byte and without ever blocking, and stops right after a line end,
// so that input typed beyond the line stays queued for whatever reads next;
// on a terminal in canonical mode the bytes only become readable once a
// whole line is there. It takes at most WatchChunk bytes per call, so that
// a flood of input leaves the caller time for its other events.
class LineWatch {
  public:
    static constexpr std::size_t WatchChunk = 4096;
    // Line once a line end was taken; Ended at the end of the input, on a
    // read error or after MaxUnendedInput bytes without a line end.
    LineInput Take();

  private:
    std::size_t unended_ = 0;
};

// Points the console at other descriptors (tests). Both stay open.
void ConsoleUseDescriptors(int inputFd, int outputFd);

}  // namespace psk
