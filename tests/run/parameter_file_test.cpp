#include "run/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "display/console.h"

namespace psk {
namespace {

// ---------------------------------------------------------------------------
// ParseLeadingNumber

TEST(ParseLeadingNumberTest, OnlyTheFirstTwoCharactersCount) {
    struct Case {
        std::string Line;
        bool Found;
        int Value;
    };
    const Case cases[] = {
        {"07", true, 7},
        {"7", true, 7},
        {"7a", true, 7},
        {"7 9", true, 7},
        {"123", true, 12},
        {"100", true, 10},
        {"99", true, 99},
        {"0", true, 0},
        {"00", true, 0},
        {"9:", true, 9},
        {"5/", true, 5},
        {"", false, 0},
        {" 7", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"a7", false, 0},
        {"/5", false, 0},
        {":5", false, 0},
        {"\xb2", false, 0},
        {"\n1", false, 0},
        {std::string("\0"
                     "1",
                     2),
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.Line + "\"");
        const LeadingNumber number = ParseLeadingNumber(c.Line.data(), c.Line.size());
        EXPECT_EQ(number.Found, c.Found);
        if (c.Found) {
            EXPECT_EQ(number.Value, c.Value);
        }
    }
}

TEST(ParseLeadingNumberTest, StopsAtTheGivenLength) {
    const char text[] = "78";
    const LeadingNumber number = ParseLeadingNumber(text, 1);
    EXPECT_TRUE(number.Found);
    EXPECT_EQ(number.Value, 7);
    EXPECT_FALSE(ParseLeadingNumber(text, 0).Found);
}

// ---------------------------------------------------------------------------
// Files built for the tests: a valid 85-line base with some lines replaced.

constexpr int ValueLineNumbers[10] = {20, 26, 33, 43, 52, 56, 61, 70, 76, 85};
using Fields = std::array<int, 10>;
// All different where the field allows it, so that a value stored in the
// wrong field shows.
constexpr Fields BaseValues = {2, 1, 8, 0, 13, 42, 27, 5, 11, 3};

Fields FieldsOf(const ModelParams& p) {
    return {p.PhaseMode,  p.FrameModulation, p.PhaseLevels, p.RandomSymbols, p.SingleHarmonic,
            p.NoiseLevel, p.WindowStart,     p.EchoDelay,   p.EchoGain,      p.EchoExtraDelay};
}

// The base values with the value of the given value line changed.
Fields BaseWith(int line, int value) {
    Fields fields = BaseValues;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (ValueLineNumbers[i] == line) fields[i] = value;
    return fields;
}

const std::string CtrlZ = "\x1a";

using Lines = std::vector<std::string>;  // index 1..85, element 0 unused

Lines BaseLines() {
    Lines lines(LastParameterLine + 1);
    for (int n = 1; n <= LastParameterLine; ++n)
        lines[n] = "free text of line " + std::to_string(n);
    for (std::size_t i = 0; i < BaseValues.size(); ++i)
        lines[ValueLineNumbers[i]] = std::to_string(BaseValues[i]) + " value";
    return lines;
}

// Lines first..last, each followed by `end`.
std::string Join(const Lines& lines, int first, int last, const std::string& end = "\r\n") {
    std::string text;
    for (int n = first; n <= last; ++n)
        text += lines[n] + end;
    return text;
}

std::string BaseFile() {
    return Join(BaseLines(), 1, LastParameterLine);
}

std::string FileWith(std::vector<std::pair<int, std::string>> replaced) {
    Lines lines = BaseLines();
    for (auto& [line, text] : replaced)
        lines[line] = std::move(text);
    return Join(lines, 1, LastParameterLine);
}

// The file's bytes from memory, with an optional read failure at one offset.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string data, std::size_t failAt = std::string::npos)
        : data_(std::move(data)), failAt_(failAt) {}

    int Next() override {
        if (next_ == failAt_) return ReadFailure;
        if (next_ == data_.size()) return EndOfInput;
        return static_cast<unsigned char>(data_[next_++]);
    }

  private:
    std::string data_;
    std::size_t failAt_;
    std::size_t next_ = 0;
};

struct FileCase {
    std::string Name;
    std::string Contents;
    ParameterStatus Status;
    int BadLine;    // with BadLine
    Fields Values;  // with Ok
};

FileCase Accepted(std::string name, std::string contents, Fields values = BaseValues) {
    return {std::move(name), std::move(contents), ParameterStatus::Ok, 0, values};
}

// Value line `line` written as `text` is accepted with `value`.
FileCase AcceptedValue(int line, std::string text, int value) {
    return Accepted("line " + std::to_string(line) + " \"" + text + "\"", FileWith({{line, text}}),
                    BaseWith(line, value));
}

FileCase Rejected(std::string name, std::string contents, int badLine) {
    return {std::move(name), std::move(contents), ParameterStatus::BadLine, badLine, {}};
}

FileCase RejectedValue(int line, std::string text) {
    return Rejected("line " + std::to_string(line) + " \"" + text + "\"", FileWith({{line, text}}),
                    line);
}

void ExpectRead(const FileCase& c, ParameterReadResult result, const ModelParams& params) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(result.Status, c.Status);
    if (c.Status == ParameterStatus::BadLine) {
        EXPECT_EQ(result.LineNumber, c.BadLine);
    } else {
        EXPECT_EQ(FieldsOf(params), c.Values);
    }
}

void ExpectReadsAs(const std::vector<FileCase>& cases) {
    for (const FileCase& c : cases) {
        MemorySource source(c.Contents);
        ModelParams params{};
        const ParameterReadResult result = ReadParameters(source, params);
        ExpectRead(c, result, params);
    }
}

TEST(ReadParametersTest, LineEnds) {
    const Lines base = BaseLines();
    Lines tenAtTheEnd = base;
    tenAtTheEnd[85] = "10";
    ExpectReadsAs({
        Accepted("CR LF", BaseFile()),
        Accepted("CR alone", Join(base, 1, 85, "\r")),
        Accepted("line 85 without line end", Join(tenAtTheEnd, 1, 84) + "10", BaseWith(85, 10)),
        Accepted("LF inside a free line", FileWith({{19, "a\nb"}})),
        // Were a LF a line end of its own, line 20 would be the empty text
        // between it and the CR.
        Accepted("LF before CR LF", FileWith({{19, "text\n"}})),
        // Only one LF belongs to the CR before it.
        Rejected("second LF after CR", FileWith({{20, "\n2"}}), 20),
        Rejected("CR CR makes an empty line", FileWith({{19, "text\r"}}), 20),
        Rejected("LF alone: the whole file is line 1", Join(base, 1, 85, "\n"), 20),
        Accepted("bytes 0 and 255 in a free line", FileWith({{19, std::string("\xff\0\xff", 3)}})),
    });
}

TEST(ReadParametersTest, EndOfFile) {
    const Lines base = BaseLines();
    const std::string tail = "x" + CtrlZ + "\r\n99\r\n\n\xff";
    ExpectReadsAs({
        Rejected("empty file", "", 20),
        Rejected("ends after line 19", Join(base, 1, 19), 20),
        Rejected("ends after line 84", Join(base, 1, 84), 85),
        Rejected("Ctrl-Z in line 30", FileWith({{30, "ab" + CtrlZ + "cd"}}), 33),
        // The part of the line before the Ctrl-Z is read.
        Rejected("Ctrl-Z right after a value", FileWith({{20, "3" + CtrlZ + "0"}}), 26),
        Accepted("anything after line 85", BaseFile() + tail),
        Accepted("Ctrl-Z after line 85", BaseFile() + CtrlZ),
    });
}

TEST(ReadParametersTest, LongLines) {
    ExpectReadsAs({
        // Were the line cut into pieces of 255, the digit behind the kept
        // part would become line 20.
        Accepted("free line over 255",
                 FileWith({{19, std::string(255, 'x') + "7" + std::string(300, 'y')}})),
        Accepted("free line over a read buffer",
                 FileWith({{19, std::string(3 * ParameterReadBufferSize, 'x')}})),
        Accepted("value line over 255", FileWith({{20, "3" + std::string(5000, 'x')}}),
                 BaseWith(20, 3)),
    });
}

// Nothing beyond MaxParameterFileBytes is read: with line 85 "10" as the
// file's last bytes, one byte too many cuts its "0" off.
TEST(ReadParametersTest, ReadBound) {
    Lines lines = BaseLines();
    lines[85] = "10";
    const std::size_t unpadded = Join(lines, 1, 84).size() + 2;
    auto paddedTo = [&](std::size_t size) {
        Lines padded = lines;
        padded[19] += std::string(size - unpadded, 'x');
        return Join(padded, 1, 84) + "10";
    };
    ExpectReadsAs({
        Accepted("ends at the bound", paddedTo(MaxParameterFileBytes), BaseWith(85, 10)),
        Accepted("one byte over", paddedTo(MaxParameterFileBytes + 1), BaseWith(85, 1)),
        Rejected("two bytes over", paddedTo(MaxParameterFileBytes + 2), 85),
    });
}

TEST(ReadParametersTest, AcceptedValues) {
    ExpectReadsAs({
        AcceptedValue(20, "0", 0),    AcceptedValue(20, "3", 3),    AcceptedValue(26, "0", 0),
        AcceptedValue(33, "2", 2),    AcceptedValue(33, "4", 4),    AcceptedValue(33, "08", 8),
        AcceptedValue(43, "1", 1),    AcceptedValue(52, "0", 0),    AcceptedValue(52, "00", 0),
        AcceptedValue(52, "7", 7),    AcceptedValue(52, "07", 7),   AcceptedValue(52, "7a", 7),
        AcceptedValue(52, "29", 29),  AcceptedValue(56, "0", 0),    AcceptedValue(56, "99", 99),
        AcceptedValue(56, "123", 12), AcceptedValue(56, "100", 10), AcceptedValue(61, "0", 0),
        AcceptedValue(61, "35", 35),  AcceptedValue(70, "3", 3),    AcceptedValue(70, "03", 3),
        AcceptedValue(70, "20", 20),  AcceptedValue(76, "0", 0),    AcceptedValue(76, "15", 15),
        AcceptedValue(85, "0", 0),    AcceptedValue(85, "10", 10),
    });
}

TEST(ReadParametersTest, RejectedValues) {
    ExpectReadsAs({
        RejectedValue(20, "4"),  RejectedValue(20, "123"), RejectedValue(20, " 1"),
        RejectedValue(20, ""),   RejectedValue(26, "2"),   RejectedValue(33, "3"),
        RejectedValue(33, "16"), RejectedValue(33, "0"),   RejectedValue(43, "2"),
        RejectedValue(52, "8"),  RejectedValue(52, "5"),   RejectedValue(52, "31"),
        RejectedValue(52, "30"), RejectedValue(56, "-1"),  RejectedValue(56, ""),
        RejectedValue(61, "36"), RejectedValue(70, "2"),   RejectedValue(70, "21"),
        RejectedValue(76, "16"), RejectedValue(85, "11"),  RejectedValue(85, ""),
    });
}

TEST(ReadParametersTest, FirstBadLineWins) {
    ExpectReadsAs({
        Rejected("33 and 70 bad", FileWith({{33, "3"}, {70, "2"}}), 33),
        Rejected("20 and 26 bad", FileWith({{26, ""}, {20, "9"}}), 20),
    });
}

TEST(ReadParametersTest, ReadFailure) {
    const std::string file = BaseFile();
    ModelParams params{};

    MemorySource failsInLine10(file, Join(BaseLines(), 1, 9).size() + 3);
    EXPECT_EQ(ReadParameters(failsInLine10, params).Status, ParameterStatus::ReadError);

    // Nothing after line 85 is taken from the source, not even the LF of
    // its CR LF: a failure there must go unnoticed.
    MemorySource failsAfterLine85(file, file.size() - 1);
    const ParameterReadResult result = ReadParameters(failsAfterLine85, params);
    ExpectRead(Accepted("failure after the CR of line 85", file), result, params);
}

// ---------------------------------------------------------------------------
// ReadParameterFile, in a directory of its own, with the console on pipes.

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

class ReadParameterFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previousDir_, sizeof previousDir_), nullptr);
        std::string dir = ::testing::TempDir() + "psk_parameter_XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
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
        unlink(ParameterFileName);
        rmdir(ParameterFileName);
        EXPECT_EQ(chdir(previousDir_), 0);
        rmdir(dir_.c_str());
    }

    static void WriteParameterFile(const std::string& contents) {
        std::ofstream(ParameterFileName, std::ios::binary) << contents;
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
        const std::optional<ModelParams> params = ReadParameterFile();
        EXPECT_EQ(params.has_value(), accepted);
        EXPECT_EQ(LowestFreeDescriptor(), freeDescriptor_);
        EXPECT_EQ(ConsoleOutput(), output);
        EXPECT_EQ(QueuedInput(), "k");
        return params;
    }

  private:
    char previousDir_[4096];
    std::string dir_;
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
    lines[19] = std::string(ParameterReadBufferSize - 1 - before, 'x');
    const std::string file = Join(lines, 1, LastParameterLine);
    ASSERT_EQ(file.substr(ParameterReadBufferSize - 1, 2), "\r\n");
    WriteParameterFile(file);
    const std::optional<ModelParams> params = ExpectRun(true, "");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), BaseValues);
}

TEST_F(ReadParameterFileTest, LinesOverSeveralReads) {
    WriteParameterFile(FileWith({{19, std::string(3 * ParameterReadBufferSize + 7, 'x')},
                                 {20, "1" + std::string(2 * ParameterReadBufferSize, 'y')}}));
    const std::optional<ModelParams> params = ExpectRun(true, "");
    ASSERT_TRUE(params);
    EXPECT_EQ(FieldsOf(*params), BaseWith(20, 1));
}

std::string SampleFileText() {
    std::ifstream in(PSK_SOURCE_DIR "/PSK1207m.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ReadParameterFileTest, SampleFile) {
    const std::string text = SampleFileText();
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
}  // namespace psk
