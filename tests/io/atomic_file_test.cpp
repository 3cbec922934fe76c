#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include <dirent.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io/atomic_file.h"
#include "io/atomic_file_testing.h"
#include "io/png_file.h"
#include "render/surface.h"
#include "support/png_reading.h"
#include "support/previous_handler.h"
#include "support/temp_folder.h"

using namespace psk::render;

namespace psk::io {
namespace {

using psk::testing::PngFile;
using psk::testing::ReadPng;

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The picture as a PNG in `file`, put in place.
bool Store(AtomicFile& file, const Framebuffer& picture, std::span<const PictureText> text = {}) {
    return WritePng(file.Stream(), picture, text) && file.Replace().has_value();
}

// Runs each test in a fresh folder.
class AtomicFileTest : public psk::testing::TempFolderTest {
  protected:
    void SetUp() override {
        Directory = Folder.Path().string();
        Picture = Directory + "/PSK1207m.png";
        // A write beyond the file-size limit fails instead of ending the
        // tests.
        PreviousFileSizeAction = std::signal(SIGXFSZ, SIG_IGN);
        Out = std::make_unique<TestedAtomicFile>();
    }

    void TearDown() override {
        Out.reset();
        std::signal(SIGXFSZ, PreviousFileSizeAction);
    }

    bool DirectoryEmpty() {
        DIR* dir = opendir(Directory.c_str());
        int entries = 0;
        while (readdir(dir) != nullptr)
            ++entries;
        closedir(dir);
        return entries == 2;  // "." and ".."
    }

    std::string Directory;
    std::string Picture;
    std::unique_ptr<TestedAtomicFile> Out;
    const std::unique_ptr<Surface> Drawing = std::make_unique<Surface>();
    void (*PreviousFileSizeAction)(int) = SIG_DFL;
};

TEST_F(AtomicFileTest, WritesAFourBitPalettePngOfThePicture) {
    ASSERT_TRUE(Out->Open(Picture));
    EXPECT_TRUE(DirectoryEmpty()) << "nothing shows under a name before the picture is complete";

    Drawing->SetBackground(6);
    struct Spot {
        int X, Y, Colour;
    };
    // Neighbours in both nibble orders and all four corners, so swapped
    // axes, swapped nibbles or a flipped row order show.
    const Spot spots[] = {{1, 0, 12},    {0, 1, 10},   {639, 0, 9},  {0, 479, 14},
                          {638, 479, 3}, {637, 2, 13}, {320, 240, 7}};
    for (const Spot& s : spots)
        Drawing->PutPixel(s.X, s.Y, s.Colour);
    ASSERT_TRUE(Store(*Out, Drawing->Picture()));

    PngFile png;
    ASSERT_TRUE(ReadPng(Picture, png));
    EXPECT_EQ(png.Width, 640u);
    EXPECT_EQ(png.Height, 480u);
    EXPECT_EQ(png.BitDepth, 4);
    EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_PALETTE);

    // Entry 0 shows the background (6, brown); the rest is the VGA palette.
    const unsigned expected[16] = {0xAA5500, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_EQ(png.Palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const png_color c = png.Palette[i];
        EXPECT_EQ(unsigned(c.red) << 16 | unsigned(c.green) << 8 | c.blue, expected[i]) << i;
    }

    ASSERT_EQ(png.Rows.size(), 480u);
    int coloured = 0;
    for (const auto& row : png.Rows) {
        ASSERT_EQ(row.size(), 640u);
        for (png_byte pixel : row)
            coloured += pixel != 0;
    }
    EXPECT_EQ(coloured, int(std::size(spots)));
    for (const Spot& s : spots)
        EXPECT_EQ(png.Rows[s.Y][s.X], s.Colour) << s.X << "," << s.Y;
}

TEST_F(AtomicFileTest, CarriesTheTextEntriesBesideThePixels) {
    ASSERT_TRUE(Out->Open(Picture));
    Drawing->PutPixel(3, 1, 12);
    const PictureText text[] = {{"PhaseMode", "2"}, {"Seed", "4000000123"}, {"Software", "x 1"}};
    ASSERT_TRUE(Store(*Out, Drawing->Picture(), text));

    PngFile png;
    ASSERT_TRUE(ReadPng(Picture, png));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PhaseMode", "2"}, {"Seed", "4000000123"}, {"Software", "x 1"}};
    EXPECT_EQ(png.Text, expected);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(png.Rows[y][x], x == 3 && y == 1 ? 12 : 0) << x << "," << y;
}

TEST_F(AtomicFileTest, AMissingFolderFailsTheOpen) {
    // A picture some earlier run left in the current folder must not count.
    const bool alreadyThere = Exists("PSK1207m.png");
    const auto opened = Out->Open(Directory + "/missing/PSK1207m.png");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Errno, ENOENT);
    EXPECT_TRUE(DirectoryEmpty());
    if (!alreadyThere) {
        EXPECT_FALSE(Exists("PSK1207m.png")) << "nothing may land in the current folder";
    }
}

// Writes `contents` as the picture file, as an earlier run would have left it.
void WriteFile(const std::string& path, const std::string& contents) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
}

std::string FileText(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Presents the picture with every write to a file failing (EFBIG: a file
// size limit of 0, whose signal the fixture ignores).
bool PresentWithWritesFailing(AtomicFile& out, const Framebuffer& picture) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    const bool presented = Store(out, picture);
    setrlimit(RLIMIT_FSIZE, &saved);
    return presented;
}

const PendingKind Kinds[] = {PendingKind::UnnamedFirst, PendingKind::Named};

const char* KindName(PendingKind kind) {
    return kind == PendingKind::Named ? "named file" : "unnamed file";
}

TEST_F(AtomicFileTest, AFailedWriteIsReportedAndLeavesNoPartialPicture) {
    // Without an earlier picture nothing stays behind; an earlier picture
    // stays as it was.
    for (const PendingKind kind : Kinds) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(KindName(kind)) + (earlier ? ", earlier picture" : ""));
            if (earlier) WriteFile(Picture, "earlier picture");
            Out = std::make_unique<TestedAtomicFile>(kind);
            ASSERT_TRUE(Out->Open(Picture));
            EXPECT_FALSE(PresentWithWritesFailing(*Out, Drawing->Picture()));
            if (!earlier) {
                EXPECT_TRUE(DirectoryEmpty());
            } else {
                EXPECT_EQ(FileText(Picture), "earlier picture");
                std::remove(Picture.c_str());
                EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
            }
            Out->Close();
        }
    }
}

// Two runs at once in one folder: the one whose write fails must not touch
// the picture the other has put in place meanwhile.
TEST_F(AtomicFileTest, AFailedRunLeavesAnotherRunsPictureAlone) {
    for (const PendingKind kind : Kinds) {
        SCOPED_TRACE(KindName(kind));
        const auto failing = std::make_unique<TestedAtomicFile>(kind);
        const auto completing = std::make_unique<TestedAtomicFile>(kind);
        ASSERT_TRUE(failing->Open(Picture));
        ASSERT_TRUE(completing->Open(Picture));
        Drawing->PutPixel(5, 2, 9);
        ASSERT_TRUE(Store(*completing, Drawing->Picture()));
        EXPECT_FALSE(PresentWithWritesFailing(*failing, Drawing->Picture()));
        failing->Close();
        completing->Close();

        PngFile png;
        ASSERT_TRUE(ReadPng(Picture, png)) << "the completed picture is gone";
        EXPECT_EQ(png.Rows[2][5], 9);
        std::remove(Picture.c_str());
        EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
    }
}

// How a run in a child process ends while its picture is being written.
enum class Ending {
    Signal,         // the signal arrives while the file is open, before the write
    FileSizeLimit,  // the write reaches the file-size limit, whose signal ends the run
    KillMidWrite,   // SIGKILL in the middle of the write
};

struct KilledRun {
    const char* Name;
    Ending How;
    int Signal;  // that ends the child
};

// Opens the output in a child process, ends it as the case says, and
// returns the child's wait status.
int RunKilledChild(PendingKind kind, const std::string& directory, const Framebuffer& picture,
                   const KilledRun& c) {
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, SIG_DFL);
    TestedAtomicFile out(kind);
    if (!out.Open(directory + "/PSK1207m.png")) _exit(100);
    if (c.How == Ending::Signal) kill(getpid(), c.Signal);
    if (c.How == Ending::KillMidWrite) std::signal(SIGXFSZ, [](int) { kill(getpid(), SIGKILL); });
    if (c.How != Ending::Signal) {
        // The first block of the file is written; the next write exceeds
        // the limit.
        const rlimit limit{100, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    Store(out, picture);
    _exit(101);
}

// Killed while it writes, a run leaves the folder as it was: the earlier
// picture untouched and no other name. The named file is removed by the
// signals a program can catch; the unnamed one vanishes even on SIGKILL.
TEST_F(AtomicFileTest, AKilledRunLeavesTheFolderAsItWas) {
    const KilledRun cases[] = {
        {"SIGINT", Ending::Signal, SIGINT},
        {"SIGTERM", Ending::Signal, SIGTERM},
        {"SIGHUP", Ending::Signal, SIGHUP},
        {"SIGQUIT", Ending::Signal, SIGQUIT},
        // Every other signal that ends a program by default: a few of them.
        {"SIGUSR1", Ending::Signal, SIGUSR1},
        {"SIGUSR2", Ending::Signal, SIGUSR2},
        {"SIGALRM", Ending::Signal, SIGALRM},
        {"SIGVTALRM", Ending::Signal, SIGVTALRM},
        {"SIGPIPE", Ending::Signal, SIGPIPE},
        {"SIGABRT", Ending::Signal, SIGABRT},
        {"first real-time signal", Ending::Signal, SIGRTMIN},
        {"file-size limit", Ending::FileSizeLimit, SIGXFSZ},
        {"SIGKILL mid-write", Ending::KillMidWrite, SIGKILL},
    };
    for (const PendingKind kind : Kinds) {
        for (const KilledRun& c : cases) {
            if (kind == PendingKind::Named && c.How == Ending::KillMidWrite) continue;
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + c.Name);
            WriteFile(Picture, "earlier picture");
            const int status = RunKilledChild(kind, Directory, Drawing->Picture(), c);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
            EXPECT_EQ(FileText(Picture), "earlier picture");
            std::remove(Picture.c_str());
            EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
        }
    }
}

// A handler the program had before the named file opened gets the ending
// signal once the hidden file is gone: with the sender's siginfo where it
// takes one, and only once where it asked for that (SA_RESETHAND), after
// which the signal ends the run as by default.
TEST_F(AtomicFileTest, TheHandlerBeforeGetsTheSignalOnceTheHiddenFileIsGone) {
    struct HandlerBefore {
        const char* Name;
        bool WithInfo;
        int Flags;
        bool Ends;     // the handler ends the child; else it returns
        int Signals;   // SIGTERMs the child sends itself
        int ExitCode;  // the child's, or -1 for ended by SIGTERM
    };
    constexpr int WriteFailed = 3;
    const HandlerBefore cases[] = {
        {"handler that ends the run", false, 0, true, 1, psk::testing::HandlerExitCode},
        {"SA_SIGINFO handler that ends the run", true, 0, true, 1, psk::testing::HandlerExitCode},
        // The run goes on without its hidden file: the write fails.
        {"handler that returns", true, 0, false, 1, WriteFailed},
        {"handler for once (SA_RESETHAND), two signals", false, static_cast<int>(SA_RESETHAND),
         false, 2, -1},
    };
    for (const HandlerBefore& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Picture, "earlier picture");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            psk::testing::ReportFd = ends[1];
            psk::testing::HandlerEndsChild = c.Ends ? 1 : 0;
            psk::testing::InstallPreviousHandler(SIGTERM, c.WithInfo, c.Flags);
            TestedAtomicFile out(PendingKind::Named);
            if (!out.Open(Picture)) _exit(100);
            for (int i = 0; i < c.Signals; ++i)
                psk::testing::Queue(getpid(), SIGTERM);
            _exit(Store(out, Drawing->Picture()) ? 0 : WriteFailed);
        }
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        psk::testing::HandlerReport report;
        EXPECT_TRUE(psk::testing::ReadHandlerReport(ends[0], report))
            << "the previous handler never ran";
        EXPECT_EQ(report.Signal, SIGTERM);
        if (c.WithInfo) {
            EXPECT_EQ(report.Value, psk::testing::QueuedValue);
            EXPECT_EQ(report.Sender, child);
        }
        EXPECT_TRUE(psk::testing::NoFurtherReport(ends[0]));
        close(ends[0]);
        if (c.ExitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.ExitCode) << status;
        }
        EXPECT_EQ(FileText(Picture), "earlier picture");
        std::remove(Picture.c_str());
        EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
    }
}

// The named file's signal handlers are there only while it exists.
TEST_F(AtomicFileTest, TheNamedFilesHandlersGoWithIt) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    Out = std::make_unique<TestedAtomicFile>(PendingKind::Named);
    ASSERT_TRUE(Out->Open(Picture));
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    ASSERT_TRUE(Store(*Out, Drawing->Picture()));
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A name as long as the folder takes (255 bytes) still has a pending file
// whose hidden name fits: the write does not fail only at the end.
TEST_F(AtomicFileTest, TheLongestNameAFolderTakesIsWritten) {
    const std::string longest = Directory + "/" + std::string(251, 'p') + ".png";
    const Framebuffer picture{};
    for (const PendingKind kind : Kinds) {
        TestedAtomicFile out(kind);
        ASSERT_TRUE(out.Open(longest)) << KindName(kind);
        EXPECT_TRUE(Store(out, picture)) << KindName(kind);
        EXPECT_TRUE(Exists(longest)) << KindName(kind);
        ASSERT_EQ(unlink(longest.c_str()), 0);
        EXPECT_TRUE(DirectoryEmpty()) << KindName(kind);
    }
}

TEST_F(AtomicFileTest, ACompletePictureReplacesAnEarlierOne) {
    WriteFile(Picture, "earlier picture");
    ASSERT_TRUE(Out->Open(Picture));
    EXPECT_EQ(FileText(Picture), "earlier picture") << "kept until the new one is complete";
    ASSERT_TRUE(Store(*Out, Drawing->Picture()));
    EXPECT_EQ(FileText(Picture).substr(1, 3), "PNG");
    std::remove(Picture.c_str());
    EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
}

// A link at the name stays a link (as /dev/stdout must): the file it
// leads to, through other links too, is written, and made where missing.
TEST_F(AtomicFileTest, ALinkAtTheNameStaysAndTheFileItLeadsToIsWritten) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links;  // name, where it leads
        std::string Written;  // the file written, from the folder
    };
    const Case cases[] = {
        {"a link into another folder", {{"PSK1207m.png", "real/picture.png"}}, "real/picture.png"},
        {"a link to a link", {{"PSK1207m.png", "second"}, {"second", Directory + "/real/picture.png"}},
         "real/picture.png"},
        {"a link to nothing yet", {{"PSK1207m.png", "real/new.png"}}, "real/new.png"},
    };
    for (const PendingKind kind : Kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + c.Name);
            Out = std::make_unique<TestedAtomicFile>(kind);
            ASSERT_EQ(mkdir((Directory + "/real").c_str(), 0700), 0);
            WriteFile(Directory + "/real/picture.png", "earlier picture");
            for (const auto& [name, leadsTo] : c.Links)
                ASSERT_EQ(symlink(leadsTo.c_str(), (Directory + "/" + name).c_str()), 0);
            ASSERT_TRUE(Out->Open(Picture));
            ASSERT_TRUE(Store(*Out, Drawing->Picture()));
            for (const auto& [name, leadsTo] : c.Links) {
                char target[256] = {};
                EXPECT_EQ(readlink((Directory + "/" + name).c_str(), target, sizeof target - 1),
                          static_cast<ssize_t>(leadsTo.size()))
                    << name << " is no longer a link";
                EXPECT_EQ(std::string(target), leadsTo);
            }
            EXPECT_EQ(FileText(Directory + "/" + c.Written).substr(1, 3), "PNG");
            EXPECT_EQ(Out->Path(), Picture) << "messages name the file as given";
            std::filesystem::remove_all(Directory + "/real");
            for (const auto& link : c.Links)
                std::remove((Directory + "/" + link.first).c_str());
            EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
        }
    }
}

TEST_F(AtomicFileTest, ALinkToWhatIsNoRegularFileIsRefused) {
    const std::string fifo = Directory + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", Picture.c_str()), 0);
    const auto opened = Out->Open(Picture);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Errno, NotARegularFile);
    struct stat status {};
    ASSERT_EQ(lstat(Picture.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(Picture.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(AtomicFileTest, ClosingBeforeThePictureIsPresentedLeavesNoFile) {
    for (const PendingKind kind : Kinds) {
        SCOPED_TRACE(KindName(kind));
        Out = std::make_unique<TestedAtomicFile>(kind);
        ASSERT_TRUE(Out->Open(Picture));
        Out->Close();
        EXPECT_TRUE(DirectoryEmpty());
    }
}

TEST_F(AtomicFileTest, PlacingANewFileNeverOverwritesANameTakenMeanwhile) {
    // The name is free when the file opens and taken before it is placed:
    // the other file stays, and nothing of ours is left.
    ASSERT_TRUE(Out->Open(Picture));
    WriteFile(Picture, "taken meanwhile");
    ASSERT_TRUE(WritePng(Out->Stream(), Drawing->Picture(), {}));
    const auto placed = Out->PlaceNew();
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().Errno, EEXIST);
    EXPECT_EQ(FileText(Picture), "taken meanwhile");
    std::remove(Picture.c_str());
    EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
}

}  // namespace
}  // namespace psk::io
