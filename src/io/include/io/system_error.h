// The error of an operation on the system: the errno it failed with.
#pragma once

#include <string>

namespace psk {

struct SystemError {
    int Code;  // an errno value
};

// The system's text for the error, e.g. "No such file or directory".
std::string Describe(const SystemError& error);

}  // namespace psk
