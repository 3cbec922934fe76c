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

#include <cstddef>
#include <optional>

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

enum class ParameterStatus { Ok, BadLine, ReadError };

struct ParameterReadResult {
    ParameterStatus Status;
    int LineNumber;  // the bad value line with BadLine; the line being read with ReadError
};

// Reads lines 1..85 from the source and checks the ten value lines in file
// order, stopping at the first bad one. Writes nothing to the console.
ParameterReadResult ReadParameters(ByteSource& source, ModelParams& params);

// Clears the console, reads and checks PSK1207m.txt in the current
// directory, reports a failure on the console and waits for a key. Returns
// the parameters only when all ten values were accepted.
std::optional<ModelParams> ReadParameterFile();

}  // namespace psk
