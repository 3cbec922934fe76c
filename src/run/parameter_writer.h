// Writing changed values back into the parameter file they came from.
//
// Only the digits that the reader read as each value's number are
// replaced; every other byte (the free lines, the line ends, the rest of
// each value line) stays as it was. A value read from two digits keeps two
// ("05" becomes "07"), so that a digit or a decimal point after it cannot
// join the new number.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/parameters.h"
#include "run/parameter_file.h"

namespace psk {

// Parameter files are small; anything longer is not written back.
constexpr std::size_t MaxWrittenFileSize = 1 << 20;

// The parameter file as it is on disk, and where its value digits stand.
struct ParameterFileCopy {
    std::string Path;
    std::string Bytes;
    std::array<ValueDigits, ParameterCount> Values;
};

// Reads the whole file at `path` again; nothing unless it reads as `params`.
std::optional<ParameterFileCopy> CopyParameterFile(const std::string& path,
                                                   const ModelParams& params);

// `bytes` with the value digits at `values` replaced by those of `params`.
std::string ReplaceValueDigits(const std::string& bytes,
                               const std::array<ValueDigits, ParameterCount>& values,
                               const ModelParams& params);

enum class WriteBack {
    Written,        // the file holds the new values; `copy` is updated
    ChangedOnDisk,  // the file is no longer what was read: left as it is
    Failed,         // it could not be written: left as it is
};

// Writes `params` into the file of `copy`, through a temporary file in the
// same folder renamed over it, keeping the file's permissions.
WriteBack WriteParameterValues(ParameterFileCopy& copy, const ModelParams& params);

}  // namespace psk
