/*
 * Turns a decision rule into its name and back. DecisionNamed compares against DecisionName's own
 * strings, so both directions agree, and a name that matches none gives nullopt.
 */
#include "model/run_model.h"

namespace psk::model {

const char* DecisionName(DecisionRule rule) {
    switch (rule) {
    case DecisionRule::Exact:
        return "exact";
    case DecisionRule::Nearest:
        return "nearest";
    case DecisionRule::Quantised:
        break;
    }
    return "quantised";
}

std::optional<DecisionRule> DecisionNamed(std::string_view name) {
    for (const DecisionRule rule :
         {DecisionRule::Quantised, DecisionRule::Exact, DecisionRule::Nearest})
        if (name == DecisionName(rule)) return rule;
    return std::nullopt;
}

}  // namespace psk::model
