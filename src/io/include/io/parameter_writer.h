// Writing changed values back into the parameter file they came from.
//
// Only the digits that the reader read as each value's number are
// replaced (see ReplaceValueDigits); every other byte (the free lines, the
// line ends, the rest of each value line) stays as it was.
#pragma once

#include <array>
#include <string>

#include "model/parameter_file.h"
#include "model/parameters.h"
#include "model/problem.h"

namespace psk::io {

// The parameter file as it was read, and where its value digits stand.
struct ParameterFileCopy {
    std::string Path;
    std::string Bytes;
    std::array<model::ValueDigits, model::ParameterCount> Values;
};

// Writes `params` into the file of `copy` (through a link, into the file
// it points to), as an AtomicFile in the same folder that replaces it,
// keeping the file's permissions, owner and group; the file's bytes are
// read once more right before it is replaced. On success `copy` holds the
// new bytes. Otherwise the file is left as it is, and the problem's text is
// the line for the user, naming copy.Path: the errno ECANCELED when the
// file is no longer what was read, or changed during the write; another
// errno when the user may not write it or it could not be written; BadInput
// when a new file would not be the same file in all but its bytes (it has
// other names, which the new file would part from it, or an owner or group
// that the user cannot give a new file).
model::Expected<void, model::Problem> WriteParameterValues(ParameterFileCopy& copy,
                                                           const model::ModelParams& params);

}  // namespace psk::io
