// Reading a whole input file: the parameter file, a sweep's table.
//
// Only a regular file (or a link to one) is read. A named pipe would block
// the open until someone writes to it, and a device such as /dev/zero could
// be read for ever: neither is an input file, and both fail like a file that
// cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/system_error.h"
#include "model/expected.h"

namespace psk::io {

struct FileBytes {
    std::string Bytes;  // the first `limit` bytes of the file
    bool Truncated;     // the file holds more than that
};

// The file at `path`, at most its first `limit` bytes. Fails when it cannot
// be opened or read (EAGAIN for a file of the system that would make the
// read wait), or is no regular file (EISDIR for a folder, else
// NotARegularFile).
model::Expected<FileBytes, model::Problem> ReadWholeFile(const std::string& path,
                                                         std::size_t limit);

// The size of the file at `path` (through links), or nothing when it
// cannot be found: for refusing a file too large to be read before reading.
std::optional<std::uint64_t> FileSize(const std::string& path);

// Both names lead to one file that is there (the same device and inode),
// through links too: an output of that name would replace an input.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace psk::io
