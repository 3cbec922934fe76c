// Parser of the parameter file's bytes. See parameter_file.h for the format.
#include "model/parameter_file.h"

#include <algorithm>
#include <string>

namespace psk::model {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits the bytes into lines. Whether a LF follows a CR is looked at when
// the next line is read, so nothing after line 85 is ever looked at.
class LineReader {
  public:
    // What lies beyond the bound counts as the end of the file.
    explicit LineReader(std::string_view bytes)
        : bytes_(bytes.substr(0, std::min(bytes.size(), MaxParameterFileBytes))) {}

    // Reads the next line into Text()/Length(); a line beyond the end of the
    // file is empty.
    void Next() {
        length_ = 0;
        start_ = taken_;
        if (ended_) return;
        for (bool first = true;; first = false) {
            if (taken_ == bytes_.size() || bytes_[taken_] == CtrlZ) {
                ended_ = true;
                return;
            }
            const char c = bytes_[taken_++];
            if (c == LineFeed) sawLineFeed_ = true;
            if (first && afterCarriageReturn_ && c == LineFeed) {
                start_ = taken_;
                continue;
            }
            if (c == CarriageReturn) {
                afterCarriageReturn_ = true;
                sawCarriageReturn_ = true;
                return;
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
    std::string_view bytes_;
    char text_[MaxLineText];
    std::size_t length_ = 0;
    std::size_t start_ = 0;
    std::size_t taken_ = 0;             // bytes read so far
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

// "20, 26, 33, 43, 52, 56, 61, 70, 76 and 85"
std::string ValueLineList() {
    std::string list;
    for (int i = 0; i < ParameterCount; ++i) {
        if (i > 0) list.append(i + 1 < ParameterCount ? ", " : " and ");
        list.append(std::to_string(ParameterFields[i].FileLine));
    }
    return list;
}

// A line that begins as a value line does: one or two digits, then a blank
// or the end of the line ("1 PhaseMode", "10"). A numbered list ("1."), a
// date or a row of figures ("2024-01-01", "1,2") does not.
bool IsNumberLine(const char* line, std::size_t length) {
    const LeadingNumber number = ParseLeadingNumber(line, length);
    const std::size_t after = static_cast<std::size_t>(number.Digits);
    return number.Found && (length == after || IsBlank(line[after]));
}

// A parameter file holds ten numbers among lines of free text, and may have
// lost or gained a line or two. A file whose lines 1 to 85 (ending at CR)
// hold no number line, or more than twice as many as a parameter file, is
// no parameter file at all, whatever its line ends: advice on how to mend
// it (a build file, notes, a table of figures) would damage it.
constexpr int MostNumberLines = 2 * ParameterCount;
bool LooksLikeParameterFile(std::string_view bytes) {
    LineReader lines(bytes);
    int numberLines = 0;
    for (int lineNumber = 1; lineNumber <= LastParameterLine; ++lineNumber) {
        lines.Next();
        if (IsNumberLine(lines.Text(), lines.Length())) ++numberLines;
    }
    return numberLines >= 1 && numberLines <= MostNumberLines;
}

// The kind of a bad file, once the reader has found its first bad line: a
// bad value or LF line ends turn out to be no parameter file at all where
// it does not look like one.
ParameterErrorKind KindOfBadFile(std::string_view bytes, ParameterErrorKind found) {
    if (found == ParameterErrorKind::BadValue)
        return LooksLikeParameterFile(bytes) ? found : ParameterErrorKind::NotAParameterFile;
    if (found != ParameterErrorKind::LineEndsLfAlone) return found;
    // Its lines as the file's author meant them, ending at LF.
    std::string asMeant(bytes.substr(0, std::min(bytes.size(), MaxParameterFileBytes)));
    std::replace(asMeant.begin(), asMeant.end(), LineFeed, CarriageReturn);
    return LooksLikeParameterFile(asMeant) ? found : ParameterErrorKind::NotAParameterFile;
}

// What is wrong with the value line, for the user, without a line end.
std::string DescribeParameterError(const std::string& path, const ParameterError& error) {
    std::string line = path;
    if (error.Kind == ParameterErrorKind::LineEndsLfAlone) {
        line.append(": its lines end in LF alone; lines must end in CR or CR LF (convert with: ");
        line.append("sed -i 's/\\r*$/\\r/' ").append(path).append(")");
        return line;
    }
    if (error.Kind == ParameterErrorKind::EmptyFile)
        return line.append(": the file is empty (a parameter file has at least ")
            .append(std::to_string(LastParameterLine))
            .append(" lines)");
    if (error.Kind == ParameterErrorKind::NotAParameterFile)
        return line.append(": does not look like a parameter file, which holds ten numbers "
                           "among lines of text (on lines ")
            .append(ValueLineList())
            .append(")");
    const ParameterField& field = ParameterFields[error.Field];
    line.append(" line ").append(std::to_string(error.LineNumber)).append(": ");
    line.append(field.Name).append(" must be ").append(field.AcceptedText).append(", found ");
    if (error.Found.empty()) return line.append("an empty line");
    line.append("\"").append(error.Found).append("\"");
    const std::string_view found = error.Found;
    const std::size_t blanks = std::min(found.find_first_not_of(" \t"), found.size());
    const LeadingNumber number = ParseLeadingNumber(found.data(), found.size());
    if (number.Found && std::to_string(number.Value) != found) {
        line.append(" (read as ").append(std::to_string(number.Value)).append(")");
    } else if (blanks > 0 && blanks < found.size() &&
               std::all_of(found.begin() + static_cast<std::ptrdiff_t>(blanks), found.end(),
                           IsDigit)) {
        // The number is there, behind blanks the reader stops at.
        line.append("; a value line must begin with its digits");
    } else if (!number.Found) {
        // Text where a value line should be: the lines have moved.
        line.append("; value lines are lines ").append(ValueLineList());
        line.append(": was a line added or removed above line ")
            .append(std::to_string(error.LineNumber))
            .append("?");
    }
    return line;
}

}  // namespace

LeadingNumber ParseLeadingNumber(const char* line, std::size_t length) {
    if (length == 0 || !IsDigit(line[0])) return {false, 0, 0};
    if (length >= 2 && IsDigit(line[1])) return {true, 10 * (line[0] - '0') + (line[1] - '0'), 2};
    return {true, line[0] - '0', 1};
}

namespace {

// Lines 1..85 of `bytes`, the ten value lines checked in file order: true
// with `contents`, or false at the first bad line, in `bad`. The run-on
// numbers up to there go into `runOns`.
bool ScanParameterFile(std::string_view bytes, ParameterFileContents& contents,
                       std::vector<RunOnNumber>& runOns, ParameterError& bad) {
    LineReader lines(bytes);
    int lineNumber = 0;
    for (int i = 0; i < ParameterCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        // The fields in file order: the reader stops at the first bad line.
        while (lineNumber < field.FileLine) {
            ++lineNumber;
            lines.Next();
        }
        const LeadingNumber number = ParseLeadingNumber(lines.Text(), lines.Length());
        if (number.Found && RunsOn(lines.Text(), lines.Length(), number))
            runOns.push_back({lineNumber, LeadingWord(lines.Text(), lines.Length()), number.Value});
        if (!number.Found || !field.Accepts(number.Value)) {
            ParameterErrorKind kind = ParameterErrorKind::BadValue;
            if (lines.LineFeedsOnly()) kind = ParameterErrorKind::LineEndsLfAlone;
            if (bytes.empty()) kind = ParameterErrorKind::EmptyFile;
            bad = {kind, lineNumber, i, LeadingWord(lines.Text(), lines.Length())};
            return false;
        }
        contents.Params.*field.Member = static_cast<std::int16_t>(number.Value);
        contents.Values[i] = {lines.Start(), number.Digits};
    }
    return true;
}

}  // namespace

ParameterParse ParseParameterFile(std::string_view bytes, const std::string& path) {
    ParameterFileContents contents{};
    std::vector<RunOnNumber> runOns;
    ParameterError bad{};
    if (ScanParameterFile(bytes, contents, runOns, bad))
        return {contents, std::nullopt, std::move(runOns)};
    // Only here, where the user is told what is wrong: the page's module,
    // which reads good files alone, does without this check.
    bad.Kind = KindOfBadFile(bytes, bad.Kind);
    // A braced list is evaluated in order: the text before the move.
    return {Fail(ProblemKind::BadInput, DescribeParameterError(path, bad)), std::move(bad),
            std::move(runOns)};
}

std::optional<ParameterFileContents> ParseGoodParameterFile(std::string_view bytes) {
    ParameterFileContents contents{};
    std::vector<RunOnNumber> runOns;
    ParameterError bad{};
    if (!ScanParameterFile(bytes, contents, runOns, bad)) return std::nullopt;
    return contents;
}

std::string DescribeRunOn(const std::string& path, const RunOnNumber& runOn) {
    return path + " line " + std::to_string(runOn.LineNumber) + ": \"" + runOn.Text +
           "\" is read as " + std::to_string(runOn.Value) + " (only the first digits count)";
}

std::string ReplaceValueDigits(std::string_view bytes,
                               const std::array<ValueDigits, ParameterCount>& values,
                               const ModelParams& params) {
    std::string out;
    std::size_t copied = 0;
    for (int i = 0; i < ParameterCount; ++i) {
        const int value = params.*ParameterFields[i].Member;
        std::string digits = std::to_string(value);
        if (values[i].Count == 2 && digits.size() == 1) digits = "0" + digits;
        out.append(bytes.substr(copied, values[i].Offset - copied));
        out += digits;
        copied = values[i].Offset + static_cast<std::size_t>(values[i].Count);
    }
    out.append(bytes.substr(copied));
    return out;
}

}  // namespace psk::model
