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

// Why the file was left as it is.
enum class WriteBackProblem {
    ChangedOnDisk,  // it is no longer what was read, or changed during the write
    NotWritable,    // the user may not write it
    HardLinked,     // it has other names, which a new file would part from it
    OtherOwner,     // its owner or group is one the user cannot give a new file
    Failed,         // it could not be written
};

// Writes `params` into the file of `copy` (through a link, into the file
// it points to), as an AtomicFile in the same folder that replaces it,
// keeping the file's permissions, owner and group; the file's bytes are
// read once more right before it is replaced. On success `copy` holds the
// new bytes.
Expected<void, WriteBackProblem> WriteParameterValues(ParameterFileCopy& copy,
                                                      const ModelParams& params);

}  // namespace psk
