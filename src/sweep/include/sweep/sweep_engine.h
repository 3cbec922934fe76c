// The runs of a sweep, spread over threads.
//
// Every point of a sweep runs the same run numbers r: run r uses the seed
// Seed + r (mod 2^32), the run `psk1207m --seed Seed+r` draws with that
// point's parameters, and is counted exactly as the picture decides it. A
// share (see SweepShare) does only its runs r of every point. The work is
// cut into blocks of runs that the threads take in turn; every count is a
// sum of whole numbers, so any number of threads gives the same counts.
//
// With a stopping rule (StopRule) a point's runs go in blocks of
// StopBlockRuns and its counts are added up block by block in seed order,
// a block that ends early waiting for those before it; the point stops at
// the first block's end where the rule holds, and what its threads ran
// beyond it is dropped. A share then runs every run of its points
// (ShareRunsPoint) and none of the others.
//
// A point's RunTables is worked out when its first block starts and let
// go when its last ends, and each thread owns one model state, run result
// and set of generator prefixes: nothing is allocated per run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/lane_runs.h"
#include "model/parameters.h"
#include "model/problem.h"
#include "model/run_model.h"
#include "sweep/sweep_table.h"

namespace psk::sweep {

// Told now and then how many runs are done, always on the thread that
// called CountSweepRuns. With a stopping rule the total is the runs the
// points are expected to take: those of the points that stopped, and an
// estimate of the others' from their counts so far, which moves as they
// go. After each update the sweep asks whether to stop:
// a front end that the user can interrupt says so there.
class SweepProgress {
  public:
    virtual void Update(std::uint64_t done, std::uint64_t total) = 0;
    virtual bool StopRequested() { return false; }

  protected:
    ~SweepProgress() = default;
};

// The lane path a sweep takes: the widest this processor runs, or a
// narrower one named by the environment variable PSK1207M_LANES ("scalar",
// "sse2", "avx2", "avx512"; a wider one than the processor has is cut to
// the widest), so that every path can be tried on one machine. Every path
// counts the same.
model::LanePath ConfiguredLanePath();

struct SweepRuns {
    std::uint64_t Runs = 0;  // per point, of the whole sweep
    std::uint32_t Seed = 0;  // of run 0
    SweepShare Share;
    unsigned Jobs = 1;  // threads, at least 1
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    // The instruction set the runs take, at most the processor's widest:
    // every path counts the same.
    model::LanePath Path = ConfiguredLanePath();
    // With Errors above 0, Runs is each point's cap.
    StopRule Stop{};
    // The runs each point is expected to stop at, where known beforehand
    // (ExpectedStopRuns of its theory), for the progress's total until its
    // own counts tell; empty or 0: the cap.
    std::vector<std::uint64_t> Expected{};
    // The rules after Decision that decide the same runs as well, each once.
    std::vector<model::DecisionRule> MoreDecisions = {};
    // What each point keeps beside its whole counts, once per rule for the
    // whole sweep: its counts (and error runs) per subcarrier, for a table
    // by subcarrier, and with several rules the groups of its runs, for
    // their losses.
    bool BySubcarrier = false;
    bool KeepGroups = false;
    // The runs with a wrong decision each point keeps under each rule, the first of its
    // share's in the order of the runs (with a stopping rule, of the blocks
    // it counts), at most MaxKeptErrorRuns: of the
    // whole point, and by subcarrier of each subcarrier too.
    // Only these are kept, so memory stays the same for any runs.
    std::uint64_t KeepErrorRuns = 0;
};

// The counts of each point's share of the runs, in the order of `points`,
// whose parameters must all be accepted values: of the symbols on the
// subcarriers that carry them, as a whole, per subcarrier with
// runs.BySubcarrier, and with runs.KeepGroups the groups of its runs
// where several rules decide them; with several rules those of point p under rule k
// (Decision, then MoreDecisions) at p * rules + k, all of the same runs. When the
// progress asks to stop, the threads end after the blocks they are running
// and the counts are those of the runs done so far: the caller discards
// them. Fails (kind System, "cannot start N threads" with N = runs.Jobs)
// when a thread cannot be started, after the ones that were have ended,
// and (kind BadInput) for a rule given twice, before any run.
model::Expected<std::vector<SweepPointCounts>, model::Problem>
CountSweepRuns(std::span<const model::ModelParams> points, const SweepRuns& runs,
               SweepProgress* progress);

// The counts of every point of `description` (SweepPoints), in order, on
// `jobs` threads: CountSweepRuns of its points and runs, per subcarrier
// for a table by subcarrier, the groups of runs where its losses can be
// worked out (several rules and a dB axis, LossAxisOf), and the first
// `keepErrorRuns` error runs of each row.
model::Expected<std::vector<SweepPointCounts>, model::Problem>
CountSweep(const SweepDescription& description, unsigned jobs, SweepProgress* progress,
           std::uint64_t keepErrorRuns = 0);

}  // namespace psk::sweep
