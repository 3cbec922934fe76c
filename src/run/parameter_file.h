// The parameter file PSK1207m.txt: ten run parameters on fixed lines of a
// line-numbered text file.
//
// Format: lines end at CR; a LF right after that CR belongs to the line
// end, any other LF is an ordinary character. A Ctrl-Z (26) ends the file.
// Lines are numbered from 1 and exactly lines 1..85 are read; a line
// beyond the end of the file reads as empty. Of each line at most the first
// 255 characters are kept. The value lines are 20, 26, 33, 43, 52, 56, 61,
// 70, 76 and 85; each starts with one or two decimal digits. Only the first
// MaxParameterFileBytes bytes are read: whatever follows counts as the end
// of the file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"

namespace psk {

constexpr const char* ParameterFileName = "PSK1207m.txt";
constexpr int LastParameterLine = 85;
constexpr int MaxLineText = 255;
// Far above anything a real parameter file holds.
constexpr std::size_t MaxParameterFileBytes = std::size_t{1} << 20;
// Bytes taken from the file per read().
constexpr std::size_t ParameterReadBufferSize = 4096;

// The value of a value line: 0..99, or Found == false when the line holds
// no number. Only the first two characters count.
struct LeadingNumber {
    bool Found;
    int Value;
    int Digits;  // how many were read: 1 or 2 (0 without a number)
};
LeadingNumber ParseLeadingNumber(const char* line, std::size_t length);

// Where the bytes of the file come from. Next() returns the next byte
// (0..255), EndOfInput at the end, or ReadFailure when reading failed.
struct ByteSource {
    static constexpr int EndOfInput = -1;
    static constexpr int ReadFailure = -2;
    virtual int Next() = 0;
    virtual ~ByteSource() = default;
};

// The bytes of a file already in memory.
class MemoryByteSource final : public ByteSource {
  public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    int Next() override {
        return next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_++]) : EndOfInput;
    }

  private:
    std::string_view bytes_;
    std::size_t next_ = 0;
};

// The whole of a regular file (or a link to one), at most `limit` bytes;
// nothing when it cannot be opened or read, is no regular file, or is longer.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit);

enum class ParameterStatus { Ok, BadLine, ReadError };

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

struct ParameterReadResult {
    ParameterStatus Status;
    int LineNumber;  // the bad value line with BadLine; the line being read with ReadError
    // With BadLine: the field of that line (index into ParameterFields) and
    // the start of the line as found (up to the first blank).
    int Field = -1;
    std::string Found;
    // The bytes read held LF characters but not a single CR: a file whose
    // lines end in LF alone, read as one single line.
    bool LineFeedsOnly = false;
    std::vector<RunOnNumber> RunOns;  // in file order, up to the bad line
    // With Ok: the digits of every value line, in the order of ParameterFields.
    std::array<ValueDigits, ParameterCount> Values{};
};

// Reads lines 1..85 from the source and checks the ten value lines in file
// order, stopping at the first bad one. Writes nothing to the console.
ParameterReadResult ReadParameters(ByteSource& source, ModelParams& params);

// The diagnostic lines for standard error, without their line ends. `path`
// names the file as it was given.
std::string DescribeBadLine(const std::string& path, const ParameterReadResult& result);
std::string DescribeRunOn(const std::string& path, const RunOnNumber& runOn);

// How a failed read is reported: on the console (cleared first) with a
// prompt and a wait for a key, or without the wait; or, for a batch job
// whose standard output carries results, on standard error alone, without
// the prompt, the wait or clearing the terminal.
enum class ReadStyle { WaitForKey, NoWait, Batch };

// Clears the console, reads and checks the parameter file at `path`
// (ParameterFileName: PSK1207m.txt in the current directory), and reports
// a failure on the console, then waits for a key: as `style` says.
// Standard error gets one line more that says what is wrong (and a warning
// for each run-on number). Returns the parameters only when all ten values
// were accepted.
std::optional<ModelParams> ReadParameterFile(const std::string& path = ParameterFileName,
                                             ReadStyle style = ReadStyle::WaitForKey);

}  // namespace psk
