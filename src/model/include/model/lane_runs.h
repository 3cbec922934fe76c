// The runs of a batch of generator prefixes in the lanes of vectors, with
// RunModel's results to the bit, for the sweep.
//
// Usage:
//   const LanePath path = WidestLanePath();       // or a narrower one, for tests
//   FillLanePrefixes(path, seeds, tables, prefixes, normals);  // normals only with receiver noise
//   RunLanes(path, tables, prefixes, normals, lanes, results);
//   TallyRun(tables, results[l], rule, tally);    // for each lane l < lanes
//
// results[l] holds what a sweep counts of the run of seed l: per frame the
// correlations, the steps sent and the evaluation, as RunModel leaves them,
// but for the spectrum's amplitudes and the received samples, which only the
// picture draws and which are left as they were.
#pragma once

#include <optional>
#include <string_view>

#include "model/generator_prefix.h"
#include "model/run_model.h"
#include "model/run_tables.h"

namespace psk::model {

// The instruction sets the lanes run on, narrowest first: RunModel one run
// after the other, then 2, 4 or 8 lanes of 64 bits.
enum class LanePath { Scalar, Sse2, Avx2, Avx512 };

// The widest path this processor runs.
LanePath WidestLanePath();
// The narrower of `path` and the widest this processor runs.
LanePath UsableLanePath(LanePath path);
// Whether the lane kernel runs runs of these parameters: not with a
// channel field on (a frequency offset, fading, phase noise), whose runs
// RunLanes leaves to RunModel one at a time.
bool LanesCover(const ModelParams& params);

// Lanes a path runs side by side (1 for Scalar).
int LaneWidth(LanePath path);
// "scalar", "sse2", "avx2", "avx512", and back.
const char* LanePathName(LanePath path);
std::optional<LanePath> LanePathNamed(std::string_view name);

// The draws and (when `normals` is given) the receiver normals of the
// batch's seeds that a run of the tables' parameters takes, as
// FillGeneratorPrefixes and FillNormalPrefixes fill them for its window,
// the same words and values, on `path` (one this processor runs).
void FillLanePrefixes(LanePath path, const std::uint32_t (&seeds)[PrefixLanes],
                      const RunTables& tables, GeneratorPrefixes& prefixes,
                      NormalPrefixes* normals);

// Runs lanes 0 .. lanes - 1 (at most PrefixLanes) of the batch on `path`
// (one this processor runs) into results[0 .. lanes - 1], and writes no
// other result. `normals` only with receiver noise. Tables whose channel
// is on (model/channel.h) run on the scalar path whatever `path` says:
// the kernel forms no channel gain.
void RunLanes(LanePath path, const RunTables& tables, const GeneratorPrefixes& prefixes,
              const NormalPrefixes* normals, int lanes, RunResult* results);

}  // namespace psk::model
