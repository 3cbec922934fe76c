// The parameter file PSK1207m.txt: ten run parameters on fixed lines of a
// line-numbered text file, parsed from its bytes. Reading the file is the
// caller's (see io/file_reading.h); nothing here touches the system.
//
// Format: lines end at CR; a LF right after that CR belongs to the line
// end, any other LF is an ordinary character. A Ctrl-Z (26) ends the file.
// Lines are numbered from 1 and exactly lines 1..85 are read; a line
// beyond the end of the file reads as empty. Of each line at most the first
// 255 characters are kept. The value lines are 20, 26, 33, 43, 52, 56, 61,
// 70, 76 and 85; each starts with one or two decimal digits. Only the first
// MaxParameterFileBytes bytes count: whatever follows is the end of the file.
//
// Usage:
//   const ParameterParse parse = ParseParameterFile(bytes, path);
//   for (const RunOnNumber& r : parse.RunOns) ...warn: DescribeRunOn(path, r)
//   if (!parse.Parsed) ...fail: parse.Parsed.error().Text, at parse.BadLine->LineNumber
//   else ...run with parse.Parsed->Params
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "model/problem.h"

namespace psk::model {

constexpr const char* ParameterFileName = "PSK1207m.txt";
constexpr int LastParameterLine = 85;
constexpr int MaxLineText = 255;
// Far above anything a real parameter file holds.
constexpr std::size_t MaxParameterFileBytes = std::size_t{1} << 20;

// The value of a value line: 0..99, or Found == false when the line holds
// no number. Only the first two characters count.
struct LeadingNumber {
    bool Found;
    int Value;
    int Digits;  // how many were read: 1 or 2 (0 without a number)
};
LeadingNumber ParseLeadingNumber(const char* line, std::size_t length);

// A value line whose number runs on into more digits or a decimal point
// ("100", "1.5"): only its first digits count.
struct RunOnNumber {
    int LineNumber;
    std::string Text;  // the number as the line has it
    int Value;         // what was read
};

// Where the number of a value line stands in the file: the byte offset of
// its first digit and how many digits were read (1 or 2).
struct ValueDigits {
    std::size_t Offset;
    int Count;
};

// What a parameter file holds once every value was accepted.
struct ParameterFileContents {
    ModelParams Params;
    // The digits of every value line, in the order of ParameterFields.
    std::array<ValueDigits, ParameterCount> Values;
};

enum class ParameterErrorKind {
    BadValue,         // the value line holds no accepted value
    LineEndsLfAlone,  // the bytes held LF characters but not a single CR:
                      // a file whose lines end in LF alone, read as one line
    EmptyFile,        // not a single byte: the first value line is missing
    NotAParameterFile,  // of lines 1..85, read with CR line ends or, with no
                        // CR, with LF ones, none begins as a value line
                        // does (a number, then a blank or the line's end),
                        // or more than 20 do
};

// The first value line that was not accepted, in parts.
struct ParameterError {
    ParameterErrorKind Kind;
    int LineNumber;
    int Field;          // index into ParameterFields
    std::string Found;  // the start of the line as found (up to the first blank)
};

struct ParameterParse {
    // The contents, or a BadInput problem whose text says what is wrong with
    // the first bad value line and what may have caused it.
    Expected<ParameterFileContents, Problem> Parsed;
    // That line in parts, for a caller that shows them apart (its number,
    // the field): set exactly when Parsed failed.
    std::optional<ParameterError> BadLine;
    std::vector<RunOnNumber> RunOns;  // in file order, up to a bad line
};

// Reads lines 1..85 from `bytes` and checks the ten value lines in file
// order, stopping at the first bad one. `path` names the file in the
// problem's text as it was given.
ParameterParse ParseParameterFile(std::string_view bytes,
                                  const std::string& path = ParameterFileName);

// The contents of bytes that the program itself vouches for (the sample
// that the build checks, a file it has just rewritten from good values);
// none where they are not a good parameter file after all. No word of why:
// nothing there is the user's to mend, and the browser page's module does
// without the explanations' code.
std::optional<ParameterFileContents> ParseGoodParameterFile(std::string_view bytes);

// The warning for a run-on number, without a line end. As in a problem's
// text, the path and the file's bytes are repeated as they are (the
// console escapes what a terminal must not get).
std::string DescribeRunOn(const std::string& path, const RunOnNumber& runOn);

// `bytes` with the value digits at `values` replaced by those of `params`.
// A value read from two digits keeps two ("05" becomes "07"), so that a
// digit or a decimal point after it cannot join the new number.
std::string ReplaceValueDigits(std::string_view bytes,
                               const std::array<ValueDigits, ParameterCount>& values,
                               const ModelParams& params);

}  // namespace psk::model
