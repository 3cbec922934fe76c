// Loading the parameter file of a run: what the console shows and waits
// for, whatever the file is.
#include "app/parameter_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "io/console.h"
#include "io/console_testing.h"
#include "support/parameter_files.h"
#include "support/temp_folder.h"

using namespace psk::model;
using namespace psk::io;

namespace psk::app {
namespace {

using namespace psk::testing;

// Bytes the file reader takes per read(): lines across its reads must not
// come apart.
constexpr std::size_t ReadChunk = 4096;

// ---------------------------------------------------------------------------
// LoadParameterFile, in a directory of its own, with the console on pipes.

constexpr const char* NotFoundOutput = "file PSK1207m.txt not found\nfor exit press any key\n";

std::string BadLineOutput(int line) {
    return "Error in file PSK1207m.txt line number " + std::to_string(line) +
           "\n  Press any key for exit\n";
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    return text;
}

// The lowest free descriptor: unchanged by a call that closes what it opens.
int LowestFreeDescriptor() {
    const int fd = dup(0);
    close(fd);
    return fd;
}

// The reader looks in the working folder: a fresh one.
class ReadParameterFileTest : public TempFolderTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(output_), 0);
        ConsoleUseDescriptors(input_[0], output_[1]);
        // A key typed before the wait: the wait must leave it queued.
        ASSERT_EQ(write(input_[1], "k", 1), 1);
        freeDescriptor_ = LowestFreeDescriptor();
    }

    void TearDown() override {
        ConsoleUseDescriptors(0, 1);
        for (int fd : {input_[0], input_[1], output_[0], output_[1]})
            if (fd >= 0) close(fd);
    }

    static void WriteParameterFile(const std::string& contents) {
        WriteFile(ParameterFileName, contents);
    }

    // Everything the console wrote; call once, after the reader.
    std::string ConsoleOutput() {
        close(output_[1]);
        output_[1] = -1;
        return ReadAll(output_[0]);
    }

    std::string QueuedInput() {
        fcntl(input_[0], F_SETFL, O_NONBLOCK);
        return ReadAll(input_[0]);
    }

    // Runs the reader and checks what every run must show: the console
    // output, whether parameters came back, the key still queued, no
    // descriptor left open. Returns what the reader returned.
    std::optional<ModelParams> ExpectRun(bool accepted, const std::string& output) {
        const std::optional<LoadedParameters> loaded =
            LoadParameterFile(ParameterFileName, ReportStyle::WaitForKey);
        EXPECT_EQ(loaded.has_value(), accepted);
        EXPECT_EQ(LowestFreeDescriptor(), freeDescriptor_);
        EXPECT_EQ(ConsoleOutput(), output);
        EXPECT_EQ(QueuedInput(), "k");
        if (!loaded) return std::nullopt;
        return loaded->Params;
    }

  private:
    WorkingFolder inFolder_{Folder.Path()};
    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
    int freeDescriptor_ = -1;
};

TEST_F(ReadParameterFileTest, MissingFile) {
    ExpectRun(false, NotFoundOutput);
}

TEST_F(ReadParameterFileTest, DirectoryThatCannotBeRead) {
    ASSERT_EQ(mkdir(ParameterFileName, 0700), 0);
    ExpectRun(false, NotFoundOutput);
}

TEST_F(ReadParameterFileTest, NamedPipeIsNoParameterFile) {
    // Nobody writes to it: opening it for a plain read would never return.
    ASSERT_EQ(mkfifo(ParameterFileName, 0600), 0);
    ExpectRun(false, NotFoundOutput);
}

TEST_F(ReadParameterFileTest, EndlessDeviceIsNoParameterFile) {
    // /dev/zero never ends a line: reading it would never end.
    ASSERT_EQ(symlink("/dev/zero", ParameterFileName), 0);
    ExpectRun(false, NotFoundOutput);
}

TEST_F(ReadParameterFileTest, LinkToAParameterFileIsRead) {
    WriteParameterFile(FileWith({{56, "42"}}));
    ASSERT_EQ(rename(ParameterFileName, "elsewhere.txt"), 0);
    ASSERT_EQ(symlink("elsewhere.txt", ParameterFileName), 0);
    const std::optional<ModelParams> params = ExpectRun(true, "");
    unlink("elsewhere.txt");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), BaseWith(56, 42));
}

TEST_F(ReadParameterFileTest, BadLine) {
    WriteParameterFile(FileWith({{70, "21"}}));
    ExpectRun(false, BadLineOutput(70));
}

TEST_F(ReadParameterFileTest, FileThatEndsEarly) {
    WriteParameterFile(Join(BaseLines(), 1, 84));
    ExpectRun(false, BadLineOutput(85));
}

TEST_F(ReadParameterFileTest, CrLfSplitBetweenTwoReads) {
    // Line 19 is long enough that its CR is the last byte of the first read
    // and its LF the first byte of the second.
    Lines lines = BaseLines();
    const std::size_t before = Join(lines, 1, 18).size();
    lines[19] = std::string(ReadChunk - 1 - before, 'x');
    const std::string file = Join(lines, 1, LastParameterLine);
    ASSERT_EQ(file.substr(ReadChunk - 1, 2), "\r\n");
    WriteParameterFile(file);
    const std::optional<ModelParams> params = ExpectRun(true, "");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), BaseValues);
}

TEST_F(ReadParameterFileTest, LinesOverSeveralReads) {
    WriteParameterFile(FileWith({{19, std::string(3 * ReadChunk + 7, 'x')},
                                 {20, "1" + std::string(2 * ReadChunk, 'y')}}));
    const std::optional<ModelParams> params = ExpectRun(true, "");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), BaseWith(20, 1));
}

TEST_F(ReadParameterFileTest, SampleFile) {
    const std::string text = ReadFile(PSK_SOURCE_DIR "/PSK1207m.txt");
    // 85 lines, every one ended by CR LF.
    std::size_t crLf = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++crLf;
    EXPECT_EQ(crLf, 85u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 85);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 85);

    WriteParameterFile(text);
    const std::optional<ModelParams> params = ExpectRun(true, "");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), (Fields{1, 1, 4, 0, 0, 0, 10, 5, 0, 0}));
}

}  // namespace
}  // namespace psk::app
