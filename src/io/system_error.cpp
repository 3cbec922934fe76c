/*
 * Turns error codes into readable text and Problems; NotARegularFile is answered here, before
 * strerror is asked.
 */
#include "io/system_error.h"

#include <cstring>

namespace psk::io {

std::string DescribeErrno(int code) {
    if (code == NotARegularFile) return "not a regular file";
    return std::strerror(code);
}

model::Unexpected<model::Problem> SystemFailure(int code) {
    return model::FailWithErrno(code, DescribeErrno(code));
}

}  // namespace psk::io
