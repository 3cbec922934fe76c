// Reader of the parameter file, PSK1207m.txt unless the run names another.
// See parameter_file.h for the file format.
#include "run/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "display/console.h"

namespace psk {

namespace {

// Every message the reader writes; the file is named as it was given.
std::string NotFoundMessage(const std::string& path) {
    return "file " + path + " not found";
}
constexpr const char* NotFoundPrompt = "for exit press any key";
std::string BadLineMessage(const std::string& path) {
    return "Error in file " + path + " line number ";
}
constexpr const char* BadLinePrompt = "  Press any key for exit";

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The file line of each field of ParameterFields, in the same order: the
// reader takes them in file order and stops at the first bad line.
constexpr int ValueLineNumbers[ParameterCount] = {20, 26, 33, 43, 52,
                                                  56, 61, 70, 76, LastParameterLine};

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
        start_ = taken_;
        if (ended_) return true;
        for (bool first = true;; first = false) {
            // What lies beyond the bound counts as the end of the file, so
            // that a huge file without line ends is not read to its end.
            const int byte =
                taken_ < MaxParameterFileBytes ? source_.Next() : ByteSource::EndOfInput;
            if (byte == ByteSource::ReadFailure) return false;
            if (byte == ByteSource::EndOfInput || byte == CtrlZ) {
                ended_ = true;
                return true;
            }
            ++taken_;
            const char c = static_cast<char>(byte);
            if (c == LineFeed) sawLineFeed_ = true;
            if (first && afterCarriageReturn_ && c == LineFeed) {
                start_ = taken_;
                continue;
            }
            if (c == CarriageReturn) {
                afterCarriageReturn_ = true;
                sawCarriageReturn_ = true;
                return true;
            }
            // Past the kept part the line is skipped up to its end.
            if (length_ < MaxLineText) text_[length_++] = c;
        }
    }

    const char* Text() const { return text_; }
    std::size_t Length() const { return length_; }
    // Where the line's first byte lies in the file.
    std::size_t Start() const { return start_; }
    // LF characters were read, and not a single CR.
    bool LineFeedsOnly() const { return sawLineFeed_ && !sawCarriageReturn_; }

  private:
    ByteSource& source_;
    char text_[MaxLineText];
    std::size_t length_ = 0;
    std::size_t start_ = 0;
    std::size_t taken_ = 0;             // bytes taken from the source
    bool ended_ = false;                // physical end or Ctrl-Z reached
    bool afterCarriageReturn_ = false;  // the last line ended at a CR
    bool sawLineFeed_ = false;
    bool sawCarriageReturn_ = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The start of a line up to the blank after its first word, as the
// messages show it: blanks before the word are shown too, since they are
// what is wrong with a line like " 1".
std::string LeadingWord(const char* line, std::size_t length) {
    constexpr std::size_t MaxShown = 20;
    std::size_t end = 0;
    while (end < length && end < MaxShown && IsBlank(line[end]))
        ++end;
    while (end < length && end < MaxShown && !IsBlank(line[end]))
        ++end;
    return {line, end};
}

// A number of one or two digits followed by a further digit or a decimal
// point: the line means more than the reader takes from it.
bool RunsOn(const char* line, std::size_t length, const LeadingNumber& number) {
    const std::size_t digits = static_cast<std::size_t>(number.Digits);
    return length > digits && (IsDigit(line[digits]) || line[digits] == '.');
}

// Bytes of the file shown on a terminal: control characters and bytes
// beyond ASCII are written as \xNN, so that a file cannot send escape
// sequences to the user's terminal.
std::string Printable(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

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

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
    const int fd = OpenRegularFile(path.c_str());
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[ParameterReadBufferSize];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
            close(fd);
            if (n == 0) return bytes;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

namespace {

// Both failure reports end in a prompt and, unless the run is not to wait,
// a wait for one key.
// A batch job's reports go to standard error alone, without the prompt:
// its standard output may be a file of results.
std::nullopt_t PromptAndWait(const char* prompt, ReadStyle style) {
    if (style == ReadStyle::Batch) return std::nullopt;
    WriteLine(prompt);
    if (style == ReadStyle::WaitForKey) WaitForKeyPress();
    return std::nullopt;
}

std::nullopt_t ReportNotFound(const std::string& path, ReadStyle style) {
    if (style == ReadStyle::Batch)
        WriteErrorLine(NotFoundMessage(path).c_str());
    else
        WriteLine(NotFoundMessage(path).c_str());
    return PromptAndWait(NotFoundPrompt, style);
}

// The console's two lines, then the details on standard error, so that
// on a terminal the two lines stay together as they always were.
std::nullopt_t ReportBadLine(const std::string& path, const ParameterReadResult& result,
                             ReadStyle style) {
    if (style == ReadStyle::Batch) {
        WriteErrorLine((BadLineMessage(path) + std::to_string(result.LineNumber)).c_str());
    } else {
        WriteLine(BadLineMessage(path).c_str(), result.LineNumber);
        WriteLine(BadLinePrompt);
    }
    WriteErrorLine(DescribeBadLine(path, result).c_str());
    if (style == ReadStyle::WaitForKey) WaitForKeyPress();
    return std::nullopt;
}

}  // namespace

LeadingNumber ParseLeadingNumber(const char* line, std::size_t length) {
    if (length == 0 || !IsDigit(line[0])) return {false, 0, 0};
    if (length >= 2 && IsDigit(line[1])) return {true, 10 * (line[0] - '0') + (line[1] - '0'), 2};
    return {true, line[0] - '0', 1};
}

ParameterReadResult ReadParameters(ByteSource& source, ModelParams& params) {
    ParameterReadResult result{ParameterStatus::Ok, 0, -1, {}, false, {}, {}};
    LineReader lines(source);
    int lineNumber = 0;
    for (int i = 0; i < ParameterCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        while (lineNumber < ValueLineNumbers[i]) {
            ++lineNumber;
            if (!lines.Next()) {
                result.Status = ParameterStatus::ReadError;
                result.LineNumber = lineNumber;
                return result;
            }
        }
        const LeadingNumber number = ParseLeadingNumber(lines.Text(), lines.Length());
        if (number.Found && RunsOn(lines.Text(), lines.Length(), number))
            result.RunOns.push_back(
                {lineNumber, LeadingWord(lines.Text(), lines.Length()), number.Value});
        if (!number.Found || !field.Accepts(number.Value)) {
            result.Status = ParameterStatus::BadLine;
            result.LineNumber = lineNumber;
            result.Field = i;
            result.Found = LeadingWord(lines.Text(), lines.Length());
            result.LineFeedsOnly = lines.LineFeedsOnly();
            return result;
        }
        params.*field.Member = static_cast<std::int16_t>(number.Value);
        result.Values[i] = {lines.Start(), number.Digits};
    }
    result.LineFeedsOnly = lines.LineFeedsOnly();
    return result;
}

std::string DescribeBadLine(const std::string& path, const ParameterReadResult& result) {
    const std::string file = Printable(path);
    std::string line = file;
    if (result.LineFeedsOnly) {
        line.append(": its lines end in LF alone; lines must end in CR or CR LF (convert with: ");
        line.append("sed -i 's/\\r*$/\\r/' ").append(file).append(")");
        return line;
    }
    const ParameterField& field = ParameterFields[result.Field];
    line.append(" line ").append(std::to_string(result.LineNumber)).append(": ");
    line.append(field.Name).append(" must be ").append(field.AcceptedText).append(", found ");
    if (result.Found.empty()) return line.append("an empty line");
    line.append("\"").append(Printable(result.Found)).append("\"");
    const LeadingNumber number = ParseLeadingNumber(result.Found.data(), result.Found.size());
    if (number.Found && std::to_string(number.Value) != result.Found)
        line.append(" (read as ").append(std::to_string(number.Value)).append(")");
    return line;
}

std::string DescribeRunOn(const std::string& path, const RunOnNumber& runOn) {
    return Printable(path) + " line " + std::to_string(runOn.LineNumber) + ": \"" +
           Printable(runOn.Text) + "\" is read as " + std::to_string(runOn.Value) +
           " (only the first digits count)";
}

std::optional<ModelParams> ReadParameterFile(const std::string& path, ReadStyle style) {
    if (style != ReadStyle::Batch) ClearScreen();
    const int fd = OpenRegularFile(path.c_str());
    if (fd < 0) return ReportNotFound(path, style);

    FileByteSource source(fd);
    ModelParams params{};
    const ParameterReadResult result = ReadParameters(source, params);
    close(fd);

    for (const RunOnNumber& runOn : result.RunOns)
        WriteErrorLine(DescribeRunOn(path, runOn).c_str());
    switch (result.Status) {
    case ParameterStatus::Ok:
        return params;
    case ParameterStatus::BadLine:
        return ReportBadLine(path, result, style);
    case ParameterStatus::ReadError:
        // A file that cannot be read is reported like one that cannot be
        // opened: the user's remedy is the same.
        break;
    }
    return ReportNotFound(path, style);
}

}  // namespace psk
