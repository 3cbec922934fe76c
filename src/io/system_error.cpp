/*
 * Turns an error code into text, catching NotARegularFile before strerror sees it.
 */
#include "io/system_error.h"

#include <cstring>

namespace psk {

std::string Describe(const SystemError& error) {
    if (error.Code == NotARegularFile) return "not a regular file";
    return std::strerror(error.Code);
}

}  // namespace psk
