// The lane kernel on eight lanes of 64 bits, built with -mavx512f. Called
// only where the processor has AVX-512F.
#include "model/lane_kernel.h"

namespace psk::model::lanes {

void RunEightLanes(const RunTables& tables, const GeneratorPrefixes& prefixes,
                   const NormalPrefixes* normals, int lanes, RunResult* results) {
#if defined(__AVX512F__)
    Kernel<8>::RunBatch(tables, prefixes, normals, lanes, results);
#else
    Kernel<2>::RunBatch(tables, prefixes, normals, lanes, results);
#endif
}

void FillPrefixesEight(const std::uint32_t (&seeds)[PrefixLanes], int draws,
                        GeneratorPrefixes& prefixes, NormalPrefixes* normals, int firstSample,
                        int lastSample) {
#if defined(__AVX512F__)
    Kernel<8>::FillPrefixes(seeds, draws, prefixes, normals, firstSample, lastSample);
#else
    Kernel<2>::FillPrefixes(seeds, draws, prefixes, normals, firstSample, lastSample);
#endif
}

}  // namespace psk::model::lanes
