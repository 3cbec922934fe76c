// Prints every distinct angle whose cosine and sine the run tables hold,
// over every window start and every combination of the phase fields, one
// hexadecimal double a line in the order first met: the input of
// tools/kept_angles.py.
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "model/bit_cast.h"
#include "support/table_parameters.h"
#include "model/table_angles.h"

int main() {
    std::unordered_set<std::uint64_t> seen;
    for (const psk::model::ModelParams& params : psk::testing::EveryTableParameters()) {
        for (psk::model::Real angle : psk::model::TableAngles(params)) {
            if (seen.insert(psk::model::BitCast<std::uint64_t>(angle)).second)
                std::printf("%a\n", angle);
        }
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
