// The sample parameter file PSK1207m.txt, byte for byte as the build found
// it: the free text and CR LF line ends that a parameter file written from
// values gets (ReplaceValueDigits on it), and the sample's own values.
#pragma once

#include <cstddef>
#include <string_view>

namespace psk::model {

extern const char SampleParameterFile[];
extern const std::size_t SampleParameterFileSize;

inline std::string_view SampleParameterFileBytes() {
    return {SampleParameterFile, SampleParameterFileSize};
}

}  // namespace psk::model
