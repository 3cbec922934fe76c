// Reader of the parameter file PSK1207m.txt. See parameter_file.h for the
// file format.
#include "run/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "display/console.h"

namespace psk {

ModelParams Params{};

namespace {

// Every message the reader writes.
constexpr const char* NotFoundMessage = "file PSK1207m.txt not found";
constexpr const char* NotFoundPrompt = "for exit press any key";
constexpr const char* BadLineMessage = "Error in file PSK1207m.txt line number ";
constexpr const char* BadLinePrompt = "  Press any key for exit";

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepted values of the fields. Parsed values are never negative.
bool IsPhaseMode(int v) {
    return v <= 3;
}
bool IsZeroOrOne(int v) {
    return v <= 1;
}
bool IsPhaseLevels(int v) {
    return v == 2 || v == 4 || v == 8;
}
// 0 sends all subcarriers; otherwise the harmonic of one subcarrier.
bool IsSingleHarmonic(int v) {
    return v == 0 || (v % 2 == 1 && v >= 7 && v <= 29);
}
bool IsNoiseLevel(int) {
    return true;
}  // every parsed value, 0..99
bool IsWindowStart(int v) {
    return v <= 35;
}
bool IsEchoDelay(int v) {
    return v >= 3 && v <= 20;
}
bool IsEchoGain(int v) {
    return v <= 15;
}
bool IsEchoExtraDelay(int v) {
    return v <= 10;
}

struct ValueLine {
    int Line;
    std::int16_t ModelParams::*Field;
    bool (*Accepts)(int);
    const char* Name;  // the field's name, as ListParameters gives it
};

// In file order: the reader stops at the first bad line.
constexpr ValueLine ValueLines[] = {
    {20, &ModelParams::PhaseMode, IsPhaseMode, "PhaseMode"},
    {26, &ModelParams::FrameModulation, IsZeroOrOne, "FrameModulation"},
    {33, &ModelParams::PhaseLevels, IsPhaseLevels, "PhaseLevels"},
    {43, &ModelParams::RandomSymbols, IsZeroOrOne, "RandomSymbols"},
    {52, &ModelParams::SingleHarmonic, IsSingleHarmonic, "SingleHarmonic"},
    {56, &ModelParams::NoiseLevel, IsNoiseLevel, "NoiseLevel"},
    {61, &ModelParams::WindowStart, IsWindowStart, "WindowStart"},
    {70, &ModelParams::EchoDelay, IsEchoDelay, "EchoDelay"},
    {76, &ModelParams::EchoGain, IsEchoGain, "EchoGain"},
    {LastParameterLine, &ModelParams::EchoExtraDelay, IsEchoExtraDelay, "EchoExtraDelay"},
};
static_assert(std::size(ValueLines) == ParameterCount);

// Splits the source into lines. Never reads past the end of the line it
// returns: whether a LF follows a CR is looked at when the next line is
// read, so nothing after line 85 is ever taken from the file.
class LineReader {
  public:
    explicit LineReader(ByteSource& source) : source_(source) {}

    // Reads the next line into Text()/Length(); a line beyond the end of the
    // file is empty. False when reading failed.
    bool Next() {
        length_ = 0;
        if (ended_) return true;
        for (bool first = true;; first = false) {
            const int byte = source_.Next();
            if (byte == ByteSource::ReadFailure) return false;
            if (byte == ByteSource::EndOfInput || byte == CtrlZ) {
                ended_ = true;
                return true;
            }
            const char c = static_cast<char>(byte);
            if (first && afterCarriageReturn_ && c == LineFeed) continue;
            if (c == CarriageReturn) {
                afterCarriageReturn_ = true;
                return true;
            }
            // Past the kept part the line is skipped up to its end.
            if (length_ < MaxLineText) text_[length_++] = c;
        }
    }

    const char* Text() const { return text_; }
    std::size_t Length() const { return length_; }

  private:
    ByteSource& source_;
    char text_[MaxLineText];
    std::size_t length_ = 0;
    bool ended_ = false;                // physical end or Ctrl-Z reached
    bool afterCarriageReturn_ = false;  // the last line ended at a CR
};

// Bytes of an open file, read a buffer at a time.
class FileByteSource final : public ByteSource {
  public:
    explicit FileByteSource(int fd) : fd_(fd) {}

    int Next() override {
        if (next_ == filled_ && !Fill()) return failed_ ? ReadFailure : EndOfInput;
        return buffer_[next_++];
    }

  private:
    bool Fill() {
        if (failed_ || ended_) return false;
        for (;;) {
            const ssize_t n = read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                next_ = 0;
                filled_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            (n == 0 ? ended_ : failed_) = true;
            return false;
        }
    }

    int fd_;
    unsigned char buffer_[ParameterReadBufferSize];
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Opens the file for reading when it is a regular file (or a link to one).
// A named pipe would block the open until someone writes to it, and a
// device such as /dev/zero could be read for ever: neither is a parameter
// file, and both are treated like a file that cannot be read. Returns -1
// on any failure.
int OpenRegularFile(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Both failure reports end in a prompt and a wait for one key.
bool PromptAndWait(const char* prompt) {
    WriteLine(prompt);
    WaitForKeyPress();
    return false;
}

bool ReportNotFound() {
    WriteLine(NotFoundMessage);
    return PromptAndWait(NotFoundPrompt);
}

bool ReportBadLine(int lineNumber) {
    WriteLine(BadLineMessage, lineNumber);
    return PromptAndWait(BadLinePrompt);
}

}  // namespace

LeadingNumber ParseLeadingNumber(const char* line, std::size_t length) {
    if (length == 0 || !IsDigit(line[0])) return {false, 0};
    int value = line[0] - '0';
    if (length >= 2 && IsDigit(line[1])) value = 10 * value + (line[1] - '0');
    return {true, value};
}

std::array<ParameterEntry, ParameterCount> ListParameters(const ModelParams& params) {
    std::array<ParameterEntry, ParameterCount> entries{};
    for (int i = 0; i < ParameterCount; ++i)
        entries[i] = {ValueLines[i].Name, params.*ValueLines[i].Field};
    return entries;
}

ParameterReadResult ReadParameters(ByteSource& source, ModelParams& params) {
    LineReader lines(source);
    int lineNumber = 0;
    for (const ValueLine& valueLine : ValueLines) {
        while (lineNumber < valueLine.Line) {
            ++lineNumber;
            if (!lines.Next()) return {ParameterStatus::ReadError, lineNumber};
        }
        const LeadingNumber number = ParseLeadingNumber(lines.Text(), lines.Length());
        if (!number.Found || !valueLine.Accepts(number.Value))
            return {ParameterStatus::BadLine, lineNumber};
        params.*valueLine.Field = static_cast<std::int16_t>(number.Value);
    }
    return {ParameterStatus::Ok, 0};
}

bool ReadParameterFile() {
    ClearScreen();
    const int fd = OpenRegularFile(ParameterFileName);
    if (fd < 0) return ReportNotFound();

    FileByteSource source(fd);
    const ParameterReadResult result = ReadParameters(source, Params);
    close(fd);

    switch (result.Status) {
    case ParameterStatus::Ok:
        return true;
    case ParameterStatus::BadLine:
        return ReportBadLine(result.LineNumber);
    case ParameterStatus::ReadError:
        // A file that cannot be read is reported like one that cannot be
        // opened: the user's remedy is the same.
        break;
    }
    return ReportNotFound();
}

}  // namespace psk
