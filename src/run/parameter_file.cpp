// Reader of the parameter file PSK1207m.txt. See parameter_file.h for the
// file format.
#include "run/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "display/console.h"

namespace psk {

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
        if (ended_) return true;
        for (bool first = true;; first = false) {
            // What lies beyond the bound counts as the end of the file, so
            // that a huge file without line ends is not read to its end.
            const int byte =
                taken_ < MaxParameterFileBytes ? source_.Next() : ByteSource::EndOfInput;
            ++taken_;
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
    std::size_t taken_ = 0;             // bytes taken from the source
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
std::nullopt_t PromptAndWait(const char* prompt) {
    WriteLine(prompt);
    WaitForKeyPress();
    return std::nullopt;
}

std::nullopt_t ReportNotFound() {
    WriteLine(NotFoundMessage);
    return PromptAndWait(NotFoundPrompt);
}

std::nullopt_t ReportBadLine(int lineNumber) {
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

ParameterReadResult ReadParameters(ByteSource& source, ModelParams& params) {
    LineReader lines(source);
    int lineNumber = 0;
    for (int i = 0; i < ParameterCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        while (lineNumber < ValueLineNumbers[i]) {
            ++lineNumber;
            if (!lines.Next()) return {ParameterStatus::ReadError, lineNumber};
        }
        const LeadingNumber number = ParseLeadingNumber(lines.Text(), lines.Length());
        if (!number.Found || !field.Accepts(number.Value))
            return {ParameterStatus::BadLine, lineNumber};
        params.*field.Member = static_cast<std::int16_t>(number.Value);
    }
    return {ParameterStatus::Ok, 0};
}

std::optional<ModelParams> ReadParameterFile() {
    ClearScreen();
    const int fd = OpenRegularFile(ParameterFileName);
    if (fd < 0) return ReportNotFound();

    FileByteSource source(fd);
    ModelParams params{};
    const ParameterReadResult result = ReadParameters(source, params);
    close(fd);

    switch (result.Status) {
    case ParameterStatus::Ok:
        return params;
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
