// The lane kernel on two lanes of 64 bits: SSE2, which every x86-64
// processor has, and WebAssembly's 128-bit vectors where the build enables
// them; elsewhere the compiler splits the vectors into scalar operations.
#include "model/lane_kernel.h"

namespace psk::model::lanes {

void RunTwoLanes(const RunTables& tables, const GeneratorPrefixes& prefixes,
                 const NormalPrefixes* normals, int lanes, RunResult* results) {
    Kernel<2>::RunBatch(tables, prefixes, normals, lanes, results);
}

void FillPrefixesTwo(const std::uint32_t (&seeds)[PrefixLanes], int draws,
                        GeneratorPrefixes& prefixes, NormalPrefixes* normals, int firstSample,
                        int lastSample) {
    Kernel<2>::FillPrefixes(seeds, draws, prefixes, normals, firstSample, lastSample);
}

}  // namespace psk::model::lanes
