// The built program on a pseudo-terminal, as a user meets it: messages,
// key waits, the picture file and the exit codes.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include "support/program_runner.h"
#include "support/sample_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using psk::testing::Program;
using psk::testing::ProgramStart;
using psk::testing::ReadFile;
using psk::testing::SampleWith;

class EndToEnd : public psk::testing::TempFolderTest {
  protected:
    // The program in the folder on a terminal of its own.
    ProgramStart OnTerminal() const { return {.Folder = Folder.Path(), .OnTerminal = true}; }

    void WriteParameters(const std::string& contents) const { Folder.Write("PSK1207m.txt", contents); }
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
    Program program(OnTerminal());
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
    EXPECT_FALSE(fs::exists(Folder / "PSK1207m.png"));
}

TEST_F(EndToEnd, MissingFileIsReportedThenAnyKeyEnds) {
    Program program(OnTerminal());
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
        Program program(OnTerminal());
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
    Program program(OnTerminal());
    ASSERT_TRUE(program.WaitFor("press ENTER to end\r\n")) << program.Output();
    EXPECT_TRUE(program.StillWaiting(300));
    const auto size = PngSize(Folder / "PSK1207m.png");
    EXPECT_EQ(size.first, 640u);
    EXPECT_EQ(size.second, 480u);
    program.Type("typed ahead\n");
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.QueuedInput(), "");  // the line went with ENTER
    EXPECT_TRUE(program.TerminalAsBefore());
}

TEST_F(EndToEnd, PictureFileThatCannotBeCreatedIsAnInitError) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    fs::create_directory(Folder / "PSK1207m.png");  // not even root can write a file there
    Program program(OnTerminal());
    EXPECT_EQ(program.ExitCode(), 1);
    const std::string& out = program.Output();
    const std::size_t at = out.find("init error -");
    ASSERT_NE(at, std::string::npos) << out;
    const char* number = out.c_str() + at + std::strlen("init error ");
    char* end = nullptr;
    EXPECT_LT(std::strtol(number, &end, 10), 0);
    EXPECT_EQ(std::string(end, 2), "\r\n");
    EXPECT_TRUE(fs::is_directory(Folder / "PSK1207m.png"));
    EXPECT_TRUE(fs::is_empty(Folder / "PSK1207m.png"));
}

// The plain run clears the terminal before the read and before the
// picture; a scripted run leaves the lines before it (a build log, the last
// run's messages) on the screen, whether it succeeds or fails.
TEST_F(EndToEnd, OnlyThePlainRunClearsTheTerminal) {
    const std::string clear = "\x1b[H\x1b[2J";
    const std::string good = SampleWith({{1, "sample parameters"}});
    const std::string bad = SampleWith({{33, "3"}});
    struct Case {
        std::vector<std::string> Args;
        const std::string& File;
        int Clears;
    };
    const Case cases[] = {
        {{}, good, 2},
        {{}, bad, 1},  // the messages of the failed read stay
        {{"--no-wait"}, good, 0},
        {{"--no-wait"}, bad, 0},
        {{"--output", "x.png"}, good, 0},
        {{"--output", "x.png"}, bad, 0},
        {{"--output", "-"}, good, 0},
        {{"--seed", "5", "--no-wait", "--output", "y.png"}, good, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.Args)
            shown += "[" + a + "]";
        WriteParameters(c.File);
        ProgramStart start = OnTerminal();
        start.Args = c.Args;
        // Typed ahead: ends a wait for ENTER or a key, and a run without
        // a wait leaves it queued.
        start.Input = "\n";
        Program program(start);
        program.Finish();
        std::size_t clears = 0;
        for (std::size_t at = program.Output().find(clear); at != std::string::npos;
             at = program.Output().find(clear, at + 1))
            ++clears;
        EXPECT_EQ(clears, static_cast<std::size_t>(c.Clears)) << shown;
    }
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
    for (int waited = 0; waited < psk::testing::ProgramTimeLimitMs; waited += 20) {
        if (PngSize(path) == std::pair<png_uint_32, png_uint_32>{640, 480}) return true;
        usleep(20000);
    }
    return false;
}

// A sweep's progress bar on a narrow terminal stays within the line, and
// Ctrl-C or kill ends the sweep with the line cleared.
TEST_F(EndToEnd, TheProgressBarFitsTheTerminalAndIsClearedOnTheWayOut) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ProgramStart start = OnTerminal();
        start.Args = {"sweep", "--runs", "1000000000", "--seed", "1", "--jobs", "1"};
        start.Columns = 40;
        Program program(start);
        // The first bar, then the next: both drawn.
        ASSERT_TRUE(program.WaitFor(" runs")) << program.Output();
        const std::size_t first = program.Output().size();
        ASSERT_TRUE(program.WaitFor(std::string(program.Output(), 0, first) + "\r"));
        program.Signal(signal);
        EXPECT_EQ(program.EndingSignal(), signal);
        // What the terminal got, between the returns to the line's start.
        const std::string& shown = program.Output();
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        std::vector<std::string> lines;
        for (std::size_t from = 0, end = 0; from < shown.size(); from = end + 1) {
            end = std::min(shown.find('\r', from), shown.size());
            lines.push_back(shown.substr(from, end - from));
            EXPECT_LE(lines.back().size(), 39u) << lines.back();
        }
        // Cleared: the last bar, blanks over it, the cursor back at its start.
        ASSERT_EQ(shown.back(), '\r') << shown;
        ASSERT_GE(lines.size(), 3u);
        const std::string& bar = lines[lines.size() - 2];
        const std::string& blanks = lines.back();
        EXPECT_NE(bar.find(" runs"), std::string::npos) << bar;
        EXPECT_EQ(blanks, std::string(std::max(bar.size(), blanks.size()), ' '));
    }
}

// A launcher or cron job may start the program with standard input or
// output closed; nothing the program opens may take their numbers.
TEST_F(EndToEnd, ClosedStandardDescriptorsAreOpenedOntoDevNull) {
    WriteParameters(SampleWith({{1, "sample parameters"}}));
    {
        SCOPED_TRACE("input closed");
        ProgramStart start = OnTerminal();
        start.CloseInput = true;
        Program program(start);
        EXPECT_EQ(program.ExitCode(), 0);  // the end of input counts as ENTER
        EXPECT_NE(program.Output().find("picture written to PSK1207m.png, press ENTER to end\r\n"),
                  std::string::npos)
            << program.Output();
        EXPECT_EQ(PngSize(Folder / "PSK1207m.png").first, 640u);
        fs::remove(Folder / "PSK1207m.png");
    }
    {
        SCOPED_TRACE("output closed");
        ProgramStart start = OnTerminal();
        start.CloseOutput = true;
        Program program(start);
        ASSERT_TRUE(PictureAppears(Folder / "PSK1207m.png"));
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
    ProgramStart start = OnTerminal();
    start.InputFile = "/dev/zero";
    Program program(start);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_NE(program.Output().find("picture written to PSK1207m.png, press ENTER to end\r\n"),
              std::string::npos)
        << program.Output();
    EXPECT_EQ(PngSize(Folder / "PSK1207m.png").first, 640u);
}

// A terabyte without a line end, all of it a hole: only the first MiB is
// read, so line 1 takes it and line 20 is empty.
TEST_F(EndToEnd, HugeParameterFileIsReadOnlyToTheBound) {
    const fs::path file = Folder / "PSK1207m.txt";
    std::ofstream{file};
    fs::resize_file(file, std::uintmax_t{1} << 40);
    Program program(OnTerminal());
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
    const fs::path picture = Folder / "PSK1207m.png";
    const fs::path pipe = Folder / "pipe";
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
        const auto before = FolderContents(Folder.Path());
        ASSERT_EQ(before.count("PSK1207m.png"), 1u);
        Program program(OnTerminal());
        EXPECT_EQ(program.ExitCode(), 1);
        EXPECT_NE(program.Output().find("init error -3\r\n"), std::string::npos)
            << program.Output();
        EXPECT_EQ(FolderContents(Folder.Path()), before);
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
        if (earlier) std::ofstream(Folder / "PSK1207m.png") << "earlier picture";
        const auto before = FolderContents(Folder.Path());
        ProgramStart start = OnTerminal();
        start.FileSizeLimit = 100;
        Program program(start);
        EXPECT_EQ(program.EndingSignal(), SIGXFSZ);
        EXPECT_EQ(FolderContents(Folder.Path()), before);
    }
}

}  // namespace
