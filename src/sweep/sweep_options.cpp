/*
 * Finds varied fields that change nothing anywhere on the grid and words a warning for each.
 * FieldHasEffect walks the grid's points and stops at the first where the field's own
 * WithoutEffect test gives no reason. SweepWarnings asks it for the fields that are an axis, then
 * sorts the worded lines so that those of one cause stand together.
 */
#include "sweep/sweep_options.h"

#include <algorithm>
#include <string_view>

#include "model/text.h"

namespace psk::sweep {

bool FieldHasEffect(const SweepDescription& description, int field) {
    if (field < 0 || field >= model::FieldCount) return true;
    const model::ParameterField& entry = model::ParameterFields[field];
    // A field without such a test counts as acting, as does an index outside the table, so neither
    // leads to a warning.
    if (entry.WithoutEffect == nullptr) return true;
    // Any point of the grid where it acts, the points taken one by one
    // without building them: the first axis outermost.
    model::ModelParams params = description.Base;
    const std::vector<SweepAxis>& axes = description.Axes;
    const std::uint64_t points = SweepPointCount(axes);
    for (std::uint64_t p = 0; p < points; ++p) {
        // p is split like a number with one digit per axis, the last axis fastest: with axes of 2
        // and 3 values, p = 4 gives 4 % 3 = 1 for the second and 4 / 3 = 1 for the first.
        std::uint64_t rest = p;
        for (std::size_t a = axes.size(); a-- > 0;) {
            const std::size_t count = axes[a].Values.size();
            model::SetFieldValue(params, axes[a].Field, axes[a].Values[rest % count]);
            rest /= count;
        }
        if (entry.WithoutEffect(params) == nullptr) return true;
    }
    return false;
}

std::vector<std::string> SweepWarnings(const SweepDescription& description) {
    struct Warning {
        std::string_view Why;
        std::string Line;
    };
    std::vector<Warning> warnings;
    for (int i = 0; i < model::FieldCount; ++i) {
        const model::ParameterField& field = model::ParameterFields[i];
        if (!FindAxis(description, i) || FieldHasEffect(description, i)) continue;
        const char* why = field.WithoutEffect(description.Base);
        warnings.push_back({why, model::Text(field.Name, " has no effect while ", why)});
    }
    // The fields of one cause together ("EchoGain is 0: ..."), in table
    // order within it.
    std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
        return a.Why.substr(0, a.Why.find(':')) < b.Why.substr(0, b.Why.find(':'));
    });
    std::vector<std::string> lines;
    for (Warning& warning : warnings)
        lines.push_back(std::move(warning.Line));
    return lines;
}

}  // namespace psk::sweep
