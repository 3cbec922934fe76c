// The built program on a pseudo-terminal, as a user meets it: messages,
// key waits, the picture file and the exit codes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include "sample_file.h"

namespace {

namespace fs = std::filesystem;
using psk::testing::ReadFile;
using psk::testing::SampleWith;

// Runs the built program on a pseudo-terminal of its own and checks what the user sees and what
// the run leaves behind. A test puts the files it needs into dir_, constructs a Program there,
// usually waits for a message, types keys and then asks for the exit code. Whatever the program
// prints passes through ReadSome into output_, which WaitFor searches and the tests compare. The
// test process keeps both ends of the terminal open, so unread keys and the settings can still be
// examined after the program has ended.
constexpr int StepTimeoutMs = 10000;

// The program running on its own pseudo-terminal in a scratch directory.
class Program {
  public:
    explicit Program(const fs::path& dir) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        // Saved before the fork, so the program cannot have touched these settings yet;
        // QueuedInput and TerminalAsBefore rely on them later.
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            // The order matters: only a session leader without a controlling terminal can acquire
            // one through TIOCSCTTY.
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            close(master_);
            if (chdir(dir.c_str()) != 0) _exit(127);
            // With neither variable set, a desktop session in which the tests run offers the child
            // no display through its environment.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(PSK_PROGRAM_PATH, "psk1207m", static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
            // from the test process, and 127 differs from the 0 and 1 that the tests expect.
            _exit(127);
        }
    }
    ~Program() {
        // pid_ stays -1 when openpty or fork fails, and kill(-1, ...) would signal every process
        // this user may signal. Once ExitCode has reaped the child, its number may belong to
        // another process.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads the terminal until `text` has appeared; false on timeout or exit.
    bool WaitFor(const std::string& text) {
        // The whole output is searched after each read, so a text split between two reads is still
        // found, and one that has already arrived needs no read at all. The timeout applies to
        // each read, not to the whole wait.
        while (output_.find(text) == std::string::npos)
            if (!ReadSome(StepTimeoutMs)) return false;
        return true;
    }

    // True while the program is still running after `ms` of quiet.
    bool StillWaiting(int ms) {
        ReadSome(ms);
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended.
        return waitpid(pid_, &status_, WNOHANG) == 0;
    }

    void Type(const char* keys) { ASSERT_GT(write(master_, keys, std::strlen(keys)), 0); }

    // Exit code, or -1 when it did not end in time.
    int ExitCode() {
        // Output is read between the checks because a program blocked on a full terminal buffer
        // could not end. Death by a signal gives -1 too.
        for (int waited = 0; waited < StepTimeoutMs; waited += 10) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                // The last output may still be in the terminal after the process is gone, so
                // reading goes on until 50 ms pass without any.
                while (ReadSome(50)) {
                }
                return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
            }
            ReadSome(10);
        }
        return -1;
    }

    // What the program left in the terminal's input queue.
    std::string QueuedInput() {
        termios raw = before_;
        // In line mode a lone "q" without a newline would not be handed out and the read would
        // block. Without it, and with VMIN and VTIME at 0, read returns at once with whatever is
        // queued, possibly nothing.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(slave_, TCSANOW, &raw);
        char buffer[64];
        const ssize_t n = read(slave_, buffer, sizeof buffer);
        tcsetattr(slave_, TCSANOW, &before_);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    bool TerminalAsBefore() {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
               now.c_cc[VMIN] == before_.c_cc[VMIN];
    }

    const std::string& Output() const { return output_; }

  private:
    bool ReadSome(int timeoutMs) {
        pollfd entry{master_, POLLIN, 0};
        // Timeout, poll error and end of the terminal all come back as false; callers cannot tell
        // them apart.
        if (poll(&entry, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
    termios before_{};
    std::string output_;
};

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/psk1207m-e2e-XXXXXX";
        // mkdtemp writes the final name over the X characters, so pattern has to be a writable
        // array and is copied only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void WriteParameters(const std::string& contents) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a Program starts.
        std::ofstream(dir_ / "PSK1207m.txt", std::ios::binary) << contents;
    }

    fs::path dir_;
};

// Width and height of a readable PNG file, or 0 x 0.
std::pair<png_uint_32, png_uint_32> PngSize(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read here, which is enough for the size; png_image_free then releases the
    // read state, since no finishing read follows.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {0, 0};
    std::pair<png_uint_32, png_uint_32> size{image.width, image.height};
    png_image_free(&image);
    return size;
}

TEST_F(EndToEnd, BadParameterLineIsReportedAndTheKeyStaysQueued) {
    WriteParameters(SampleWith({{33, "3"}}));
    Program program(dir_);
    ASSERT_TRUE(program.WaitFor("  Press any key for exit\r\n")) << program.Output();
    EXPECT_NE(program.Output().find("Error in file PSK1207m.txt line number 33\r\n"
                                    "  Press any key for exit\r\n"),
              std::string::npos)
        << program.Output();
    EXPECT_TRUE(program.StillWaiting(300));
    program.Type("q");
    EXPECT_EQ(program.ExitCode(), 1);
    // The key ended the wait without being consumed, so a shell would receive it next.
    EXPECT_EQ(program.QueuedInput(), "q");
    EXPECT_TRUE(program.TerminalAsBefore());
    EXPECT_FALSE(fs::exists(dir_ / "PSK1207m.png"));
}

TEST_F(EndToEnd, MissingFileIsReportedThenAnyKeyEnds) {
    Program program(dir_);
    ASSERT_TRUE(program.WaitFor("for exit press any key\r\n")) << program.Output();
    EXPECT_NE(program.Output().find("file PSK1207m.txt not found\r\nfor exit press any key\r\n"),
              std::string::npos);
    EXPECT_TRUE(program.StillWaiting(300));
    program.Type(" ");
    EXPECT_EQ(program.ExitCode(), 1);
    EXPECT_TRUE(program.TerminalAsBefore());
}

TEST_F(EndToEnd, TheEndOfFileKeyIsNotLeftQueuedForTheShell) {
    // The terminal's own end-of-file character, not a fixed Ctrl-D, typed
    // during the wait and typed before it began (then the terminal was
    // still in line mode); a key sequence of several bytes stays queued whole.
    struct Case {
        const char* Keys;
        bool BeforeTheWait;
        const char* Queued;
    };
    termios settings{};
    {
        // This short-lived terminal only serves to learn the default end-of-file character before
        // the cases are built.
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    const char endOfFile[] = {static_cast<char>(settings.c_cc[VEOF]), '\0'};
    const Case cases[] = {
        {endOfFile, false, ""}, {endOfFile, true, ""}, {"\x1b[A", false, "\x1b[A"}};
    for (const Case& c : cases) {
        Program program(dir_);
        if (c.BeforeTheWait) program.Type(c.Keys);
        ASSERT_TRUE(program.WaitFor("for exit press any key\r\n")) << program.Output();
        if (!c.BeforeTheWait) program.Type(c.Keys);
        EXPECT_EQ(program.ExitCode(), 1);
        EXPECT_EQ(program.QueuedInput(), c.Queued);
        EXPECT_TRUE(program.TerminalAsBefore());
    }
}

TEST_F(EndToEnd, PictureIsCompleteBeforeTheWaitAndEnterEnds) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    Program program(dir_);
    ASSERT_TRUE(program.WaitFor("press ENTER to end\r\n")) << program.Output();
    EXPECT_TRUE(program.StillWaiting(300));
    const auto size = PngSize(dir_ / "PSK1207m.png");
    EXPECT_EQ(size.first, 640u);
    EXPECT_EQ(size.second, 480u);
    // In line mode the terminal hands over nothing until the newline, then the complete line.
    program.Type("typed ahead\n");
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.QueuedInput(), "");  // the line went with ENTER
    EXPECT_TRUE(program.TerminalAsBefore());
}

TEST_F(EndToEnd, PictureFileThatCannotBeCreatedIsAnInitError) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    fs::create_directory(dir_ / "PSK1207m.png");  // not even root can write a file there
    Program program(dir_);
    EXPECT_EQ(program.ExitCode(), 1);
    const std::string& out = program.Output();
    const std::size_t at = out.find("init error -");
    ASSERT_NE(at, std::string::npos) << out;
    // The search included the minus sign, but the number starts one character earlier than the
    // match ends: for "init error -5\r\n", strtol reads -5 and leaves end at the "\r".
    const char* number = out.c_str() + at + std::strlen("init error ");
    char* end = nullptr;
    EXPECT_LT(std::strtol(number, &end, 10), 0);
    EXPECT_EQ(std::string(end, 2), "\r\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "PSK1207m.png"));
    EXPECT_TRUE(fs::is_empty(dir_ / "PSK1207m.png"));
}

}  // namespace
