/*
 * Picks how many runs are computed side by side and hands each batch to the kernel of that width.
 * A caller settles on a path, lets FillLanePrefixes prepare the draws of all seeds, then passes
 * them to RunLanes with the same tables. Neither of the two checks the processor, so the path
 * should first go through UsableLanePath. The scalar path needs no kernel and takes the runs one
 * by one through RunModel.
 */
#include "model/lane_runs.h"

#include <cstdlib>

#include "model/channel.h"

namespace psk::model {

namespace lanes {
void RunTwoLanes(const RunTables&, const GeneratorPrefixes&, const NormalPrefixes*, int,
                 RunResult*);
void RunFourLanes(const RunTables&, const GeneratorPrefixes&, const NormalPrefixes*, int,
                  RunResult*);
void RunEightLanes(const RunTables&, const GeneratorPrefixes&, const NormalPrefixes*, int,
                   RunResult*);
void FillPrefixesTwo(const std::uint32_t (&)[PrefixLanes], int, GeneratorPrefixes&,
                     NormalPrefixes*, int, int);
void FillPrefixesFour(const std::uint32_t (&)[PrefixLanes], int, GeneratorPrefixes&,
                      NormalPrefixes*, int, int);
void FillPrefixesEight(const std::uint32_t (&)[PrefixLanes], int, GeneratorPrefixes&,
                       NormalPrefixes*, int, int);
}  // namespace lanes

namespace {

// Indexed by the value of LanePath, so the order must follow the enumerators, and the loop in
// LanePathNamed must cover each entry.
constexpr const char* PathNames[] = {"scalar", "sse2", "avx2", "avx512"};

}  // namespace

LanePath WidestLanePath() {
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    // Found once, on the first call, and kept. The widest set is asked for first, since a
    // processor with AVX-512F also reports AVX2.
    static const LanePath widest = [] {
        // Needed in case this runs during static initialisation, before the runtime has filled in
        // the processor's features.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return LanePath::Avx512;
        if (__builtin_cpu_supports("avx2")) return LanePath::Avx2;
        return LanePath::Sse2;
    }();
    return widest;
#else
    // Here Sse2 only names the two-lane kernel, which does not depend on that instruction set.
    return LanePath::Sse2;
#endif
}

bool LanesCover(const ModelParams& params) {
    return !ChannelOn(params);
}

// Relies on the enumerators rising with the width: Avx512 asked for on a processor that stops at
// AVX2 becomes Avx2, while Scalar stays Scalar.
LanePath UsableLanePath(LanePath path) {
    return static_cast<int>(path) < static_cast<int>(WidestLanePath()) ? path : WidestLanePath();
}

int LaneWidth(LanePath path) {
    switch (path) {
    case LanePath::Scalar:
        return 1;
    case LanePath::Sse2:
        return 2;
    case LanePath::Avx2:
        return 4;
    case LanePath::Avx512:
        return 8;
    }
    return 1;
}

const char* LanePathName(LanePath path) {
    return PathNames[static_cast<int>(path)];
}

std::optional<LanePath> LanePathNamed(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (name == PathNames[i]) return static_cast<LanePath>(i);
    return std::nullopt;
}

void FillLanePrefixes(LanePath path, const std::uint32_t (&seeds)[PrefixLanes],
                      const RunTables& tables, GeneratorPrefixes& prefixes,
                      NormalPrefixes* normals) {
    // PrefixDraws aborts when a run draws more than this, so DrawsPerRun must change together with
    // the code that draws.
    const int draws = DrawsPerRun(tables.Params);
    switch (path) {
    case LanePath::Scalar:
        FillGeneratorPrefixes(seeds, prefixes, draws);
        if (normals != nullptr)
            FillNormalPrefixes(seeds, *normals, tables.WindowFirst, tables.WindowLast);
        return;
    case LanePath::Sse2:
        lanes::FillPrefixesTwo(seeds, draws, prefixes, normals, tables.WindowFirst,
                               tables.WindowLast);
        return;
    case LanePath::Avx2:
        lanes::FillPrefixesFour(seeds, draws, prefixes, normals, tables.WindowFirst,
                                tables.WindowLast);
        return;
    case LanePath::Avx512:
        lanes::FillPrefixesEight(seeds, draws, prefixes, normals, tables.WindowFirst,
                                 tables.WindowLast);
        return;
    }
}

void RunLanes(LanePath path, const RunTables& tables, const GeneratorPrefixes& prefixes,
              const NormalPrefixes* normals, int lanes, RunResult* results) {
    // Also keeps the lane index within the prefixes; results needs room for `lanes` entries.
    if (lanes < 1 || lanes > PrefixLanes) std::abort();
    // The kernel runs whole vectors; the lanes past `lanes` run the batch's
    // later prefixes and are kept nowhere.
    // The lanes know no channel gain: such runs go one by one, on the same
    // prefixes, which every path fills word for word alike.
    // So do runs whose phases did not fit the chart the lanes carry them
    // in, which no accepted parameters make.
    if (!LanesCover(tables.Params) || tables.Phases.Count == 0) path = LanePath::Scalar;
    switch (path) {
    case LanePath::Scalar:
        // Each run gets a PrefixDraws of its own and so starts at its lane's first draw. The state
        // can go afterwards, as RunModel copies what is kept into results.
        for (int l = 0; l < lanes; ++l) {
            PrefixDraws draws(prefixes, l, normals);
            ModelState state;
            RunModel(tables, draws, state, results[l]);
        }
        return;
    case LanePath::Sse2:
        lanes::RunTwoLanes(tables, prefixes, normals, lanes, results);
        return;
    case LanePath::Avx2:
        lanes::RunFourLanes(tables, prefixes, normals, lanes, results);
        return;
    case LanePath::Avx512:
        lanes::RunEightLanes(tables, prefixes, normals, lanes, results);
        return;
    }
}

}  // namespace psk::model
