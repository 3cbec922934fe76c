/*
 * Turns the outcome of the reruns that take one cause away at a time into a list of errors and
 * then into words. ExplanationOf flattens the per-frame, per-subcarrier tables into that list, and
 * ExplanationLine and ExplanationText word it, counting with MendedBy. The wording comes from one
 * table indexed by cause, completed with the run's window start or decision rule. The parameters
 * are not kept in the explanation, so the caller must pass those of the run explained, or the text
 * names another window start beside the right counts.
 */
#include "session/error_explanation.h"

#include "render/picture_marks.h"
#include "render/screen_layout.h"

namespace psk::session {

using model::AllErrorCauses;
using model::CauseBit;
using model::ModelParams;
using render::ErrorMarkRow;
using render::PlotLeft;
using render::PlotTop;
using render::SubcarrierColumn;

namespace {

// By cause, in the order of ErrorCause: taking it away, in the strip's
// short words and in the page's; the window's both end in its new start.
// and what mends an error, in a list of them.
struct Removal {
    const char* Short;
    const char* Long;
    const char* Mends;
};
// Rows are found by the cause's number alone. A cause added without a row here would leave null
// pointers, from which no std::string may be built.
constexpr Removal Removals[ErrorCauseCount] = {
    {"rx noise", "receiver noise off", "no receiver noise"},
    {"echo", "echo off (EchoGain 0)", "no echo"},
    {"echo noise", "echo-path noise 0 (its draws kept, so the same symbols)", "no echo-path noise"},
    {"nearest", "nearest decision in place of the ", "the nearest decision"},
    {"start ", "window after the echo (WindowStart = EchoDelay + 1 = ", "the later window"}};

std::string ShortRemoval(ErrorCause cause, const ModelParams& params) {
    std::string text = Removals[static_cast<int>(cause)].Short;
    // The table's text ends in a space for this number: EchoDelay 5 gives "start 6".
    if (cause == ErrorCause::Window) text += std::to_string(params.EchoDelay + 1);
    return text;
}

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// An error that several removals mend counts under each of them, so the counts of the causes can
// add up to more than the errors.
int ErrorExplanation::MendedBy(ErrorCause cause) const {
    int count = 0;
    for (const ExplainedError& error : Errors)
        count += (error.Mended & CauseBit(cause)) != 0;
    return count;
}

ErrorExplanation ExplanationOf(const model::ErrorCauses& why, model::DecisionRule rule) {
    ErrorExplanation explanation;
    explanation.Rule = rule;
    for (int c = 0; c < ErrorCauseCount; ++c)
        explanation.Present[c] = why.Present[c];
    // Verdicts are compared from frame 2 on, as each decision also needs the frame before it.
    for (int k = 2; k <= model::FrameCount; ++k)
        model::ForEachSubcarrier([&](int j, int h) {
            if (!why.Erred[k][j]) return;
            // The mark's column depends on frame and harmonic, while its row is the same for all
            // errors.
            explanation.Errors.push_back({k, j, h, PlotLeft + SubcarrierColumn(k, h),
                                          PlotTop + ErrorMarkRow, why.Mended[k][j]});
        });
    return explanation;
}

std::string CauseRemovalText(ErrorCause cause, const ModelParams& params,
                             model::DecisionRule rule) {
    std::string text = Removals[static_cast<int>(cause)].Long;
    if (cause == ErrorCause::Decision) text += model::DecisionName(rule);
    // Closes the parenthesis that the table's text leaves open: EchoDelay 5 ends it in "= 6)".
    if (cause == ErrorCause::Window) text += std::to_string(params.EchoDelay + 1) + ")";
    return text;
}

std::string ExplanationLine(const ErrorExplanation& explanation, const ModelParams& params) {
    if (explanation.Errors.empty()) return "no errors to explain";
    std::string line = Plural(static_cast<int>(explanation.Errors.size()), "error", "errors") +
                       ", mended:";
    for (const ErrorCause cause : AllErrorCauses) {
        // Tested apart from the count, since a cause that is present may still mend nothing and
        // then shows 0.
        const bool present = explanation.Present[static_cast<int>(cause)];
        line += " " + ShortRemoval(cause, params) + "=" +
                (present ? std::to_string(explanation.MendedBy(cause)) : std::string("-"));
    }
    return line;
}

std::string ExplanationText(const ErrorExplanation& explanation, const ModelParams& params) {
    if (explanation.Errors.empty()) return "No errors to explain.\n";
    const int errors = static_cast<int>(explanation.Errors.size());
    std::string text = Plural(errors, "error", "errors") +
                       ", the same seed run again with one cause taken away at a time:\n";
    for (const ErrorCause cause : AllErrorCauses) {
        text += "- " + CauseRemovalText(cause, params, explanation.Rule) + ": ";
        if (!explanation.Present[static_cast<int>(cause)])
            text += "not a cause in this run\n";
        else
            text += "mends " + std::to_string(explanation.MendedBy(cause)) + " of " +
                    std::to_string(errors) + "\n";
    }
    for (const ExplainedError& error : explanation.Errors) {
        text += "frame " + std::to_string(error.Frame) + ", harmonic " +
                std::to_string(error.Harmonic) + ": ";
        // Stays empty when no single removal mends the error, which may still need two causes gone
        // together.
        std::string causes;
        for (const ErrorCause cause : AllErrorCauses)
            if (error.Mended & CauseBit(cause))
                causes += (causes.empty() ? "" : ", ") +
                          std::string(Removals[static_cast<int>(cause)].Mends);
        text += (causes.empty() ? std::string("no one removal mends it")
                                : "mended by " + causes) +
                "\n";
    }
    return text;
}

}  // namespace psk::session
