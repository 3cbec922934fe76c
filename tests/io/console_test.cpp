#include "io/console.h"
#include "io/console_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "io/atomic_file.h"
#include "io/atomic_file_testing.h"
#include "support/previous_handler.h"

namespace psk::io {
namespace {

std::string ReadAvailable(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    return text;
}

void Put(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// ---------------------------------------------------------------------------
// Console on pipes, as when the program's input and output are redirected.

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(output_), 0);
        ConsoleUseDescriptors(input_[0], output_[1]);
    }

    void TearDown() override {
        ConsoleUseDescriptors(0, 1);
        for (int fd : {input_[0], input_[1], output_[0], output_[1]})
            if (fd >= 0) close(fd);
    }

    void Type(const std::string& text) { Put(input_[1], text); }
    void EndInput() {
        close(input_[1]);
        input_[1] = -1;
    }
    std::string Output() { return ReadAvailable(output_[0]); }
    std::string Unread() { return ReadAvailable(input_[0]); }

    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
};

TEST_F(ConsoleTest, WritesLinesAndNumbersWithoutPadding) {
    ClearScreen();  // not a terminal: no control sequence in redirected output
    WriteLine("  Press any key for exit");
    WriteLine("Error in file PSK1207m.txt line number ", 85);
    WriteLine("init error ", -32768);
    WriteLine("", 0);
    WriteLine("", LONG_MIN);
    EXPECT_EQ(Output(), "  Press any key for exit\n"
                        "Error in file PSK1207m.txt line number 85\n"
                        "init error -32768\n"
                        "0\n" +
                            std::to_string(LONG_MIN) + "\n");
}

// The bidirectional controls, which would make the rest of a message read
// backwards or out of order (a U+202E before "txt.exe" shows "exe.txt"),
// are written as their UTF-8 bytes, escaped.
TEST_F(ConsoleTest, EscapesTheBidirectionalControls) {
    struct Case {
        const char* Given;  // the character's UTF-8 bytes
        const char* Shown;
    };
    const Case cases[] = {
        {"\xE2\x80\xAA", "\\xE2\\x80\\xAA"},  // U+202A left-to-right embedding
        {"\xE2\x80\xAB", "\\xE2\\x80\\xAB"},  // U+202B right-to-left embedding
        {"\xE2\x80\xAC", "\\xE2\\x80\\xAC"},  // U+202C pop directional formatting
        {"\xE2\x80\xAD", "\\xE2\\x80\\xAD"},  // U+202D left-to-right override
        {"\xE2\x80\xAE", "\\xE2\\x80\\xAE"},  // U+202E right-to-left override
        {"\xE2\x81\xA6", "\\xE2\\x81\\xA6"},  // U+2066 left-to-right isolate
        {"\xE2\x81\xA7", "\\xE2\\x81\\xA7"},  // U+2067 right-to-left isolate
        {"\xE2\x81\xA8", "\\xE2\\x81\\xA8"},  // U+2068 first strong isolate
        {"\xE2\x81\xA9", "\\xE2\\x81\\xA9"},  // U+2069 pop directional isolate
        {"\xE2\x80\x8E", "\\xE2\\x80\\x8E"},  // U+200E left-to-right mark
        {"\xE2\x80\x8F", "\\xE2\\x80\\x8F"},  // U+200F right-to-left mark
        {"\xD8\x9C", "\\xD8\\x9C"},           // U+061C Arabic letter mark
    };
    for (const Case& c : cases) {
        WriteLine(("file a" + std::string(c.Given) + "txt.exe not found").c_str());
        EXPECT_EQ(Output(), "file a" + std::string(c.Shown) + "txt.exe not found\n") << c.Shown;
    }
}

// A non-blocking output that takes only part of each write: the line still
// arrives whole and in order.
TEST_F(ConsoleTest, LongLineOnAShortPipeArrivesWhole) {
    fcntl(output_[1], F_SETPIPE_SZ, 4096);
    fcntl(output_[1], F_SETFL, O_NONBLOCK);
    std::string text(100000, 'x');
    for (std::size_t i = 0; i < text.size(); i += 7)
        text[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
        WriteLine(text.c_str(), -12);
        close(output_[1]);  // the end of what the console wrote
    });
    std::string received;
    char buffer[1000];
    for (ssize_t n; (n = read(output_[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    writer.join();
    output_[1] = -1;
    EXPECT_EQ(received, text + "-12\n");
}

TEST_F(ConsoleTest, ReadLineTakesExactlyOneLine) {
    Type("typed before ENTER\nnext line\n");
    ReadLine();
    EXPECT_EQ(Unread(), "next line\n");
}

TEST_F(ConsoleTest, ReadLineEndsAtEndOfInput) {
    Type("no line end");
    EndInput();
    ReadLine();
    ReadLine();  // nothing left at all
    EXPECT_EQ(Unread(), "");
}

// Writes `count` bytes of `byte` from a thread of its own: more than a pipe
// holds.
std::thread Flood(int fd, std::size_t count, char byte) {
    return std::thread([fd, count, byte] {
        const std::string block(4096, byte);
        for (std::size_t left = count; left > 0;) {
            const ssize_t n = write(fd, block.data(), std::min(left, block.size()));
            if (n <= 0) return;
            left -= static_cast<std::size_t>(n);
        }
    });
}

// A flood without a line end counts as the end of input after
// MaxUnendedInput bytes; what follows stays unread.
TEST_F(ConsoleTest, ReadLineStopsAfterTheBoundWithoutLineEnd) {
    std::thread writer = Flood(input_[1], MaxUnendedInput + 10, 'x');
    ReadLine();
    writer.join();
    Type("\nrest");
    EXPECT_EQ(Unread(), std::string(10, 'x') + "\nrest");
}

TEST_F(ConsoleTest, LineWatchTakesOneLineAndLeavesTheRest) {
    LineWatch watch;
    EXPECT_EQ(watch.Take(), LineInput::Nothing);
    Type("typed before ENTER");
    EXPECT_EQ(watch.Take(), LineInput::Nothing);
    Type("\nnext line\n");
    EXPECT_EQ(watch.Take(), LineInput::Line);
    EXPECT_EQ(Unread(), "next line\n");
    EndInput();
    EXPECT_EQ(watch.Take(), LineInput::Ended);
}

// Each look takes a bounded chunk, so that the window's events are handled
// between them however much input waits.
TEST_F(ConsoleTest, LineWatchTakesBoundedChunks) {
    LineWatch watch;
    const std::size_t typed = 3 * LineWatch::WatchChunk;
    Type(std::string(typed, 'x') + "\n");
    int looks = 1;
    for (LineInput input; (input = watch.Take()) != LineInput::Line; ++looks) {
        ASSERT_EQ(input, LineInput::Nothing);
        ASSERT_TRUE(KeyPressed()) << "a look returned with nothing left to take";
        ASSERT_LE(looks, 4);
    }
    EXPECT_EQ(looks, 4);
}

// Input that never ends a line counts as ended after MaxUnendedInput bytes,
// though it goes on.
TEST_F(ConsoleTest, LineWatchCountsAFloodAsTheEnd) {
    std::thread writer = Flood(input_[1], MaxUnendedInput + 10, 'x');
    LineWatch watch;
    LineInput input = LineInput::Nothing;
    for (int looks = 0; input == LineInput::Nothing && looks < 100000; ++looks) {
        input = watch.Take();
        if (input == LineInput::Nothing) usleep(10);
    }
    writer.join();
    EXPECT_EQ(input, LineInput::Ended);
    EXPECT_EQ(Unread(), std::string(10, 'x'));
}

TEST_F(ConsoleTest, KeyPressedLooksWithoutTaking) {
    EXPECT_FALSE(KeyPressed());
    Type("k");
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(Unread(), "k");
    EXPECT_FALSE(KeyPressed());
    EndInput();
    EXPECT_TRUE(KeyPressed());
}

TEST_F(ConsoleTest, WaitForKeyPressLeavesTheKeyQueued) {
    Type("k");
    WaitForKeyPress();
    EXPECT_EQ(Unread(), "k");
}

TEST_F(ConsoleTest, WaitForKeyPressEndsAtEndOfInput) {
    EndInput();
    WaitForKeyPress();
    EXPECT_EQ(Unread(), "");
}

// ---------------------------------------------------------------------------
// Console input on a pseudo-terminal, as when a user sits at the keyboard.

// Signals that end the program by default, and for which the key wait
// puts the terminal back first.
constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// Every signal whose action the key wait changes while it lasts.
constexpr int KeyWaitSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};

void ExpectSameTermios(const termios& expected, int fd) {
    termios now{};
    ASSERT_EQ(tcgetattr(fd, &now), 0);
    EXPECT_EQ(now.c_iflag, expected.c_iflag);
    EXPECT_EQ(now.c_oflag, expected.c_oflag);
    EXPECT_EQ(now.c_cflag, expected.c_cflag);
    EXPECT_EQ(now.c_lflag, expected.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, expected.c_cc, sizeof now.c_cc), 0);
}

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        ASSERT_TRUE(before_.c_lflag & ICANON);
        ASSERT_TRUE(before_.c_lflag & ECHO);
        ASSERT_EQ(pipe(output_), 0);
        ConsoleUseDescriptors(slave_, output_[1]);
    }

    void TearDown() override {
        ConsoleUseDescriptors(0, 1);
        for (int fd : {master_, slave_, output_[0], output_[1]})
            close(fd);
    }

    // Waits until the key wait has switched the terminal, without any
    // claim on how fast: the bound only keeps a broken wait from hanging.
    bool WaitForKeyMode(termios& mode) {
        for (int tries = 0; tries < 20000; ++tries) {
            if (tcgetattr(slave_, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
            usleep(500);
        }
        return false;
    }

    // What the terminal sent back to the keyboard side (echo).
    std::string Echoed() {
        pollfd entry{master_, POLLIN, 0};
        return poll(&entry, 1, 0) > 0 ? ReadAvailable(master_) : "";
    }

    int master_ = -1;
    int slave_ = -1;
    int output_[2] = {-1, -1};
    termios before_{};
};

TEST_F(TerminalTest, OneKeyEndsTheWaitAndStaysQueued) {
    constexpr std::size_t Count = std::size(KeyWaitSignals);
    struct sigaction handlersBefore[Count];
    for (std::size_t i = 0; i < Count; ++i)
        sigaction(KeyWaitSignals[i], nullptr, &handlersBefore[i]);

    std::thread waiter([] { WaitForKeyPress(); });
    termios during{};
    const bool keyMode = WaitForKeyMode(during);
    // A line end as well would end even a wait that never left line mode.
    Put(master_, keyMode ? "k" : "k\n");
    waiter.join();

    ASSERT_TRUE(keyMode);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    EXPECT_EQ(during.c_cc[VTIME], 0);
    ExpectSameTermios(before_, slave_);
    EXPECT_EQ(Echoed(), "");
    EXPECT_EQ(ReadAvailable(slave_), "k");
    for (std::size_t i = 0; i < Count; ++i) {
        struct sigaction now;
        sigaction(KeyWaitSignals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, handlersBefore[i].sa_handler) << KeyWaitSignals[i];
    }
}

TEST_F(TerminalTest, KeyTypedBeforeTheWaitStaysQueued) {
    Put(master_, "k");
    WaitForKeyPress();
    ExpectSameTermios(before_, slave_);
    EXPECT_EQ(ReadAvailable(slave_), "k");
}

TEST_F(TerminalTest, ClearScreenWritesTheClearSequence) {
    ConsoleUseDescriptors(slave_, slave_);
    ClearScreen();
    pollfd entry{master_, POLLIN, 10000};
    ASSERT_GT(poll(&entry, 1, 10000), 0);
    EXPECT_EQ(ReadAvailable(master_), "\x1b[H\x1b[2J");
}

// A signal that ends the program during the wait must not leave the
// terminal without echo; it still ends the program the way it would have.
TEST_F(TerminalTest, SignalDuringTheWaitRestoresTheTerminal) {
    for (int signal : EndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};  // SIGQUIT would dump one
            setrlimit(RLIMIT_CORE, &noCore);
            WaitForKeyPress();
            _exit(0);
        }
        termios during{};
        const bool keyMode = WaitForKeyMode(during);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(keyMode);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        ExpectSameTermios(before_, slave_);
    }
}

// Under nohup SIGHUP is ignored; the wait must not turn it into an end.
TEST_F(TerminalTest, IgnoredSignalStaysIgnored) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        WaitForKeyPress();
        _exit(7);
    }
    termios during{};
    const bool keyMode = WaitForKeyMode(during);
    kill(child, SIGHUP);
    Put(master_, keyMode ? "k" : "k\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(keyMode);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    ExpectSameTermios(before_, slave_);
}

// Stopped during the wait (Ctrl-Z, or SIGSTOP, which cannot be caught), the
// program leaves the terminal as it was while it is stopped, or finds it
// reset by the shell; once continued, one key ends the wait again.
TEST_F(TerminalTest, StopAndContinueDuringTheWait) {
    for (int stop : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(stop));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A group of its own, which is not orphaned: the kernel drops a
            // stop signal sent to an orphaned one.
            setpgid(0, 0);
            WaitForKeyPress();
            _exit(7);
        }
        termios during{};
        ASSERT_TRUE(WaitForKeyMode(during));
        kill(child, stop);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == stop) << status;
        if (stop == SIGTSTP) {
            ExpectSameTermios(before_, slave_);
        } else {
            ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);  // what a shell does
        }
        kill(child, SIGCONT);
        const bool keyModeAgain = WaitForKeyMode(during);
        Put(master_, keyModeAgain ? "k" : "k\n");
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(keyModeAgain);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        ExpectSameTermios(before_, slave_);
        EXPECT_EQ(ReadAvailable(slave_), "k");
    }
}

// ---------------------------------------------------------------------------
// A handler that was there before the key wait (the program's own for a
// file it is writing, or one of whatever hosts the console) gets each
// signal the wait handles, once the terminal is back as it was.

using psk::testing::HandlerExitCode;
using psk::testing::HandlerReport;
using psk::testing::QueuedValue;

// A child that waits for a key on `terminal`, with the test's own handler
// for `signal` installed before. `reports` gets the parent's end of the
// handler's pipe.
pid_t StartWaitAfterHandler(int terminal, int signal, bool withInfo, bool handlerEnds,
                            int& reports) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        psk::testing::ReportFd = ends[1];
        psk::testing::ReportTerminalFd = terminal;
        psk::testing::HandlerEndsChild = handlerEnds ? 1 : 0;
        psk::testing::InstallPreviousHandler(signal, withInfo);
        WaitForKeyPress();
        _exit(7);
    }
    close(ends[1]);
    reports = ends[0];
    return child;
}

// The handler before either ends the program, or returns, and then the
// program goes on, and so does the wait, one key ending it as before. It
// finds the terminal restored (but on a continue, which is not for the
// wait to undo), and with SA_SIGINFO the sender's siginfo.
TEST_F(TerminalTest, TheHandlerBeforeTheWaitGetsTheSignalOnTheRestoredTerminal) {
    struct HandedOn {
        int Signal;
        bool WithInfo;  // the handler before takes a siginfo (SA_SIGINFO)
        bool Ends;      // it ends the program; else it returns
    };
    const HandedOn cases[] = {
        {SIGTERM, false, true}, {SIGINT, true, true},    {SIGQUIT, false, true},
        {SIGTSTP, true, true},  {SIGTERM, false, false}, {SIGTSTP, true, false},
        {SIGCONT, true, false},
    };
    for (const HandedOn& c : cases) {
        SCOPED_TRACE(strsignal(c.Signal) + std::string(c.WithInfo ? ", SA_SIGINFO" : "") +
                     (c.Ends ? ", ends" : ", returns"));
        tcflush(slave_, TCIFLUSH);  // nothing left from a case before
        int reports = -1;
        const pid_t child = StartWaitAfterHandler(slave_, c.Signal, c.WithInfo, c.Ends, reports);
        ASSERT_GT(child, 0);
        termios during{};
        const bool keyMode = WaitForKeyMode(during);
        psk::testing::Queue(child, c.Signal);
        HandlerReport report;
        const bool reported = psk::testing::ReadHandlerReport(reports, report);
        // Reported only once the handler has run, so key mode seen now was
        // entered again after it.
        const bool keyModeAgain = reported && !c.Ends && WaitForKeyMode(during);
        if (!reported) {
            kill(child, SIGKILL);  // the signal may have stopped it
        } else if (!c.Ends) {
            Put(master_, keyModeAgain ? "k" : "k\n");
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(reports);
        EXPECT_TRUE(keyMode);
        EXPECT_TRUE(reported) << "the handler before never ran; status " << status;
        if (!reported) continue;
        EXPECT_EQ(report.Signal, c.Signal);
        if (c.Signal != SIGCONT) {
            EXPECT_EQ(report.LineMode, 1) << "the terminal was still in key mode";
        }
        if (c.WithInfo) {
            EXPECT_EQ(report.Value, QueuedValue);
            EXPECT_EQ(report.Sender, getpid());
        }
        if (c.Ends) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == HandlerExitCode) << status;
        } else {
            EXPECT_TRUE(keyModeAgain);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
            EXPECT_EQ(ReadAvailable(slave_), "k");
        }
        ExpectSameTermios(before_, slave_);
    }
}

// A file being written under a name when a key wait begins: a signal during
// the wait restores the terminal, then the file's own handler removes the
// hidden file, and the signal still ends the program.
TEST_F(TerminalTest, SignalDuringTheWaitAlsoRemovesTheFileBeingWritten) {
    char pattern[] = "/tmp/psk_console_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestedAtomicFile file(PendingKind::Named);
        if (!file.Open(folder + "/PSK1207m.png")) _exit(100);
        WaitForKeyPress();
        _exit(7);
    }
    termios during{};
    const bool keyMode = WaitForKeyMode(during);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(keyMode);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ExpectSameTermios(before_, slave_);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ADD_FAILURE() << "left behind: " << entry.path();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace psk::io