// Text console: the program's messages and its waits for the user.
//
// Output goes to standard output, input comes from standard input (tests
// point both elsewhere, io/console_testing.h). Waits block in poll(),
// so they use no CPU while nothing happens; neither the end of input nor
// input that never ends a line leaves them hanging.
#pragma once

#include <cstddef>
#include <string_view>

#include "io/system_error.h"
#include "model/expected.h"
#include "model/problem.h"

namespace psk::io {

// Input without a line end beyond this many bytes counts as the end of the
// input: no one types a line this long, and a flood (standard input from
// /dev/zero, say) must not keep a wait for ENTER busy for ever.
constexpr std::size_t MaxUnendedInput = std::size_t{1} << 20;

// Which standard descriptors were closed when the program started.
struct ClosedAtStart {
    bool Input = false;
    bool Output = false;
    bool Error = false;
};

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null onto each
// closed one, so that no file or connection opened later takes one of their
// numbers and receives the console's lines or feeds its waits. To be called
// first, before anything is opened. Says which were closed (and are
// /dev/null now): output meant for one of them goes nowhere. Fails when
// /dev/null cannot be opened.
model::Expected<ClosedAtStart, model::Problem> OpenStandardDescriptors();

// Clears the terminal; writes nothing when the output is not a terminal.
void ClearScreen();

// The lines below are messages for a terminal: every control character,
// DEL and byte beyond ASCII in their text is written as \xNN (ESC as
// \x1B), so that a path, an argument or a file's text repeated in a message
// cannot send the terminal a control sequence.

// Writes the text and a line end.
void WriteLine(const char* text);
// Writes the text directly followed by the signed decimal number, then a line end.
void WriteLine(const char* text, long number);

// Writes the text and a line end to standard error: details for the user
// beside the console's own lines.
void WriteErrorLine(const char* text);

// Writes all of `text` to the descriptor `fd` (standard output: a table),
// waiting while a non-blocking one is full. Fails when it was refused.
model::Expected<void, model::Problem> WriteText(int fd, std::string_view text);

// At the end of the program: whether everything meant for standard output
// got there. Fails with the reason when one of the console's lines
// (WriteLine, ClearScreen) was refused, which nothing reported then, or
// when closing standard output reports a failed write. A failed WriteText
// is its caller's to report and does not count here. Closes standard
// output.
model::Expected<void, model::Problem> CheckStandardOutput();

// Waits until a key (a byte of input) is waiting, or the input has ended. On a terminal the wait switches to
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

// A line that a terminal shows in place (a progress bar): each Show draws
// its text over the one before. Clear blanks it and leaves the cursor at
// its start, and so does the end of the line's life, and a signal that ends
// the program meanwhile (Ctrl-C, kill, a hang-up, a limit: the handler then
// passes the signal on, as the key wait's do), so that no way out leaves a
// half line on the terminal. One at a time.
class StatusLine {
  public:
    // `fd` is the terminal.
    explicit StatusLine(int fd);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // How many characters fit on the terminal's line as it is now wide:
    // one fewer than its columns, since a character in the last column
    // makes some terminals wrap; 79 where the width is unknown.
    std::size_t Width() const;
    // Shows `text` over what is shown, cut to Width().
    void Show(std::string_view text);
    void Clear();

  private:
    int fd_;
};

}  // namespace psk::io
