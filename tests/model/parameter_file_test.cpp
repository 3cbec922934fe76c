#include "model/parameter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/parameter_files.h"
#include "support/sample_file.h"

namespace psk::model {
namespace {

using namespace psk::testing;

// ---------------------------------------------------------------------------
// ParseLeadingNumber

TEST(ParseLeadingNumberTest, OnlyTheFirstTwoCharactersCount) {
    struct Case {
        std::string Line;
        bool Found;
        int Value;
    };
    // One or two digits at the very start make the number, and what follows is ignored: "123"
    // gives 12 and "7 9" gives 7. '/' and ':' are the characters just before '0' and just after
    // '9', where a range check that is off by one would show. "\xb2" is negative where char is
    // signed. The zero byte and the "1" are separate literals, because "\01" would be one octal
    // escape, and the length 2 keeps the string from ending at the zero byte.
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
        // Value has a meaning only when a number was found, so it is not compared otherwise.
        if (c.Found) {
            EXPECT_EQ(number.Value, c.Value);
        }
    }
}

TEST(ParseLeadingNumberTest, StopsAtTheGivenLength) {
    // The digit 8 lies behind the given length, so reading it would give 78 instead of 7.
    const char text[] = "78";
    const LeadingNumber number = ParseLeadingNumber(text, 1);
    EXPECT_TRUE(number.Found);
    EXPECT_EQ(number.Value, 7);
    EXPECT_FALSE(ParseLeadingNumber(text, 0).Found);
}

// Ok decides which of the last two members counts; the helpers below fill the other with 0 or
// leave it empty.
struct FileCase {
    std::string Name;
    std::string Contents;
    bool Ok;
    int BadLine;    // when not Ok
    Fields Values;  // when Ok
};

// Without `values` the file must read as the base values, which suits changes to free lines and
// line ends.
FileCase Accepted(std::string name, std::string contents, Fields values = BaseValues) {
    return {std::move(name), std::move(contents), true, 0, values};
}

// Value line `line` written as `text` is accepted with `value`.
FileCase AcceptedValue(int line, std::string text, int value) {
    return Accepted("line " + std::to_string(line) + " \"" + text + "\"", FileWith({{line, text}}),
                    BaseWith(line, value));
}

FileCase Rejected(std::string name, std::string contents, int badLine) {
    return {std::move(name), std::move(contents), false, badLine, {}};
}

// The changed line is itself the one expected in the error, since the other lines keep their good
// base values.
FileCase RejectedValue(int line, std::string text) {
    return Rejected("line " + std::to_string(line) + " \"" + text + "\"", FileWith({{line, text}}),
                    line);
}

void ExpectReadsAs(const std::vector<FileCase>& cases) {
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const ParameterParse parse = ParseParameterFile(c.Contents);
        ASSERT_EQ(parse.Parsed.has_value(), c.Ok);
        // The reader of the program's own files reads the same.
        const auto good = ParseGoodParameterFile(c.Contents);
        ASSERT_EQ(good.has_value(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(FieldsOf(parse.Parsed->Params), c.Values);
            EXPECT_EQ(FieldsOf(good->Params), c.Values);
        } else {
            ASSERT_TRUE(parse.BadLine);
            EXPECT_EQ(parse.BadLine->LineNumber, c.BadLine);
            EXPECT_EQ(parse.Parsed.error().Kind, ProblemKind::BadInput);
        }
    }
}

TEST(ParseParameterFileTest, LineEnds) {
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

TEST(ParseParameterFileTest, EndOfFile) {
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

// The excess of a long line has to be dropped up to its line end, or the lines after it would be
// counted wrongly.
TEST(ParseParameterFileTest, LongLines) {
    ExpectReadsAs({
        // Were the line cut into pieces of 255, the digit behind the kept
        // part would become line 20.
        Accepted("free line over 255",
                 FileWith({{19, std::string(255, 'x') + "7" + std::string(300, 'y')}})),
        Accepted("free line of many kilobytes", FileWith({{19, std::string(12288, 'x')}})),
        Accepted("value line over 255", FileWith({{20, "3" + std::string(5000, 'x')}}),
                 BaseWith(20, 3)),
    });
}

// Nothing beyond MaxParameterFileBytes is read: with line 85 "10" as the
// file's last bytes, one byte too many cuts its "0" off.
TEST(ParseParameterFileTest, ReadBound) {
    Lines lines = BaseLines();
    lines[85] = "10";
    // The 2 is for the "10" that is added without a line end.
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

// The limits of the ranges are here and their outer neighbours in the next test, so a limit moved
// by one fails in one of the two: WindowStart takes 35 and refuses 36.
TEST(ParseParameterFileTest, AcceptedValues) {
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

TEST(ParseParameterFileTest, RejectedValues) {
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

TEST(ParseParameterFileTest, FirstBadLineWins) {
    ExpectReadsAs({
        Rejected("33 and 70 bad", FileWith({{33, "3"}, {70, "2"}}), 33),
        Rejected("20 and 26 bad", FileWith({{26, ""}, {20, "9"}}), 20),
    });
}

// The sample file with line `number` taken out, or a blank line put in
// before it.
std::string SampleChangedAt(int number, bool removed) {
    std::string sample = ReadFile(std::filesystem::path(PSK_SOURCE_DIR) / "PSK1207m.txt");
    std::size_t start = 0;
    // Each turn moves `start` behind one more line end, so it finishes on the first character of
    // line `number`; for 1 it stays 0. The sample needs CR LF line ends and at least that many
    // lines, since a failed find gives npos, and npos + 2 wraps round to 1.
    for (int n = 1; n < number; ++n)
        start = sample.find("\r\n", start) + 2;
    if (removed) return sample.erase(start, sample.find("\r\n", start) + 2 - start);
    return sample.insert(start, "\r\n");
}

TEST(ParseParameterFileTest, SaysWhatIsWrongAndWhatMayHaveCausedIt) {
    const std::string moved = "; value lines are lines 20, 26, 33, 43, 52, 56, 61, 70, 76 and 85: "
                              "was a line added or removed above line ";
    const struct {
        std::string Contents;
        std::string Says;
    } cases[] = {
        {FileWith({{33, "3"}}), "p.txt line 33: PhaseLevels must be 2, 4 or 8, found \"3\""},
        {FileWith({{61, "369"}}),
         "p.txt line 61: WindowStart must be 0 to 35, found \"369\" (read as 36)"},
        {FileWith({{70, ""}}), "p.txt line 70: EchoDelay must be 3 to 20, found an empty line"},
        // Blanks before the digits: the number is there, but not where it is read.
        {FileWith({{20, " 1 value"}}), "p.txt line 20: PhaseMode must be 0 to 3, found \" 1\"; "
                                       "a value line must begin with its digits"},
        {FileWith({{56, "\t5"}}), "p.txt line 56: NoiseLevel must be 0 to 99, found \"\t5\"; "
                                  "a value line must begin with its digits"},
        // Text on a value line: a line was taken out or put in above it.
        {SampleChangedAt(30, true), "p.txt line 33: PhaseLevels must be 2, 4 or 8, found \"" +
                                        std::string(20, '-') + "\"" + moved + "33?"},
        // Not a number behind the blanks: the text of another line.
        {SampleChangedAt(22, false),
         "p.txt line 26: FrameModulation must be 0 or 1, found \"  0:\"" + moved + "26?"},
        {FileWith({{43, "x\x1b[2J"}}),
         "p.txt line 43: RandomSymbols must be 0 or 1, found \"x\x1b[2J\"" + moved + "43?"},
        {"", "p.txt: the file is empty (a parameter file has at least 85 lines)"},
    };
    for (const auto& c : cases) {
        const ParameterParse parse = ParseParameterFile(c.Contents, "p.txt");
        ASSERT_FALSE(parse.Parsed) << c.Says;
        EXPECT_EQ(parse.Parsed.error().Text, c.Says);
    }
}

// A file that is no parameter file (a build file, notes, a table of
// figures) is told so, never how to convert or mend it, whatever its line
// ends; a parameter file with LF line ends, or with a line put in above the
// first value, is still told what it was told before.
TEST(DescribeParameterErrorTest, AFileThatIsNoParameterFileIsToldSo) {
    const std::string none =
        "p.txt: does not look like a parameter file, which holds ten numbers among lines of "
        "text (on lines 20, 26, 33, 43, 52, 56, 61, 70, 76 and 85)";
    const std::string convert =
        "p.txt: its lines end in LF alone; lines must end in CR or CR LF (convert with: sed -i "
        "'s/\\r*$/\\r/' p.txt)";
    const auto numbered = [](const std::string& form) {
        Lines lines(101);
        for (int n = 1; n <= 100; ++n) {
            const std::string number = std::to_string(n);
            std::string line = form;
            for (std::size_t at; (at = line.find('N')) != std::string::npos;)
                line.replace(at, 1, number);
            lines[n] = line;
        }
        return lines;
    };
    const Lines text = numbered("set(PART_N ON)");
    Lines oneNumber = text;
    oneNumber[76] = "7 lines";
    const struct {
        std::string Name;
        std::string Contents;
        std::string Says;
    } cases[] = {
        {"text, LF", Join(text, 1, 100, "\n"), none},
        {"text, CR LF", Join(text, 1, 100), none},
        {"text, CR", Join(text, 1, 100, "\r"), none},
        {"text without a line end", "cmake_minimum_required(VERSION 3.25)", none},
        {"ends before line 20", Join(BaseLines(), 1, 19), none},
        // Lines that begin with digits, but not as a value line does.
        {"a numbered list", Join(numbered("N. step N"), 1, 100, "\n"), none},
        {"dates", Join(numbered("2024-01-N"), 1, 100, "\n"), none},
        // Numbers on every line: a table of figures.
        {"a table", Join(numbered("N 4.5 6"), 1, 100, "\n"), none},
        {"a table, CR LF", Join(numbered("N 4.5 6"), 1, 100), none},
        // One number line is enough to be taken for a parameter file.
        {"text with a number on line 76, LF", Join(oneNumber, 1, 100, "\n"), convert},
        {"the sample, LF", Join(BaseLines(), 1, 85, "\n"), convert},
        {"a line put in above line 20", Join(BaseLines(), 1, 85, "\r\n").insert(0, "title\r\n"),
         "p.txt line 20: PhaseMode must be 0 to 3, found \"free\"; value lines are lines 20, 26, "
         "33, 43, 52, 56, 61, 70, 76 and 85: was a line added or removed above line 20?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ParameterParse parse = ParseParameterFile(c.Contents, "p.txt");
        ASSERT_FALSE(parse.Parsed);
        ASSERT_TRUE(parse.BadLine);
        EXPECT_EQ(parse.BadLine->LineNumber, 20);
        EXPECT_EQ(parse.Parsed.error().Text, c.Says);
    }
}

TEST(ReplaceValueDigits, OnlyTheDigitsThatWereReadChange) {
    // "05" keeps two digits, so does the run-on "100" (read as 10): a digit
    // after the number must not join the new one.
    const std::string file =
        testing::SampleWith({{70, "05 EchoDelay"}, {56, "100 noise"}, {61, "7.5"}, {85, "0"}});
    const ParameterParse parse = ParseParameterFile(file);
    ASSERT_TRUE(parse.Parsed);
    // The values as read are kept beside the changed ones for the second check at the end.
    const ModelParams read = parse.Parsed->Params;
    ModelParams changed = read;
    changed.EchoDelay = 7;
    changed.NoiseLevel = 3;
    changed.WindowStart = 12;
    changed.EchoExtraDelay = 10;
    // EchoDelay 7 is written as "07" to fill the two digits of "05". NoiseLevel 3 becomes "03"
    // before the leftover "0"; a bare "3" would make "30" and read back as 30. The single digits
    // of "7.5" and "0" grow to two, and the text behind them moves along.
    const std::string expected =
        testing::SampleWith({{70, "07 EchoDelay"}, {56, "030 noise"}, {61, "12.5"}, {85, "10"}});
    EXPECT_EQ(ReplaceValueDigits(file, parse.Parsed->Values, changed), expected);
    // Writing back the values just read must give the same bytes, so "05" may not shrink to "5".
    EXPECT_EQ(ReplaceValueDigits(file, parse.Parsed->Values, read), file);
}

}  // namespace
}  // namespace psk::model
