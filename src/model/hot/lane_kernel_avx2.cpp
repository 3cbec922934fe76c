// The lane kernel on four lanes of 64 bits, built with -mavx2 (and no FMA:
// products and sums stay apart as in RunModel). Called only where the
// processor has AVX2.
#include "model/lane_kernel.h"

namespace psk::model::lanes {

void RunFourLanes(const RunTables& tables, const GeneratorPrefixes& prefixes,
                  const NormalPrefixes* normals, int lanes, RunResult* results) {
#if defined(__AVX2__)
    Kernel<4>::RunBatch(tables, prefixes, normals, lanes, results);
#else
    Kernel<2>::RunBatch(tables, prefixes, normals, lanes, results);
#endif
}

void FillPrefixesFour(const std::uint32_t (&seeds)[PrefixLanes], int draws,
                        GeneratorPrefixes& prefixes, NormalPrefixes* normals, int firstSample,
                        int lastSample) {
#if defined(__AVX2__)
    Kernel<4>::FillPrefixes(seeds, draws, prefixes, normals, firstSample, lastSample);
#else
    Kernel<2>::FillPrefixes(seeds, draws, prefixes, normals, firstSample, lastSample);
#endif
}

}  // namespace psk::model::lanes
