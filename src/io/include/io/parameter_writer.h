// Writing changed values back into the parameter file they came from.
//
// Only the digits that the reader read as each value's number are
// replaced (see ReplaceValueDigits); every other byte (the free lines, the
// line ends, the rest of each value line) stays as it was.
#pragma once

#include <array>
#include <string>

#include "model/expected.h"
#include "model/parameter_file.h"
#include "model/parameters.h"

namespace psk {

// The parameter file as it was read, and where its value digits stand.
struct ParameterFileCopy {
    std::string Path;
    std::string Bytes;
    std::array<ValueDigits, ParameterCount> Values;
};

enum class WriteBackProblem {
    ChangedOnDisk,  // the file is no longer what was read: left as it is
    Failed,         // it could not be written: left as it is
};

// Writes `params` into the file of `copy` (through a link, into the file
// it points to), as an AtomicFile in the same folder that replaces it,
// keeping the file's permissions. On success `copy` holds the new bytes.
Expected<void, WriteBackProblem> WriteParameterValues(ParameterFileCopy& copy,
                                                      const ModelParams& params);

}  // namespace psk
