/*
 * Turns argv into one Command: a picture run, a sweep, a plot, a text to show or a refusal with
 * its message. ParseCommandLine reads the picture's options first and stops at the first argument
 * that is no option; if that is "sweep" or "plot", ParseSweep or ParsePlot reads the rest with a
 * table of its own. The three parses share one path: OptionReader fetches an option, CheckTaken
 * turns away what is wrong with it in general, and a lambda stores its value or ends the parse.
 * Rules between options are checked only after that loop, from the options GivenOptions has noted.
 * getopt_long keeps its position in globals, so one reader is in use at a time and each new one
 * starts it afresh.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "session/version.h"
#include "model/parameters.h"
#include "model/text.h"
#include "sweep/decision_loss.h"

namespace psk::app {

using model::FieldSetting;

namespace {

constexpr const char* ProgramName = "psk1207m";
constexpr const char* SweepName = "psk1207m sweep";
constexpr const char* SweepCommand = "sweep";
constexpr const char* PlotName = "psk1207m plot";
constexpr const char* PlotCommand = "plot";

// The text has to end with the heading of the fields, because HelpText appends the table of fields
// straight after it.
constexpr const char* Help =
    "Usage: psk1207m [OPTIONS]\n"
    "       psk1207m sweep [SWEEP OPTIONS]\n"
    "       psk1207m plot TABLE... --output FILE [--plot-style curves|map]\n"
    "                                          [--plot-rate symbol|bit]\n"
    "Simulates a multitone DPSK data link and draws the whole run as one picture.\n"
    "\n"
    "Options:\n"
    "  --params FILE  read the parameters from FILE instead of PSK1207m.txt\n"
    "  --seed N       draw the run's random numbers from seed N (0 to 4294967295)\n"
    "                 instead of the clock; the picture records its seed\n"
    "  --set FIELD=VALUE\n"
    "                 set a field (see Fields below) over what the parameter file\n"
    "                 says; may be given for several fields\n"
    "  --ebn0 DB      add white Gaussian noise at the receiver, at Eb/N0 = DB\n"
    "                 (-10 to 40 in steps of 0.1); the picture records it\n"
    "                 (short for --set EbN0=DB)\n"
    "  --esn0 DB      the same noise given as Es/N0 = DB, Eb/N0 + 10 log10(log2 M)\n"
    "                 (short for --set EsN0=DB; not with --ebn0)\n"
    "  --output FILE  write the picture as a PNG to FILE instead of PSK1207m.png,\n"
    "                 also when a display is there; - writes it to standard output\n"
    "                 and ends without a wait\n"
    "  --no-wait      end without waiting for ENTER or a key; writes the picture file\n"
    "  --from PICTURE draw again the run that a PNG of psk1207m records (its\n"
    "                 parameters and seed), instead of reading PSK1207m.txt\n"
    "  --params-out FILE\n"
    "                 with --from: write the picture's parameters to FILE as a\n"
    "                 parameter file, print the options that draw the same\n"
    "                 picture from it with --params FILE, and end\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the program's version and end\n"
    "\n"
    "Commands:\n"
    "  sweep          error rates over many runs: the decisions the picture marks,\n"
    "                 counted, as a CSV table (see psk1207m sweep --help)\n"
    "  plot           draws sweep tables into one figure (see psk1207m plot --help)\n"
    "\n"
    "With no options it reads PSK1207m.txt in the current folder, shows the picture\n"
    "in a window when a display is there or writes PSK1207m.png, and waits for ENTER.\n"
    "\n"
    "Fields (--set FIELD=VALUE; sweep --vary FIELD=RANGE), with their values:\n";

// The ranges here are typed by hand, while the parse takes its bounds from constants such as
// sweep::MaxSweepRuns, sweep::MaxStopErrors and sweep::MaxSweepJobs. A change of one of those
// needs the same change here, as nothing ties the two together.
constexpr const char* SweepHelp =
    "Usage: psk1207m sweep [--vary FIELD=RANGE]... [--runs N] [--seed S] [--jobs J]\n"
    "                      [--errors N --max-runs R [--min-runs R] [--plan]]\n"
    "                      [--shard K/N] [--params FILE] [--set FIELD=VALUE]...\n"
    "                      [--ebn0 DB | --esn0 DB]\n"
    "                      [--decision RULE[,RULE]...] [--by-subcarrier]\n"
    "                      [--loss FILE] [--target RATE]\n"
    "                      [--format csv|json] [--plot FILE] [--plot-style curves|map]\n"
    "                      [--plot-rate symbol|bit] [--verbose] [--keep-error-seeds K]\n"
    "                      [--explain]\n"
    "       psk1207m sweep --merge FILE... [--by-subcarrier] [--format csv|json]\n"
    "                      [--plot FILE] [--plot-style curves|map] [--plot-rate symbol|bit]\n"
    "Error rates over many runs: the decisions the picture marks, counted for every\n"
    "run, as a CSV table on standard output.\n"
    "\n"
    "Options:\n"
    "  --vary FIELD=RANGE     vary the parameter FIELD, up to three fields (a grid,\n"
    "                         the first outermost; without it: one point). RANGE is\n"
    "                         FROM..TO (every accepted value; EbN0 in steps of 1 dB),\n"
    "                         FROM..TO:STEP (EbN0=0..12:0.5) or a list A,B,C\n"
    "  --runs N               runs per point, 1 to 1000000000 (default 1000)\n"
    "  --errors N             stop each point once its errors + undecided symbols\n"
    "                         reach N (1 to 1000000000): its runs go in blocks of 64\n"
    "                         in seed order, and it stops at the first block's end\n"
    "                         where they do; not with --runs\n"
    "  --max-runs R           with --errors, the most runs a point takes (needed)\n"
    "  --min-runs R           with --errors, the fewest runs a point takes\n"
    "  --plan                 with --errors, run no sweep: tell for each point the\n"
    "                         runs it is expected to take (from its theory, or from\n"
    "                         a short pilot) and their time at the speed of a short\n"
    "                         timed pilot\n"
    "  --seed S               seed of run 0; run r uses S + r (default: the time of day)\n"
    "  --jobs J               threads, 1 to 4096 (default: every processor)\n"
    "  --shard K/N            only the runs r with r mod N = K, 0 <= K < N; with\n"
    "                         --errors every run of the points p with p mod N = K\n"
    "  --params FILE          the parameter file (default PSK1207m.txt)\n"
    "  --set FIELD=VALUE      set a field over the parameter file's value for every\n"
    "                         point (the fields: see psk1207m --help); may be given\n"
    "                         for several fields\n"
    "  --ebn0 DB              receiver noise at Eb/N0 = DB (-10 to 40 in steps of 0.1);\n"
    "                         adds the column theory, the rate of ideal differential\n"
    "                         detection where it applies (short for --set EbN0=DB)\n"
    "  --esn0 DB              the same noise at Es/N0 = DB, Eb/N0 + 10 log10(log2 M)\n"
    "                         (short for --set EsN0=DB; not with --ebn0 or EbN0)\n"
    "  --decision RULE        quantised (the picture's decision, the default), exact\n"
    "                         (the same rule on the unquantised products) or nearest\n"
    "                         (the step nearest the measured one, with bit errors\n"
    "                         under Gray mapping); a list such as\n"
    "                         quantised,exact,nearest decides every run with each\n"
    "                         rule, a row per point and rule with a column decision\n"
    "  --loss FILE            with several rules and an EbN0 or EsN0 axis: for each\n"
    "                         pair of rules how many dB more the first needs to\n"
    "                         reach the target rate, with its 95 % interval, as a\n"
    "                         table in FILE (.csv or .json)\n"
    "  --target RATE          the rate of the losses, 0 < RATE < 1 (default 0.001)\n"
    "  --by-subcarrier        one row per point and subcarrier, with a column harmonic\n"
    "  --explain              run every run with errors again without each cause\n"
    "                         (receiver noise, echo, echo-path noise, decision rule,\n"
    "                         window before the echo) and count in a column per\n"
    "                         cause the errors its removal mends\n"
    "  --format FORMAT        the table as csv (the default) or json\n"
    "  --keep-error-seeds K   list in the JSON table, for each row, the seeds of its\n"
    "                         first K runs (in run order) with a wrong decision,\n"
    "                         0 to 100 (default 10; 0 lists none)\n"
    "  --plot FILE            also draw the error rates as a figure: FILE ends in\n"
    "                         .png, .svg or .pdf\n"
    "  --plot-style STYLE     two fields as curves (up to 8 values of the second, the\n"
    "                         default) or as a heat map (map)\n"
    "  --plot-rate RATE       the figure's rate: symbol (the default) or bit, the bit\n"
    "                         error rate of the nearest decision\n"
    "  --verbose              say on standard error how the runs go: the SIMD lanes\n"
    "                         of the processor, and the points that one run at a\n"
    "                         time on the scalar path\n"
    "  --merge FILE...        add up the tables of all shares of one sweep into the\n"
    "                         table of the whole, from tables in either format;\n"
    "                         takes no other option but --by-subcarrier, --format,\n"
    "                         --plot, --plot-style and --plot-rate\n"
    "  -h, --help             show this help and end\n";

// ParsePlot shows this as it stands; unlike the picture's help it gets no list of fields, since a
// plot takes no --set or --vary.
constexpr const char* PlotHelp =
    "Usage: psk1207m plot TABLE... --output FILE [--plot-style curves|map]\n"
    "                                     [--plot-rate symbol|bit]\n"
    "Draws the tables of sweeps (CSV or JSON, each of sweeps that vary the same\n"
    "fields) into one figure, without running anything: a curve per table, named\n"
    "by what differs between the tables, each beside its theory where it has one.\n"
    "\n"
    "Options:\n"
    "  --output FILE          the figure: FILE ends in .png, .svg or .pdf\n"
    "  --plot-style STYLE     two fields as curves (the default up to 8 values of\n"
    "                         the second) or as a heat map (map)\n"
    "  --plot-rate RATE       symbol (the default) or bit, the bit error rate of\n"
    "                         tables of the nearest decision\n"
    "  -h, --help             show this help and end\n";

// getopt_long's values for the long options; the short ones keep their
// character.
enum Option : int {
    // The values start above those of a character, so a short option such as 'h' and a long one
    // cannot be mistaken for each other in getopt_long's result. OptionParams has to stay the
    // lowest, because RefuseOption takes every value from it upwards for a long option of the
    // table.
    OptionParams = 256,
    OptionSeed,
    OptionOutput,
    OptionNoWait,
    OptionHelp,
    OptionVersion,
    OptionVary,
    OptionRuns,
    OptionJobs,
    OptionShard,
    OptionPlot,
    OptionMerge,
    OptionEbN0,
    OptionEsN0,
    OptionDecision,
    OptionBySubcarrier,
    OptionExplain,
    OptionFormat,
    OptionPlotStyle,
    OptionSet,
    OptionFrom,
    OptionParamsOut,
    OptionPlotRate,
    OptionVerbose,
    OptionErrors,
    OptionMaxRuns,
    OptionMinRuns,
    OptionPlan,
    OptionLoss,
    OptionTarget,
    OptionKeepErrorSeeds,
};

// One table per command, each ending in a zero entry as getopt_long wants.
constexpr option PictureOptionTable[] = {
    {"params", required_argument, nullptr, OptionParams},
    {"seed", required_argument, nullptr, OptionSeed},
    {"set", required_argument, nullptr, OptionSet},
    {"ebn0", required_argument, nullptr, OptionEbN0},
    {"esn0", required_argument, nullptr, OptionEsN0},
    {"output", required_argument, nullptr, OptionOutput},
    {"no-wait", no_argument, nullptr, OptionNoWait},
    {"from", required_argument, nullptr, OptionFrom},
    {"params-out", required_argument, nullptr, OptionParamsOut},
    {"help", no_argument, nullptr, OptionHelp},
    {"version", no_argument, nullptr, OptionVersion},
    {nullptr, 0, nullptr, 0},
};

// An option that several commands know has the same value in each table, which lets the helpers
// below serve all parses. A new entry also needs its case in ParseSweep's switch, or the option is
// accepted and does nothing, and perhaps a place in the lists of what --merge and --plan refuse.
constexpr option SweepOptionTable[] = {
    {"vary", required_argument, nullptr, OptionVary},
    {"runs", required_argument, nullptr, OptionRuns},
    {"seed", required_argument, nullptr, OptionSeed},
    {"jobs", required_argument, nullptr, OptionJobs},
    {"shard", required_argument, nullptr, OptionShard},
    {"params", required_argument, nullptr, OptionParams},
    {"plot", required_argument, nullptr, OptionPlot},
    {"merge", required_argument, nullptr, OptionMerge},
    {"set", required_argument, nullptr, OptionSet},
    {"ebn0", required_argument, nullptr, OptionEbN0},
    {"esn0", required_argument, nullptr, OptionEsN0},
    {"decision", required_argument, nullptr, OptionDecision},
    {"by-subcarrier", no_argument, nullptr, OptionBySubcarrier},
    {"explain", no_argument, nullptr, OptionExplain},
    {"format", required_argument, nullptr, OptionFormat},
    {"plot-style", required_argument, nullptr, OptionPlotStyle},
    {"plot-rate", required_argument, nullptr, OptionPlotRate},
    {"verbose", no_argument, nullptr, OptionVerbose},
    {"errors", required_argument, nullptr, OptionErrors},
    {"max-runs", required_argument, nullptr, OptionMaxRuns},
    {"min-runs", required_argument, nullptr, OptionMinRuns},
    {"plan", no_argument, nullptr, OptionPlan},
    {"loss", required_argument, nullptr, OptionLoss},
    {"target", required_argument, nullptr, OptionTarget},
    {"keep-error-seeds", required_argument, nullptr, OptionKeepErrorSeeds},
    {"help", no_argument, nullptr, OptionHelp},
    {nullptr, 0, nullptr, 0},
};

// The tables of sweeps are operands, not options, so they have no entry here.
constexpr option PlotOptionTable[] = {
    {"output", required_argument, nullptr, OptionOutput},
    {"plot-style", required_argument, nullptr, OptionPlotStyle},
    {"plot-rate", required_argument, nullptr, OptionPlotRate},
    {"help", no_argument, nullptr, OptionHelp},
    {nullptr, 0, nullptr, 0},
};

// Leading ':': a missing value is told apart from an unknown option.
// Leading '+' for the picture's options: the first argument that is no
// option ("sweep") ends them.
constexpr const char* PictureShortOptions = "+:h";
// The plot command uses this one too. Without the '+' GNU getopt_long moves operands behind the
// options as it goes, so in "sweep --merge A B --format json" the option after B is still read,
// and A's followers end up together at the end of argv.
constexpr const char* SweepShortOptions = ":h";

// The parse of one command: which command, the table of its options, and
// how its messages begin and end.
struct Parser {
    // Also used for the hint at the end of a message, "(see psk1207m sweep --help)", so it must
    // read as a command that can be typed.
    const char* Name;  // "psk1207m" or "psk1207m sweep"
    // Ends in the zero entry, which is where OptionOf and the searches for similar names stop.
    const option* Table;
    const char* ShortOptions;
};


// Builds, for instance, "psk1207m sweep: PROBLEM (see psk1207m sweep --help)" and a line end.
// Callers pass false for pointToHelp where the message already tells what to give instead, and
// true where the list of options is the next thing to look at.
Command Refuse(const Parser& parser, const std::string& problem, bool pointToHelp) {
    Command command;
    command.Kind = CommandKind::Refused;
    command.Text = model::Text(parser.Name, ": ", problem);
    if (pointToHelp) command.Text += model::Text(" (see ", parser.Name, " --help)");
    command.Text += "\n";
    return command;
}

// Carries a finished text such as the help or the version. As it is returned from within the
// option loop, options after --help are not looked at, while a wrong one before it is refused
// first.
Command Show(std::string text) {
    Command command;
    command.Kind = CommandKind::Show;
    command.Text = std::move(text);
    return command;
}

// `text` in lines of at most 80 characters, each indented by `indent`.
std::string Wrapped(std::string_view text, std::size_t indent) {
    // The indent counts towards the width: with an indent of 6 a line holds 74 characters of text.
    constexpr std::size_t Width = 80;
    std::string lines;
    std::string line;
    while (!text.empty()) {
        // find gives npos once no blank is left; the minimum makes that the end of the text, so
        // the last word is taken like the others.
        const std::size_t blank = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, blank);
        // The 1 is the blank before the word. With an indent of 6 and 70 characters in the line, a
        // word of 3 still fits (6 + 70 + 1 + 3 = 80) and one of 4 starts the next line. The test
        // for an empty line lets a word longer than the width stand on a line of its own instead
        // of writing an empty line before it.
        if (!line.empty() && indent + line.size() + 1 + word.size() > Width) {
            lines.append(indent, ' ').append(line).append("\n");
            line.clear();
        }
        line.append(line.empty() ? "" : " ").append(word);
        // Drops the word and its blank. The last word has no blank after it, and remove_prefix
        // must not be asked for more than there is.
        text.remove_prefix(std::min(blank + 1, text.size()));
    }
    // The loop writes a line only when the next word does not fit, so the last line is still
    // waiting here. An empty text gives no line at all.
    if (!line.empty()) lines.append(indent, ' ').append(line).append("\n");
    return lines;
}

// The help, with every field of the table: its values and what it does.
std::string HelpText() {
    // Built from the same table of fields that --set looks its names up in, so a field added there
    // shows up in the help without a change here.
    std::string text = Help;
    for (const model::ParameterField& field : model::ParameterFields) {
        std::string values = model::AcceptedWithOff(field);
        if (*field.Unit != '\0') values.append(" ").append(field.Unit);
        // A FileLine of 0 marks a field that the parameter file has no line for. Its default is
        // shown instead, as that is the value it has unless an option sets it.
        if (field.FileLine != 0)
            values.append("; line ").append(std::to_string(field.FileLine)).append(" of the file");
        else
            values.append("; no line of the file, default ")
                .append(model::FormatFieldValue(field, field.Default));
        text.append("  ").append(field.Name).append(" (").append(values).append(")\n");
        // Six blanks put the description deeper than the field's own line, which starts with two.
        text.append(Wrapped(field.Description, 6));
    }
    return text;
}

// Finds the entry by value in the table of one command, so the result is null for an option that
// only another command has, and for the bare character 'h'. Callers that go on to LongName must
// pass a value known to be in the table.
const option* OptionOf(const option* table, int value) {
    for (const option* o = table; o->name != nullptr; ++o)
        if (o->val == value) return o;
    return nullptr;
}

// Reads through the pointer, so `o` must not be null.
std::string LongName(const option* o) {
    return model::Text("--", o->name);
}

// The message for an option that getopt_long did not take: unknown (with
// the nearest long option when one is close), ambiguous, or one that takes
// no value but was given one.
Command RefuseOption(const Parser& parser, const char* argument, int optionValue) {
    // getopt_long leaves the table's value in optopt when a known option was given a value it does
    // not take, as in "--no-wait=1".
    if (optionValue >= OptionParams) {
        const option* o = OptionOf(parser.Table, optionValue);
        return Refuse(parser, model::Text("option '", LongName(o), "' takes no value"), true);
    }
    // Any other value but 0 is the character of a short option that ShortOptions does not list.
    if (optionValue != 0)
        return Refuse(
            parser, model::Text("unknown option '-", std::string(1, char(optionValue)), "'"), true);
    // What is left is a long option. optopt is 0 both for an unknown name and for an ambiguous
    // one, so the two are told apart below by counting the names that begin with what was typed.
    std::string_view typed = argument;
    typed = typed.substr(0, typed.find('='));
    // Cuts off the two dashes. The minimum keeps substr from throwing on an argument shorter than
    // that.
    const std::string_view name = typed.substr(std::min<std::size_t>(2, typed.size()));
    std::vector<std::string> matches;
    for (const option* o = parser.Table; o->name != nullptr; ++o)
        if (std::string_view(o->name).substr(0, name.size()) == name) matches.push_back(LongName(o));
    // A single match does not count as ambiguous, since getopt_long takes a unique beginning for
    // the whole name. In the picture's table "--par" fits two names and gives "option '--par' is
    // ambiguous (--params, --params-out)".
    if (matches.size() > 1) {
        std::string list;
        for (const std::string& match : matches)
            list += (list.empty() ? "" : ", ") + match;
        return Refuse(parser, model::Text("option '", typed, "' is ambiguous (", list, ")"), false);
    }
    const option* nearest = nullptr;
    int distance = 0;
    for (const option* o = parser.Table; o->name != nullptr; ++o) {
        const int d = model::EditDistance(name, o->name);
        // Only a smaller distance replaces the candidate, so of equally near names the first in
        // the table stays. By the usual count of edits "sed" is one away from both "seed" and
        // "set", and "seed" is kept because it comes first.
        if (nearest == nullptr || d < distance) {
            nearest = o;
            distance = d;
        }
    }
    const std::string problem = model::Text("unknown option '", typed, "'");
    // There is a nearest name for however strange a word, so the distance has to pass as a typing
    // slip, judged with the typed name, before it is suggested. Otherwise the message points to
    // the help.
    if (nearest != nullptr && model::IsSlipOfTheFingers(name, distance))
        return Refuse(parser, model::Text(problem, " (did you mean '", LongName(nearest), "'?)"),
                      false);
    return Refuse(parser, problem, true);
}

// A number written in decimal digits only (a leading 0 makes no octal
// number, "0x10", " 5" and "+5" are no numbers), lowest to highest.
std::optional<std::uint64_t> DecimalNumber(const char* text, std::uint64_t lowest,
                                           std::uint64_t highest) {
    // The number is built digit by digit instead of by strtoull, which would skip leading blanks
    // and take a sign.
    std::uint64_t value = 0;
    // An empty text would run through the loop below without a single digit and come out as 0,
    // which is a good seed.
    if (*text == '\0') return std::nullopt;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(*c - '0');
        // Tests before multiplying, so the value can neither pass `highest` nor overflow on the
        // way. With highest 100, "100" passes: at its last digit 10 is not above 100 / 10 = 10.
        // "101" does not: 10 is above 99 / 10 = 9. The subtraction is unsigned, so `highest` must
        // be at least 9.
        if (value > (highest - digit) / 10) return std::nullopt;
        value = 10 * value + digit;
    }
    // The lower bound can be tested only at the end, as the first digits of a good number may lie
    // below it.
    if (value < lowest) return std::nullopt;
    return value;
}

// Reads the command's options one after the other; each Next() is one
// option with its value, until Done(). Wraps getopt_long's global state.
class OptionReader {
  public:
    // The position is global to the program, so making a reader ends the use of the one before.
    // ParseCommandLine therefore keeps its first operand in a variable before it hands over to
    // ParseSweep or ParsePlot.
    OptionReader(const Parser& parser, int argc, char** argv)
        : parser_(parser), argc_(argc), argv_(argv) {
        optind = 0;  // GNU getopt starts afresh, at argv[1]
        opterr = 0;  // the messages are ours
    }

    // The next option's value (getopt_long's), or -1 at the end of them.
    int Next() { return getopt_long(argc_, argv_, parser_.ShortOptions, parser_.Table, nullptr); }
    // Belongs to the option that Next() returned last, and is null for one that takes no value;
    // look at has_arg, or know the option, before reading through it.
    const char* Value() const { return optarg; }
    // The argument getopt_long just took (for its messages).
    const char* Taken() const { return argv_[std::min(optind, argc_) - 1]; }
    // Meaningful once Next() has returned -1. Before that it is only the place where getopt_long
    // goes on reading.
    int FirstOperand() const { return optind; }
    // Says more about the ':' and '?' of Next(): the table's value or character of the option
    // concerned, or 0 when a long name was unknown or ambiguous.
    int OptionValue() const { return optopt; }

  private:
    // A reference, so the Parser must outlive the reader. The parse functions declare it first,
    // which sees to that.
    const Parser& parser_;
    int argc_;
    char** argv_;
};

// Every option may be given once: which ones were.
class GivenOptions {
  public:
    // False when `value`'s option was given before.
    bool Take(int value) {
        if (std::find(given_.begin(), given_.end(), value) != given_.end()) return false;
        given_.push_back(value);
        return true;
    }
    // Asked after the loop, when the order of the options no longer matters. --vary and --set are
    // found here too although they may be repeated, because CheckTaken calls Take before it looks
    // at these two exceptions.
    bool Has(int value) const { return std::find(given_.begin(), given_.end(), value) != given_.end(); }

  private:
    std::vector<int> given_;
};

// True when `text` is exactly "--" and the name of a long option of any of
// the program's commands.
bool IsOwnLongOption(std::string_view text) {
    // Only a whole name counts, so "-", "-h" or "--seed=5" can still be a value, and "--output -"
    // works. The tables of all commands are searched, so an option typed for the wrong command is
    // not taken for a file name either.
    if (text.substr(0, 2) != "--") return false;
    const std::string_view name = text.substr(2);
    for (const option* table : {PictureOptionTable, SweepOptionTable, PlotOptionTable})
        for (const option* o = table; o->name != nullptr; ++o)
            if (name == o->name) return true;
    return false;
}

// The options whose value names a file.
bool TakesFileName(int value) {
    switch (value) {
    case OptionParams:
    case OptionOutput:
    case OptionPlot:
    case OptionMerge:
    case OptionFrom:
    case OptionParamsOut:
        return true;
    default:
        return false;
    }
}

// Problems common to both commands: a missing value, an option not taken,
// an option given twice. Empty when `value` is an option to go on with.
std::optional<Command> CheckTaken(const Parser& parser, OptionReader& reader, GivenOptions& given,
                                  int value) {
    // ':' and '?' are answers of getopt_long and not values of the table, so they must be dealt
    // with before Take and the lookups below see them. For ':' optopt names the option: "--seed"
    // as the last argument gives "option '--seed' needs a value".
    if (value == ':') {
        const option* o = OptionOf(parser.Table, reader.OptionValue());
        return Refuse(parser, model::Text("option '", o ? LongName(o) : "?", "' needs a value"),
                      false);
    }
    if (value == '?') return RefuseOption(parser, reader.Taken(), reader.OptionValue());
    // The tables know help only by its long option's value. Left as 'h', the lookup below would
    // return null, and that pointer is read.
    if (value == 'h') value = OptionHelp;
    // --vary builds a grid of up to three fields; the sweep counts them.
    // --set sets a field each time.
    if (!given.Take(value) && value != OptionVary && value != OptionSet)
        return Refuse(parser,
                      model::Text("'", LongName(OptionOf(parser.Table, value)), "' given twice"),
                      false);
    // "--output=" gives no value, which is no file name.
    const option* o = OptionOf(parser.Table, value);
    // has_arg is tested first because Value() is null for an option that takes no value.
    if (o->has_arg == required_argument && *reader.Value() == '\0')
        return Refuse(parser, model::Text("option '", LongName(o), "' needs a value"), false);
    // "--output --no-wait": the value was forgotten and the next option
    // taken for it, which would make a file of that name and drop the
    // option.
    if (o->has_arg == required_argument && IsOwnLongOption(reader.Value())) {
        const std::string taken = reader.Value();
        // The parenthesis opened here is closed in the return below, after the hint for file
        // names. The whole reads "option '--output' needs a value ('--no-wait' is an option; write
        // ./--no-wait for a file of that name)".
        std::string problem =
            model::Text("option '", LongName(o), "' needs a value ('", taken, "' is an option");
        if (TakesFileName(o->val))
            problem += model::Text("; write ./", taken, " for a file of that name");
        return Refuse(parser, problem + ")", false);
    }
    return std::nullopt;
}

Command NotANumber(const Parser& parser, int value, const char* text, std::uint64_t lowest,
                   std::uint64_t highest) {
    // The range in the message is the one the number was tested against, so the two cannot drift
    // apart.
    return Refuse(parser,
                  model::Text(LongName(OptionOf(parser.Table, value)), ": '", text,
                              "' is not a number from ", std::to_string(lowest), " to ",
                              std::to_string(highest)),
                  false);
}

// Hands every option with its value to `take`, which returns the command
// to end with (help, a refusal) or nothing to go on. The first such
// command, or nothing once all options were taken.
template <class Take>
std::optional<Command> TakeOptions(const Parser& parser, OptionReader& reader, GivenOptions& given,
                                   Take&& take) {
    // Options are handled in the order they were typed, and the first one that ends the parse
    // wins: "--help --bogus" shows the help, "--bogus --help" refuses --bogus.
    for (int value = reader.Next(); value != -1; value = reader.Next()) {
        if (auto refused = CheckTaken(parser, reader, given, value)) return refused;
        // 'h' is translated again here because CheckTaken changed only its own copy of the value.
        // `take` gets a null text for options without a value, so its cases for those must not
        // read it.
        if (auto ended = take(value == 'h' ? OptionHelp : value, reader.Value())) return ended;
    }
    return std::nullopt;
}

// The number of option `value` into `into`, or the refusal of what is none.
template <class Number>
std::optional<Command> TakeNumber(const Parser& parser, int value, const char* text,
                                  std::uint64_t lowest, std::uint64_t highest, Number& into) {
    const auto number = DecimalNumber(text, lowest, highest);
    if (!number) return NotANumber(parser, value, text, lowest, highest);
    // The cast drops nothing as long as `highest` fits into Number; a caller that raises a bound
    // has to look at the type of the field as well.
    into = static_cast<Number>(*number);
    return std::nullopt;
}

// Adds `setting` to `settings`, or refuses a field set twice.
std::optional<Command> TakeSetting(const Parser& parser, FieldSetting setting,
                                   std::vector<FieldSetting>& settings) {
    // Compares fields rather than options, because different options can set the same one: "--set
    // EbN0=6 --ebn0 8" gets past GivenOptions and is caught here.
    for (const FieldSetting& earlier : settings) {
        if (earlier.Field != setting.Field) continue;
        // The same wording of the option means a plain repetition. Otherwise the message names
        // both options and the field they share, so that the user can tell which one to drop.
        if (earlier.Option == setting.Option)
            return Refuse(parser, model::Text("'", setting.Option, "' given twice"), false);
        return Refuse(parser,
                      model::Text(earlier.Option, " and ", setting.Option, " both set ",
                                  model::ParameterFields[setting.Field].Name, ": give one of them"),
                      false);
    }
    settings.push_back(std::move(setting));
    return std::nullopt;
}

// The FIELD=VALUE of --set into `settings`, or the refusal of what is none.
std::optional<Command> TakeSet(const Parser& parser, const char* text,
                               std::vector<FieldSetting>& settings) {
    model::Expected<FieldSetting, model::Problem> setting = model::ParseFieldSetting(text);
    if (!setting)
        return Refuse(parser, model::Text("--set ", text, ": ", setting.error().Text), false);
    // Shares the list with --ebn0 and --esn0, so whichever comes second is checked against the
    // first.
    return TakeSetting(parser, std::move(*setting), settings);
}

// The Eb/N0 of --ebn0 (the Es/N0 of --esn0, field `name`) into
// `settings`, or the refusal of what is none: --set EbN0=DB, but for
// "off", which would say nothing.
std::optional<Command> TakeEbN0(const Parser& parser, int value, const char* text,
                                std::vector<FieldSetting>& settings, const char* name = "EbN0") {
    // Field names are looked up in the common table, so the bounds and the text of the refusal are
    // those of the field itself and need no copy here.
    const int field = model::FindParameterField(name);
    const model::ParameterField& ebn0 = model::ParameterFields[field];
    const std::optional<int> tenths = ebn0.Parse(text);
    // The setting carries the name of the option that was typed, not "--set", so a clash found
    // later is reported in the user's own words.
    if (tenths && ebn0.AcceptsOn(*tenths))
        return TakeSetting(parser, {field, *tenths, LongName(OptionOf(parser.Table, value))},
                           settings);
    return Refuse(parser,
                  model::Text(LongName(OptionOf(parser.Table, value)), ": '", text,
                              "' is not a number from ", ebn0.AcceptedText),
                  false);
}

// --plot-style's value into `into`, or the refusal of another.
std::optional<Command> TakePlotStyle(const Parser& parser, const char* text,
                                     sweep::PlotStyle& into) {
    // The match is exact, capitals included. A refusal leaves `into` as it was.
    if (std::strcmp(text, "curves") == 0) {
        into = sweep::PlotStyle::Curves;
    } else if (std::strcmp(text, "map") == 0) {
        into = sweep::PlotStyle::Map;
    } else {
        return Refuse(parser, model::Text("--plot-style: '", text, "' is not curves or map"),
                      false);
    }
    return std::nullopt;
}

// --plot-rate's value into `into`, or the refusal of another.
std::optional<Command> TakePlotRate(const Parser& parser, const char* text, sweep::PlotRate& into) {
    if (std::strcmp(text, "symbol") == 0) {
        into = sweep::PlotRate::Symbol;
    } else if (std::strcmp(text, "bit") == 0) {
        into = sweep::PlotRate::Bit;
    } else {
        return Refuse(parser, model::Text("--plot-rate: '", text, "' is not symbol or bit"), false);
    }
    return std::nullopt;
}

Command ParsePlot(int argc, char** argv) {
    // argv[0] is the word "plot" here, which getopt_long skips as it would a program's name.
    const Parser parser{PlotName, PlotOptionTable, SweepShortOptions};
    Command command;
    command.Kind = CommandKind::Plot;
    PlotOptions& plot = command.Plot;
    OptionReader reader(parser, argc, argv);
    GivenOptions given;
    const auto ended =
        TakeOptions(parser, reader, given, [&](int value, const char* text) -> std::optional<Command> {
            switch (value) {
            case OptionHelp:
                return Show(PlotHelp);
            case OptionOutput:
                plot.Output = text;
                break;
            case OptionPlotStyle:
                return TakePlotStyle(parser, text, plot.Style);
            case OptionPlotRate:
                return TakePlotRate(parser, text, plot.Rate);
            }
            return std::nullopt;
        });
    // What was stored in `command` up to this point is dropped; the help or the refusal is a
    // Command of its own.
    if (ended) return *ended;
    // By now the options have been moved to the front, so everything from the first operand on is
    // a table, in the order typed. That there is a table or an --output at all is not checked
    // here: without them the Command keeps what PlotOptions starts with.
    for (int i = reader.FirstOperand(); i < argc; ++i)
        plot.Tables.push_back(argv[i]);
    return command;
}

Command ParseSweep(int argc, char** argv) {
    const Parser parser{SweepName, SweepOptionTable, SweepShortOptions};
    Command command;
    command.Kind = CommandKind::Sweep;
    sweep::SweepOptions& sweep = command.Sweep;
    OptionReader reader(parser, argc, argv);
    GivenOptions given;
    const auto ended =
        TakeOptions(parser, reader, given, [&](int value, const char* text) -> std::optional<Command> {
            switch (value) {
            case OptionHelp:
                return Show(SweepHelp);
            case OptionVary:
                // Kept as typed, like the K/N of --shard below. Neither is taken apart here, so a
                // malformed one still leaves this function as a sweep.
                sweep.Vary.push_back(text);
                break;
            case OptionRuns:
                // emplace() creates the number before the text has been read, so for a moment the
                // field holds a value that nobody gave. That does no harm: a refusal ends the
                // parse and `command` is not returned.
                return TakeNumber(parser, value, text, 1, sweep::MaxSweepRuns,
                                  sweep.Runs.emplace());
            case OptionErrors:
                return TakeNumber(parser, value, text, 1, sweep::MaxStopErrors,
                                  sweep.Errors.emplace());
            case OptionMaxRuns:
                return TakeNumber(parser, value, text, 1, sweep::MaxSweepRuns,
                                  sweep.MaxRuns.emplace());
            case OptionMinRuns:
                return TakeNumber(parser, value, text, 1, sweep::MaxSweepRuns,
                                  sweep.MinRuns.emplace());
            case OptionPlan:
                sweep.Plan = true;
                break;
            case OptionSeed:
                // The bounds are those of a 32-bit seed: 4294967295 is taken and 4294967296
                // refused, not wrapped round to 0.
                return TakeNumber(parser, value, text, 0, UINT32_MAX, sweep.Seed.emplace());
            case OptionJobs:
                return TakeNumber(parser, value, text, 1, sweep::MaxSweepJobs,
                                  sweep.Jobs.emplace());
            case OptionShard:
                sweep.Shard = text;
                break;
            case OptionParams:
                sweep.Params = text;
                break;
            case OptionPlot:
                sweep.Plot = text;
                break;
            case OptionMerge:
                sweep.Merge.push_back(text);
                break;
            case OptionSet:
                return TakeSet(parser, text, sweep.Set);
            case OptionEbN0:
                return TakeEbN0(parser, value, text, sweep.Set);
            case OptionEsN0:
                return TakeEbN0(parser, value, text, sweep.Set, "EsN0");
            case OptionDecision:
                if (const auto rules = sweep::DecisionListNamed(text)) {
                    // The first rule goes into a field of its own and the others into a list:
                    // "quantised,exact,nearest" gives Decision quantised and MoreDecisions exact
                    // and nearest. A single rule leaves MoreDecisions empty, and a list that was
                    // accepted must hold at least one rule for front() to be valid.
                    sweep.Decision = rules->front();
                    sweep.MoreDecisions.assign(rules->begin() + 1, rules->end());
                } else {
                    return Refuse(parser,
                                  model::Text("--decision: '", text,
                                       "' is not quantised, exact or nearest, or a list of them "
                                       "with each once"),
                                  false);
                }
                break;
            case OptionLoss:
                sweep.Loss = text;
                break;
            case OptionTarget:
                if (const std::optional<double> target = sweep::LossTargetOf(text)) {
                    sweep.Target = *target;
                } else {
                    return Refuse(parser,
                                  model::Text("--target: '", text, "' is not a rate above 0 and below 1"),
                                  false);
                }
                break;
            case OptionBySubcarrier:
                sweep.BySubcarrier = true;
                break;
            case OptionExplain:
                sweep.Explain = true;
                break;
            case OptionVerbose:
                sweep.Verbose = true;
                break;
            case OptionKeepErrorSeeds:
                return TakeNumber(parser, value, text, 0, sweep::MaxKeptErrorRuns,
                                  sweep.KeepErrorSeeds);
            case OptionFormat:
                if (std::strcmp(text, "csv") == 0) {
                    sweep.Format = sweep::TableFormat::Csv;
                } else if (std::strcmp(text, "json") == 0) {
                    sweep.Format = sweep::TableFormat::Json;
                } else {
                    return Refuse(parser, model::Text("--format: '", text, "' is not csv or json"),
                                  false);
                }
                break;
            case OptionPlotStyle:
                return TakePlotStyle(parser, text, sweep.Style);
            case OptionPlotRate:
                return TakePlotRate(parser, text, sweep.Rate);
            }
            return std::nullopt;
        });
    if (ended) return *ended;
    // The files after --merge's first are the operands.
    for (int i = reader.FirstOperand(); i < argc; ++i) {
        // Comes before the test for --merge, so "sweep sweep" gets a message of its own. It holds
        // among merged files too: one named just "sweep" has to be written ./sweep there.
        if (std::strcmp(argv[i], SweepCommand) == 0)
            return Refuse(parser, "\"sweep\" is given twice", true);
        // Operands mean something only as further files of --merge. Without it a stray word is
        // refused, not ignored, as it is more likely a mistyped option or value.
        if (sweep.Merge.empty())
            return Refuse(parser, model::Text("unexpected argument '", argv[i], "'"), true);
        sweep.Merge.push_back(argv[i]);
    }
    // Done after the loop because --merge may stand before or after the options it rules out.
    if (!sweep.Merge.empty()) {
        for (int other : {OptionVary, OptionRuns, OptionSeed, OptionJobs, OptionShard, OptionParams,
                          OptionSet, OptionEbN0, OptionEsN0, OptionDecision, OptionErrors,
                          OptionMaxRuns, OptionMinRuns, OptionPlan, OptionKeepErrorSeeds,
                          OptionExplain}) {
            // Only an option that was given gets to LongName, and it was given through this
            // parser's table, so OptionOf finds it. With several wrong options the message names
            // the first in the list above, not the first typed.
            if (given.Has(other))
                return Refuse(parser,
                              model::Text("--merge takes no ",
                                          LongName(OptionOf(parser.Table, other)),
                                          ": the shares' tables say what they are"),
                              true);
        }
        // A list apart from the one above only because the reason told to the user is another.
        for (int other : {OptionLoss, OptionTarget}) {
            if (given.Has(other))
                return Refuse(parser,
                              model::Text("--merge takes no ", LongName(OptionOf(parser.Table, other)),
                                   ": the losses' intervals need the groups of runs, which "
                                   "the tables do not keep (give it to the sweep itself)"),
                              true);
        }
    }
    // A plan writes no table, and so no figure of one.
    if (sweep.Plan) {
        // --merge with --plan does not get this far, as the first list above refuses it.
        for (int other : {OptionPlot, OptionPlotStyle, OptionPlotRate, OptionFormat, OptionShard}) {
            if (given.Has(other))
                return Refuse(
                    parser,
                    model::Text("--plan takes no ", LongName(OptionOf(parser.Table, other)),
                                ": it writes no table, only the runs and time of each point"),
                    true);
        }
    }
    return command;
}

// --from draws what the picture records, which no other option may change;
// --params-out goes with it, and draws nothing.
std::optional<Command> CheckFromPicture(const Parser& parser, const GivenOptions& given) {
    const auto name = [&](int value) { return LongName(OptionOf(parser.Table, value)); };
    // Asked before the early return below, which would otherwise let a --params-out without --from
    // through to an ordinary picture run.
    if (given.Has(OptionParamsOut) && !given.Has(OptionFrom))
        return Refuse(parser, "--params-out goes with --from PICTURE", true);
    if (!given.Has(OptionFrom)) return std::nullopt;
    // These options would each change the parameters or the seed, and both come from the picture.
    // --output and --no-wait may stay, since they only say where the picture goes and whether to
    // wait.
    for (int other : {OptionParams, OptionSeed, OptionSet, OptionEbN0, OptionEsN0}) {
        if (given.Has(other))
            return Refuse(
                parser,
                model::Text("--from takes no ", name(other), ": the picture records the run"),
                true);
    }
    // From here on nothing is drawn, so the options about the drawing are refused instead of being
    // silently without effect.
    if (!given.Has(OptionParamsOut)) return std::nullopt;
    for (int other : {OptionOutput, OptionNoWait}) {
        if (given.Has(other))
            return Refuse(parser,
                          model::Text("--params-out draws no picture: it takes no ", name(other)),
                          true);
    }
    return std::nullopt;
}

}  // namespace

Command ParseCommandLine(int argc, char** argv) {
    const Parser parser{ProgramName, PictureOptionTable, PictureShortOptions};
    // Kind is not set in this function, unlike in the other two parses: a picture run is what a
    // Command is until something else is said.
    Command command;
    PictureOptions& picture = command.Picture;
    OptionReader reader(parser, argc, argv);
    GivenOptions given;
    const auto ended =
        TakeOptions(parser, reader, given, [&](int value, const char* text) -> std::optional<Command> {
            switch (value) {
            case OptionHelp:
                return Show(HelpText());
            case OptionVersion:
                // The pieces are joined by the compiler, so PSK_VERSION has to be a string
                // literal.
                return Show("psk1207m " PSK_VERSION "\n");
            case OptionParams:
                picture.ParameterFile = text;
                break;
            case OptionSeed:
                return TakeNumber(parser, value, text, 0, UINT32_MAX, picture.Seed.emplace());
            case OptionSet:
                return TakeSet(parser, text, picture.Set);
            case OptionEbN0:
                return TakeEbN0(parser, value, text, picture.Set);
            case OptionEsN0:
                return TakeEbN0(parser, value, text, picture.Set, "EsN0");
            case OptionOutput:
                picture.OutputFile = text;
                break;
            case OptionNoWait:
                picture.NoWait = true;
                break;
            case OptionFrom:
                picture.FromPicture = text;
                break;
            case OptionParamsOut:
                picture.ParamsOut = text;
                break;
            }
            return std::nullopt;
        });
    if (ended) return *ended;
    // The rules of the picture's options come before the look at the command word, so a breach of
    // them is reported even when "sweep" or "plot" follows.
    if (auto refused = CheckFromPicture(parser, given)) return *refused;
    // Needs the complete list of settings. TakeSetting sees only that one field is set twice,
    // while this finds settings that exclude each other.
    if (const std::optional<std::string> conflict = model::ConflictingSettings(picture.Set))
        return Refuse(parser, *conflict, false);
    // Read now, since the reader of the next parse resets the position. The '+' in
    // PictureShortOptions kept argv in its order, so this is the first word that is no option, and
    // what follows it has not been looked at.
    const int first = reader.FirstOperand();
    if (first == argc) return command;
    // After "--" a word is an ordinary argument, so "psk1207m -- sweep" is refused as unexpected
    // and starts no sweep. The test for 0 keeps argv[first - 1] from reaching before the array.
    const bool isCommand = first == 0 || std::strcmp(argv[first - 1], "--") != 0;
    const bool sweep = isCommand && std::strcmp(argv[first], SweepCommand) == 0;
    const bool plot = isCommand && std::strcmp(argv[first], PlotCommand) == 0;
    if (!sweep && !plot)
        return Refuse(parser, model::Text("unexpected argument '", argv[first], "'"), true);
    // The picture's options say nothing to a sweep, which has its own.
    for (int value : {OptionParams, OptionSeed, OptionSet, OptionEbN0, OptionEsN0, OptionOutput,
                      OptionNoWait, OptionFrom, OptionParamsOut}) {
        // Refused rather than ignored: "psk1207m --seed 5 sweep" would otherwise run the sweep
        // with another seed than the user expects. --help and --version are missing from the list
        // because they have ended the parse already.
        if (given.Has(value))
            return Refuse(parser,
                          model::Text(LongName(OptionOf(parser.Table, value)),
                                      " is an option of a picture run; give it after \"",
                                      argv[first], "\" if the ", argv[first],
                                      " has it (see psk1207m ", argv[first], " --help)"),
                          false);
    }
    // The command word becomes the new argv[0]. For "psk1207m sweep --runs 5" `first` is 1, and
    // ParseSweep gets 3 arguments: "sweep", "--runs" and "5".
    if (plot) return ParsePlot(argc - first, argv + first);
    return ParseSweep(argc - first, argv + first);
}

}  // namespace psk::app
