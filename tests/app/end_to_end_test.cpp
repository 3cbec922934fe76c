// The built program on a pseudo-terminal, as a user meets it: messages,
// key waits, the picture file and the exit codes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include "support/sample_file.h"

namespace {

namespace fs = std::filesystem;
using psk::testing::ReadFile;
using psk::testing::SampleWith;

constexpr int StepTimeoutMs = 10000;

// How the program is started, where it differs from a plain start on the
// terminal.
struct Start {
    bool CloseInput = false;               // standard input closed, as `<&-` does
    bool CloseOutput = false;              // standard output closed, as `>&-` does
    const char* InputFile = nullptr;       // standard input from this file
    rlim_t FileSizeLimit = RLIM_INFINITY;  // as `ulimit -f`, in bytes
};

// The program running on its own pseudo-terminal in a scratch directory.
class Program {
  public:
    explicit Program(const fs::path& dir, const Start& start = {}) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            close(master_);
            close(slave_);
            if (start.InputFile != nullptr) {
                const int fd = open(start.InputFile, O_RDONLY);
                if (fd < 0 || dup2(fd, 0) != 0) _exit(127);
                close(fd);
            }
            if (start.CloseInput) close(0);
            if (start.CloseOutput) close(1);
            const rlimit size{start.FileSizeLimit, start.FileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
            signal(SIGXFSZ, SIG_DFL);
            if (chdir(dir.c_str()) != 0) _exit(127);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(PSK_PROGRAM_PATH, "psk1207m", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads the terminal until `text` has appeared; false on timeout or exit.
    bool WaitFor(const std::string& text) {
        while (output_.find(text) == std::string::npos)
            if (!ReadSome(StepTimeoutMs)) return false;
        return true;
    }

    // True while the program is still running after `ms` of quiet.
    bool StillWaiting(int ms) {
        ReadSome(ms);
        if (exited_) return false;
        exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return !exited_;
    }

    void Type(const char* keys) { ASSERT_GT(write(master_, keys, std::strlen(keys)), 0); }

    // Exit code, or -1 when it did not end in time or was ended by a signal.
    int ExitCode() { return Ended() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

    // The signal that ended the program, or 0.
    int EndingSignal() { return Ended() && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

    // Where the program's descriptor `fd` leads, while it runs.
    std::string Descriptor(int fd) const {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd),
                                error)
            .string();
    }

    // What the program left in the terminal's input queue.
    std::string QueuedInput() {
        termios raw = before_;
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
    // True once the program has ended, within StepTimeoutMs.
    bool Ended() {
        for (int waited = 0; !exited_ && waited < StepTimeoutMs; waited += 10) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                while (ReadSome(50)) {
                }
                break;
            }
            ReadSome(10);
        }
        return exited_;
    }

    bool ReadSome(int timeoutMs) {
        pollfd entry{master_, POLLIN, 0};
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
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void WriteParameters(const std::string& contents) {
        std::ofstream(dir_ / "PSK1207m.txt", std::ios::binary) << contents;
    }

    fs::path dir_;
};

// Width and height of a readable PNG file, or 0 x 0.
std::pair<png_uint_32, png_uint_32> PngSize(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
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
    const char* number = out.c_str() + at + std::strlen("init error ");
    char* end = nullptr;
    EXPECT_LT(std::strtol(number, &end, 10), 0);
    EXPECT_EQ(std::string(end, 2), "\r\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "PSK1207m.png"));
    EXPECT_TRUE(fs::is_empty(dir_ / "PSK1207m.png"));
}

// ---------------------------------------------------------------------------
// Hostile starts: closed descriptors, floods, huge files, special files and
// limits that kill the run.

// Every name in the folder with what it holds: the contents of a regular
// file, the kind of anything else.
std::map<std::string, std::string> FolderContents(const fs::path& dir) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const fs::file_status status = entry.symlink_status();
        contents[entry.path().filename()] = fs::is_regular_file(status)
                                                ? "file: " + ReadFile(entry.path())
                                                : "kind " + std::to_string(int(status.type()));
    }
    return contents;
}

// Waits until the picture is complete, for runs whose console cannot be seen.
bool PictureAppears(const fs::path& path) {
    for (int waited = 0; waited < StepTimeoutMs; waited += 20) {
        if (PngSize(path) == std::pair<png_uint_32, png_uint_32>{640, 480}) return true;
        usleep(20000);
    }
    return false;
}

// A launcher or cron job may start the program with standard input or
// output closed; nothing the program opens may take their numbers.
TEST_F(EndToEnd, ClosedStandardDescriptorsAreOpenedOntoDevNull) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    {
        SCOPED_TRACE("input closed");
        Program program(dir_, {.CloseInput = true});
        EXPECT_EQ(program.ExitCode(), 0);  // the end of input counts as ENTER
        EXPECT_NE(program.Output().find("picture written to PSK1207m.png, press ENTER to end\r\n"),
                  std::string::npos)
            << program.Output();
        EXPECT_EQ(PngSize(dir_ / "PSK1207m.png").first, 640u);
        fs::remove(dir_ / "PSK1207m.png");
    }
    {
        SCOPED_TRACE("output closed");
        Program program(dir_, {.CloseOutput = true});
        ASSERT_TRUE(PictureAppears(dir_ / "PSK1207m.png"));
        EXPECT_TRUE(program.StillWaiting(100));
        EXPECT_EQ(program.Descriptor(1), "/dev/null");
        program.Type("\n");
        EXPECT_EQ(program.ExitCode(), 0);
        // Only the echo of the typed line end reaches the terminal.
        EXPECT_EQ(program.Output(), "\r\n");
    }
}

// Input that never ends a line: after 1 MiB it counts as the end of input.
TEST_F(EndToEnd, EndlessInputWithoutLineEndEndsTheWait) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    Program program(dir_, {.InputFile = "/dev/zero"});
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_NE(program.Output().find("picture written to PSK1207m.png, press ENTER to end\r\n"),
              std::string::npos)
        << program.Output();
    EXPECT_EQ(PngSize(dir_ / "PSK1207m.png").first, 640u);
}

// A terabyte without a line end, all of it a hole: only the first MiB is
// read, so line 1 takes it and line 20 is empty.
TEST_F(EndToEnd, HugeParameterFileIsReadOnlyToTheBound) {
    const fs::path file = dir_ / "PSK1207m.txt";
    std::ofstream{file};
    fs::resize_file(file, std::uintmax_t{1} << 40);
    Program program(dir_);
    ASSERT_TRUE(program.WaitFor("  Press any key for exit\r\n")) << program.Output();
    EXPECT_NE(program.Output().find("Error in file PSK1207m.txt line number 20\r\n"),
              std::string::npos)
        << program.Output();
    program.Type("q");
    EXPECT_EQ(program.ExitCode(), 1);
}

// Makes a socket file at `path`, as a server listening there would.
void MakeSocketFile(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// Something that is no regular file under the picture's name is never
// opened (a named pipe would block the open for ever) and never replaced.
TEST_F(EndToEnd, SpecialFileAtThePictureNameIsAnInitError) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    const fs::path picture = dir_ / "PSK1207m.png";
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    struct Case {
        const char* Name;
        void (*Make)(const fs::path& picture, const fs::path& pipe);
    };
    const Case cases[] = {
        {"named pipe", [](const fs::path& at, const fs::path&) { mkfifo(at.c_str(), 0666); }},
        {"link to a named pipe",
         [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
        {"link to a device",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); }},
        {"socket", [](const fs::path& at, const fs::path&) { MakeSocketFile(at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make(picture, pipe);
        const auto before = FolderContents(dir_);
        ASSERT_EQ(before.count("PSK1207m.png"), 1u);
        Program program(dir_);
        EXPECT_EQ(program.ExitCode(), 1);
        EXPECT_NE(program.Output().find("init error -3\r\n"), std::string::npos)
            << program.Output();
        EXPECT_EQ(FolderContents(dir_), before);
        fs::remove(picture);
    }
}

// A run killed while it writes its picture, here by the file-size limit,
// leaves the folder exactly as it was: an earlier picture untouched, no
// new name at all.
TEST_F(EndToEnd, RunKilledWhileWritingLeavesTheFolderAsItWas) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier picture" : "without a picture");
        if (earlier) std::ofstream(dir_ / "PSK1207m.png") << "earlier picture";
        const auto before = FolderContents(dir_);
        Program program(dir_, {.FileSizeLimit = 100});
        EXPECT_EQ(program.EndingSignal(), SIGXFSZ);
        EXPECT_EQ(FolderContents(dir_), before);
    }
}

}  // namespace
