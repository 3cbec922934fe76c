#include "io/system_error.h"

#include <cstring>

namespace psk {

std::string DescribeErrno(int code) {
    if (code == NotARegularFile) return "not a regular file";
    return std::strerror(code);
}

Unexpected<Problem> SystemFailure(int code) {
    return FailWithErrno(code, DescribeErrno(code));
}

}  // namespace psk
