// The failures of operations on the system: a Problem of the kind System,
// with the errno the system gave and its text.
#pragma once

#include <cerrno>
#include <string>

#include "model/problem.h"

namespace psk::io {

// What our file operations fail with for a name that is there but no
// regular file (a device, a named pipe, a socket), where the file is
// neither read nor replaced.
constexpr int NotARegularFile = ENODEV;

// The system's text for the errno value `code`, e.g. "No such file or
// directory", and "not a regular file" for NotARegularFile.
std::string DescribeErrno(int code);

// The Problem of a system call that failed with `code`, its text
// DescribeErrno(code): callers name the file or the action around it.
model::Unexpected<model::Problem> SystemFailure(int code);

}  // namespace psk::io
