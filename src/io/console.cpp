// Text console on two file descriptors. See console.h for the contract.
#include "io/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include "io/console_testing.h"
#include "io/signal_actions.h"

namespace psk::io {

namespace {

int InputFd = 0;
int OutputFd = 1;

// The errno of the first of the console's own lines that standard output
// refused (0: none), for CheckStandardOutput at the end of the program.
// Atomic: a line may come from the display's watch thread.
constinit std::atomic<int> LostOutputErrno{0};

void NoteLostOutput() {
    int none = 0;
    LostOutputErrno.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

// What a signal handler needs to put the terminal back while a key wait has
// it in non-canonical mode, and to put the wait's mode back after a stop.
// Plain data, published to the handlers by KeyWaitStage: written only while
// the stage is Idle and no handler reads it any more.
struct KeyWaitTerminal {
    int Fd = -1;
    termios Saved{};
    termios Mode{};
};
KeyWaitTerminal KeyWait;

// Idle: no key wait, and the handlers leave the terminal alone. On: the
// handlers may restore the terminal and enter key mode again. Ending: the
// wait is putting the terminal back; a handler may restore it (a signal on
// another thread may still end the program before the wait is done), but
// must not enter key mode again.
enum : int { KeyWaitIdle, KeyWaitOn, KeyWaitEnding };
constinit std::atomic<int> KeyWaitStage{KeyWaitIdle};
constinit HandlerReaders KeyWaitReaders;
constinit SignalActions KeyWaitActions;

// Every signal the key wait handles: those that would end the program with
// the terminal left in key-wait mode, the stop from the keyboard and the
// continue after it.
constexpr int KeyWaitSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                  SIGXFSZ, SIGXCPU, SIGTSTP, SIGCONT};

// The StatusLine on the terminal, for the handlers that clear it: its
// descriptor (-1: none) and how many characters it shows.
constinit std::atomic<int> StatusFd{-1};
constinit std::atomic<std::size_t> StatusShown{0};
constinit SignalActions StatusActions;

// Blocks in poll() until the descriptor is ready for `events`, has hung up
// or failed; `timeoutMs` as for poll(). True when anything but a timeout
// ended the wait.
bool WaitReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int n = poll(&entry, 1, timeoutMs);
        if (n > 0) return true;
        if (n == 0) return false;
        // Only a signal is worth another try; any other failure must not
        // turn into an endless wait.
        if (errno != EINTR) return true;
    }
}

// Drops the first `written` bytes from the parts.
void SkipWritten(iovec*& parts, int& count, std::size_t written) {
    while (count > 0 && written >= parts->iov_len) {
        written -= parts->iov_len;
        ++parts;
        --count;
    }
    if (count > 0) {
        parts->iov_base = static_cast<char*>(parts->iov_base) + written;
        parts->iov_len -= written;
    }
}

// Writes the parts in full, as one write where the descriptor allows, so
// that a reader sees a line at once and not its text without its end.
// False when the descriptor refused them.
bool WriteAll(int fd, iovec* parts, int count) {
    for (;;) {
        SkipWritten(parts, count, 0);  // empty parts would make writev return 0
        if (count == 0) return true;
        const ssize_t n = writev(fd, parts, count);
        if (n > 0) {
            SkipWritten(parts, count, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitReady(fd, POLLOUT, -1);
        } else {
            return false;
        }
    }
}

iovec Part(const char* text, std::size_t length) {
    return {const_cast<char*>(text), length};
}

iovec Part(const char* text) {
    return Part(text, std::strlen(text));
}

// Bytes that must not reach a terminal as they are: a control character
// (ESC starts a sequence that may retitle the window, move the cursor or
// worse, BEL rings, a line end would make a line of its own), DEL, and
// every byte beyond ASCII (an 8-bit terminal takes 0x9B as the start of a
// control sequence too). The bidirectional controls (U+202A..U+202E,
// U+2066..U+2069, the marks U+200E, U+200F and U+061C), which would make a
// message read backwards or out of order, are bytes beyond ASCII in UTF-8,
// so they are escaped with the rest.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c >= 0x7F;
}

// A message line: the text, with every byte NeedsEscape finds written as
// \xNN, then `end` as it is. Every message passes through here, and many
// repeat what the user or a file gave them (a path, an argument, a line of
// a parameter file): escaping here leaves no message to forget. Text with
// nothing to escape, every message of a usual run, is written as it is,
// without a copy.
void WriteMessage(int fd, std::string_view text, std::string_view end) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto escaped = std::find_if(text.begin(), text.end(), [](char c) {
        return NeedsEscape(static_cast<unsigned char>(c));
    });
    std::string shown;
    if (escaped != text.end()) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (!NeedsEscape(byte)) {
                shown += c;
                continue;
            }
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 15];
        }
        text = shown;
    }
    iovec parts[] = {Part(text.data(), text.size()), Part(end.data(), end.size())};
    errno = 0;
    if (!WriteAll(fd, parts, 2) && fd == OutputFd) NoteLostOutput();
}

constexpr int EndOfInput = -1;
constexpr int NoByteYet = -2;

// One byte of input: 0..255, or EndOfInput at the end of input or on a read
// error. With `block` false it never waits and gives NoByteYet when no byte
// is waiting.
int ReadByte(bool block) {
    if (!block && !WaitReady(InputFd, POLLIN, 0)) return NoByteYet;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(InputFd, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) return EndOfInput;
        if (errno == EINTR) continue;
        // An inherited non-blocking descriptor: wait for the byte instead of
        // taking "nothing yet" for the end of input.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!block) return NoByteYet;
            WaitReady(InputFd, POLLIN, -1);
            continue;
        }
        return EndOfInput;
    }
}

// The handlers below run while a key wait has the terminal in key-wait
// mode; atomics, tcsetattr and what PassOn does are async-signal-safe. They
// keep errno as they found it, since the program may go on after them.

// The terminal as it was before the wait, or in key mode, where the stage
// allows it.
void SetKeyWaitTerminal(bool keyMode) {
    const HandlerReaders::Reading reading(KeyWaitReaders);
    const int stage = KeyWaitStage.load();
    if (stage == KeyWaitOn || (stage == KeyWaitEnding && !keyMode))
        tcsetattr(KeyWait.Fd, TCSANOW, keyMode ? &KeyWait.Mode : &KeyWait.Saved);
}

// A signal that ends the program or a stop from the keyboard (Ctrl-Z): the
// terminal goes back as it was, then the signal goes where it would have
// gone without the wait: to the handler before, or to its default action,
// which ends or stops the program here. When the program goes on (a
// handler before returned, the program was continued after the stop, or
// the stop was dropped, as it is for an orphaned process group), so does
// the wait: one key ends it again.
void RestoreTerminalAndPassOn(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    SetKeyWaitTerminal(false);
    KeyWaitActions.PassOn(signal, info, context);
    SetKeyWaitTerminal(true);
    errno = savedErrno;
}

// Continued after any stop (the shell may have reset the terminal on the
// way): one key ends the wait again, as before the stop; key mode goes in
// last, after whatever the handler before does on a continue.
void PassOnAndReenterKeyMode(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    KeyWaitActions.PassOn(signal, info, context);
    SetKeyWaitTerminal(true);
    errno = savedErrno;
}

// The key that ended a wait stays queued for whatever reads next, but not
// the terminal's end-of-file character (normally Ctrl-D): a shell would
// take it for the end of its input and exit, closing the user's terminal.
// A terminal input queue cannot be looked into without reading it, so the
// queued bytes are read, and all but a leading end-of-file character are
// put back in order (TIOCSTI). Runs in key mode, so that the bytes put
// back are neither echoed nor taken as line editing. A Ctrl-D typed a
// moment before key mode began was taken in line mode, where the line
// discipline queues it as a NUL byte that marks an end of file; that byte
// is dropped too (a NUL key, Ctrl-@, is so rare that losing one is no
// harm). Where the system refuses TIOCSTI the bytes read are lost: a lost
// key is harmless, a closed shell is not.
void DropQueuedEndOfFile(const termios& saved) {
    const cc_t endOfFile = saved.c_cc[VEOF];
    if (endOfFile == _POSIX_VDISABLE) return;
    int pending = 0;
    if (ioctl(InputFd, FIONREAD, &pending) != 0 || pending <= 0) return;
    unsigned char queued[4096];
    const ssize_t n =
        read(InputFd, queued, std::min(static_cast<std::size_t>(pending), sizeof queued));
    if (n <= 0) return;
    const bool endOfFileFirst = queued[0] == endOfFile || queued[0] == 0;
    for (ssize_t i = endOfFileFirst ? 1 : 0; i < n; ++i)
        if (ioctl(InputFd, TIOCSTI, &queued[i]) != 0) return;
}

// The key wait on a terminal: one key, not one line, ends it, and the key
// is not echoed. The handlers go in before the mode changes; the mode is
// undone and the handlers come out while the signals are held back on this
// thread, and once no handler on another thread may put the key mode back,
// so no signal can find the terminal modified and unguarded, nor put the
// key mode back on a restored terminal. A signal held back meanwhile takes
// its usual course afterwards.
void WaitForKeyOnTerminal(const termios& saved) {
    KeyWait.Fd = InputFd;
    KeyWait.Saved = saved;
    KeyWait.Mode = saved;
    KeyWait.Mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    KeyWait.Mode.c_cc[VMIN] = 1;
    KeyWait.Mode.c_cc[VTIME] = 0;
    KeyWaitStage.store(KeyWaitOn);

    for (int signal : EndingSignals)
        KeyWaitActions.Install(signal, RestoreTerminalAndPassOn);
    KeyWaitActions.Install(SIGTSTP, RestoreTerminalAndPassOn);
    KeyWaitActions.Install(SIGCONT, PassOnAndReenterKeyMode);
    tcsetattr(InputFd, TCSANOW, &KeyWait.Mode);

    WaitReady(InputFd, POLLIN, -1);
    DropQueuedEndOfFile(saved);

    const SignalsHeld held(KeyWaitSignals);
    KeyWaitStage.store(KeyWaitEnding);
    KeyWaitReaders.AwaitReaders();
    // TCSANOW, not TCSAFLUSH: the key must stay queued.
    tcsetattr(InputFd, TCSANOW, &saved);
    KeyWaitActions.RestoreAll();
    KeyWaitStage.store(KeyWaitIdle);
    KeyWaitReaders.AwaitReaders();
}

// Blanks what the status line shows and puts the cursor at its start.
// Async-signal-safe (atomics and write), for the handlers too.
void BlankStatusLine() {
    static constexpr char Blanks[] =
        "                                                                ";
    const int fd = StatusFd.load();
    std::size_t left = StatusShown.exchange(0);
    if (fd < 0 || left == 0) return;
    const auto put = [fd](const char* text, std::size_t length) {
        while (length > 0) {
            const ssize_t n = write(fd, text, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    };
    if (!put("\r", 1)) return;
    while (left > 0) {
        const std::size_t part = std::min(left, sizeof Blanks - 1);
        if (!put(Blanks, part)) return;
        left -= part;
    }
    put("\r", 1);
}

void ClearStatusLineAndPassOn(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    BlankStatusLine();
    StatusActions.PassOn(signal, info, context);
    errno = savedErrno;
}

}  // namespace

StatusLine::StatusLine(int fd) : fd_(fd) {
    StatusShown.store(0);
    StatusFd.store(fd);
    for (int signal : EndingSignals)
        StatusActions.Install(signal, ClearStatusLineAndPassOn);
}

StatusLine::~StatusLine() {
    Clear();
    StatusActions.RestoreAll();
    StatusFd.store(-1);
}

std::size_t StatusLine::Width() const {
    constexpr std::size_t UsualColumns = 80;
    winsize size{};
    const std::size_t columns =
        ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : UsualColumns;
    return columns - 1;
}

// The count goes up before the write and down after it, so that a handler
// clears at least what may be on the terminal.
void StatusLine::Show(std::string_view text) {
    text = text.substr(0, std::min(text.size(), Width()));
    const std::size_t before = StatusShown.load();
    StatusShown.store(std::max(before, text.size()));
    std::string line(1, '\r');
    line.append(text);
    // A shorter line must cover what is left of the longer one before it.
    if (before > text.size()) line.append(before - text.size(), ' ');
    iovec parts[] = {Part(line.data(), line.size())};
    // A line that cannot be drawn is no reason to stop what it shows.
    WriteAll(fd_, parts, 1);
    StatusShown.store(text.size());
}

void StatusLine::Clear() {
    BlankStatusLine();
}

void ClearScreen() {
    if (!isatty(OutputFd)) return;
    iovec parts[] = {Part("\x1b[H\x1b[2J")};
    errno = 0;
    if (!WriteAll(OutputFd, parts, 1)) NoteLostOutput();
}

void WriteLine(const char* text) {
    WriteMessage(OutputFd, text, "\n");
}

void WriteLine(const char* text, long number) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits - 1, number).ptr;
    *end++ = '\n';
    WriteMessage(OutputFd, text, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void WriteErrorLine(const char* text) {
    WriteMessage(STDERR_FILENO, text, "\n");
}

model::Expected<void, model::Problem> WriteText(int fd, std::string_view text) {
    iovec parts[] = {Part(text.data(), text.size())};
    errno = 0;
    if (!WriteAll(fd, parts, 1)) return SystemFailure(errno != 0 ? errno : EIO);
    return {};
}

void WaitForKeyPress() {
    termios saved{};
    if (isatty(InputFd) && tcgetattr(InputFd, &saved) == 0) {
        WaitForKeyOnTerminal(saved);
    } else {
        WaitReady(InputFd, POLLIN, -1);
    }
}

void RestoreTerminal() {
    SetKeyWaitTerminal(false);
}

void ReadLine() {
    for (std::size_t taken = 0; taken < MaxUnendedInput; ++taken) {
        const int byte = ReadByte(true);
        if (byte == EndOfInput || byte == '\n') return;
    }
}

LineInput LineWatch::Take() {
    for (std::size_t taken = 0; taken < WatchChunk; ++taken) {
        if (unended_ == MaxUnendedInput) return LineInput::Ended;
        const int byte = ReadByte(false);
        if (byte == NoByteYet) return LineInput::Nothing;
        if (byte == EndOfInput) return LineInput::Ended;
        if (byte == '\n') return LineInput::Line;
        ++unended_;
    }
    return LineInput::Nothing;
}

model::Expected<ClosedAtStart, model::Problem> OpenStandardDescriptors() {
    ClosedAtStart closed;
    bool* const flags[] = {&closed.Input, &closed.Output, &closed.Error};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so the lowest free descriptor,
        // the one open() gives, is this one.
        if (open("/dev/null", O_RDWR) != fd) return SystemFailure(errno);
        *flags[fd] = true;
    }
    return closed;
}

model::Expected<void, model::Problem> CheckStandardOutput() {
    if (const int lost = LostOutputErrno.load(); lost != 0) return SystemFailure(lost);
    // Some file systems report a failed write only when the file is
    // closed. Nothing writes to standard output after this.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) return SystemFailure(errno);
    return {};
}

// The testing seam (io/console_testing.h).

void ConsoleUseDescriptors(int inputFd, int outputFd) {
    InputFd = inputFd;
    OutputFd = outputFd;
}

bool KeyPressed() {
    return WaitReady(InputFd, POLLIN, 0);
}

}  // namespace psk::io
