// A text made of parts, for messages, and the comparisons of names that
// the messages' "did you mean" rests on.
#pragma once

#include <string>
#include <string_view>

namespace psk::model {

// The parts one after the other. (Written out rather than with operator+,
// whose inlined copies make g++ 12 warn falsely at full optimisation.)
template <class... Parts>
std::string Text(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// Edits that turn `a` into `b`: insertions, deletions, substitutions and
// swaps of neighbours.
int EditDistance(std::string_view a, std::string_view b);

// The same letters, ASCII case aside.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Whether a name `distance` edits from a known one is close enough to be a
// slip of the fingers, not another word.
inline bool IsSlipOfTheFingers(std::string_view typed, int distance) {
    return distance <= 2 && 2 * distance < static_cast<int>(typed.size());
}

}  // namespace psk::model
