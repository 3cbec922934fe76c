// The lane kernel on two lanes of 64 bits: SSE2, which every x86-64
// processor has, and WebAssembly's 128-bit vectors where the build enables
// them; elsewhere the compiler splits the vectors into scalar operations.
#include "lane_kernel.h"

namespace psk::lanes {

void RunTwoLanes(const RunTables& tables, const GeneratorPrefixes& prefixes,
                 const NormalPrefixes* normals, int lanes, RunResult* results) {
    Kernel<2>::RunBatch(tables, prefixes, normals, lanes, results);
}

}  // namespace psk::lanes
