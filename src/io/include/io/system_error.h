// The error of an operation on the system: the errno it failed with.
#pragma once

#include <cerrno>
#include <string>

namespace psk {

struct SystemError {
    int Code;  // an errno value
};

// What our file operations fail with for a name that is there but no
// regular file (a device, a named pipe, a socket), where the file is
// neither read nor replaced.
constexpr int NotARegularFile = ENODEV;

// The system's text for the error, e.g. "No such file or directory", and
// "not a regular file" for NotARegularFile.
std::string Describe(const SystemError& error);

}  // namespace psk
