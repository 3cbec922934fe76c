#include "io/system_error.h"

#include <cstring>

namespace psk {

std::string Describe(const SystemError& error) {
    return std::strerror(error.Code);
}

}  // namespace psk
