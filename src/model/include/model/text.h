// A text made of parts, for messages.
#pragma once

#include <string>
#include <string_view>

namespace psk {

// The parts one after the other. (Written out rather than with operator+,
// whose inlined copies make g++ 12 warn falsely at full optimisation.)
template <class... Parts>
std::string Text(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

}  // namespace psk
