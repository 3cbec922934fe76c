#include "sweep/sweep_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "model/error_causes.h"
#include "model/generator_prefix.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"

namespace psk::sweep {

using model::PrefixLanes;
using model::RunTables;

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t MinBlockRuns = PrefixLanes;
constexpr std::uint64_t MaxBlockRuns = 1024;
constexpr std::uint64_t BlocksPerThread = 16;  // enough for the threads to finish together

// What one thread runs a block of runs with, on cache lines of its own.
struct alignas(64) Workspace {
    model::RunResult Results[PrefixLanes];
    model::GeneratorPrefixes Prefixes;
    model::NormalPrefixes Normals;  // filled only for receiver noise
    // The reruns' room of --explain, made on the first block that needs it.
    std::unique_ptr<model::ModelState> RerunState;
    std::unique_ptr<model::RunResult> Rerun;
};

// Runs i = First .. End - 1 of a point's share; run i of the share is run
// r = Index + Count * i of the sweep.
struct Block {
    std::size_t Point;
    std::uint64_t First;
    std::uint64_t End;
};

SweepRuns WithUsablePath(SweepRuns runs) {
    runs.Path = model::UsableLanePath(runs.Path);
    return runs;
}

// What the sweep keeps of one point: its counts, and its tables only while
// its blocks run (the first block to start makes them, the last to end
// lets them go), so that a grid of any size holds no more tables at a time
// than there are threads.
struct PointWork {
    std::mutex Mutex;
    std::unique_ptr<RunTables> Tables;
    std::unique_ptr<model::ErrorCauseRuns> Causes;  // with --explain, while the tables live
    std::uint64_t BlocksLeft = 0;
    SweepPointCounts Counts;
};

class SweepWork {
  public:
    SweepWork(std::span<const model::ModelParams> points, const SweepRuns& runs, unsigned threads)
        : runs_(WithUsablePath(runs)), shareRuns_(ShareRuns(runs.Runs, runs.Share)),
          points_(points), work_(std::make_unique<PointWork[]>(points.size())) {
        const std::uint64_t total = shareRuns_ * points.size();
        const std::uint64_t even = total / (BlocksPerThread * threads);
        // A whole number of generator batches per block.
        blockRuns_ = std::clamp(even / PrefixLanes * PrefixLanes, MinBlockRuns, MaxBlockRuns);
        blocksPerPoint_ = (shareRuns_ + blockRuns_ - 1) / blockRuns_;
        blockCount_ = blocksPerPoint_ * points.size();
        for (std::size_t p = 0; p < points.size(); ++p)
            work_[p].BlocksLeft = blocksPerPoint_;
    }

    std::uint64_t TotalRuns() const { return shareRuns_ * points_.size(); }
    const SweepPointCounts& Counts(std::size_t point) const { return work_[point].Counts; }
    std::uint64_t BlockCount() const { return blockCount_; }
    std::uint64_t DoneRuns() const { return done_.load(std::memory_order_relaxed); }
    void Stop() { next_.store(blockCount_); }

    bool NextBlock(Block& block) {
        const std::uint64_t b = next_.fetch_add(1);
        if (b >= blockCount_) return false;
        block.Point = static_cast<std::size_t>(b / blocksPerPoint_);
        block.First = b % blocksPerPoint_ * blockRuns_;
        block.End = std::min(block.First + blockRuns_, shareRuns_);
        return true;
    }

    // Each run is tallied on its own, for the squares of its failures that
    // the runs' spread is worked out from (RunsInterval).
    void CountRun(const RunTables& tables, const model::RunResult& result,
                  SweepPointCounts& counts) const {
        model::RunTally tally;
        model::TallyRun(tables, result, runs_.Decision, tally);
        const std::uint64_t bits = HasBits() ? model::BitsPerSymbol(tables.Params.PhaseLevels) : 0;
        std::uint64_t failures = 0;
        std::uint64_t halves = 0;  // bit failures in halves of a bit
        for (int j = 1; j <= model::SubcarrierCount; ++j) {
            if (!model::CarriesSymbols(tables.Params, j)) continue;
            const model::SubcarrierTally& t = tally.Subcarriers[j];
            const std::uint64_t undecided = (model::FrameCount - 1) - t.Decided;
            const std::uint64_t f = t.Errors + undecided;
            const std::uint64_t b = 2 * t.BitErrors + undecided * bits;
            Add(counts.Subcarriers[j], model::FrameCount - 1, t, f, b);
            failures += f;
            halves += b;
        }
        const model::SubcarrierTally total = model::TallyTotal(tally);
        Add(counts.Whole, static_cast<std::uint64_t>(model::SymbolsPerRun(tables.Params)), total,
            failures, halves);
    }

    // The errors of the run of `seed` that each cause's removal mends, on
    // the subcarriers that carry symbols.
    void ExplainRun(const model::ErrorCauseRuns& causes, std::uint32_t seed,
                    const model::RunResult& result, Workspace& work,
                    SweepPointCounts& counts) const {
        model::ErrorCauses why;
        causes.Explain(seed, result, runs_.Decision, *work.RerunState, *work.Rerun, why);
        for (int j = 1; j <= model::SubcarrierCount; ++j) {
            if (!model::CarriesSymbols(causes.Params(), j)) continue;
            for (int k = 2; k <= model::FrameCount; ++k)
                for (int c = 0; c < model::ErrorCauseCount; ++c)
                    if (why.Erred[k][j] && (why.Mended[k][j] >> c & 1) != 0) {
                        ++counts.Subcarriers[j].Mended[c];
                        ++counts.Whole.Mended[c];
                    }
        }
    }

    // One run's counts with its failures f and bit failures b (in halves).
    static void Add(PointCounts& c, std::uint64_t symbols, const model::SubcarrierTally& t,
                    std::uint64_t f, std::uint64_t b) {
        ++c.Runs;
        c.Symbols += symbols;
        c.Decided += t.Decided;
        c.Errors += t.Errors;
        c.BitErrors += t.BitErrors;
        c.FailureSquares += f * f;
        c.BitFailureSquares += b * b;
    }

    bool HasBits() const { return runs_.Decision == model::DecisionRule::Nearest; }

    static PointCounts Times(PointCounts c, std::uint64_t runs) {
        c.Runs *= runs;
        c.Symbols *= runs;
        c.Decided *= runs;
        c.Errors *= runs;
        c.BitErrors *= runs;
        c.FailureSquares *= runs;
        c.BitFailureSquares *= runs;
        for (std::uint64_t& mended : c.Mended)
            mended *= runs;
        return c;
    }

    // Counted in locals and added to the point's counts once, at the end.
    void RunBlock(const Block& block, Workspace& work) {
        PointWork& point = work_[block.Point];
        const RunTables* held;
        const model::ErrorCauseRuns* causes = nullptr;
        {
            const std::lock_guard<std::mutex> lock(point.Mutex);
            if (!point.Tables) point.Tables = std::make_unique<RunTables>(points_[block.Point]);
            if (runs_.Explain && !point.Causes)
                point.Causes = std::make_unique<model::ErrorCauseRuns>(points_[block.Point]);
            held = point.Tables.get();
            causes = point.Causes.get();
        }
        if (causes && !work.Rerun) {
            work.RerunState = std::make_unique<model::ModelState>();
            work.Rerun = std::make_unique<model::RunResult>();
        }
        const RunTables& tables = *held;
        SweepPointCounts counts;
        const bool receiverNoise = model::ReceiverNoiseOn(tables.Params);
        // Without a draw every run is the same run: one is run, and counted
        // as many times as the block has runs.
        const bool everyRunTheSame = model::DrawsPerRun(tables.Params) == 0 && !receiverNoise;
        const std::uint64_t end = everyRunTheSame ? block.First + 1 : block.End;
        for (std::uint64_t i = block.First; i < end; i += PrefixLanes) {
            const int lanes = static_cast<int>(std::min<std::uint64_t>(PrefixLanes, end - i));
            std::uint32_t seeds[PrefixLanes];
            // Lanes past the block's end repeat its last run and are not counted.
            for (int lane = 0; lane < PrefixLanes; ++lane)
                seeds[lane] = SeedOf(i + static_cast<std::uint64_t>(std::min(lane, lanes - 1)));
            model::FillLanePrefixes(runs_.Path, seeds, tables, work.Prefixes,
                                    receiverNoise ? &work.Normals : nullptr);
            model::RunLanes(runs_.Path, tables, work.Prefixes,
                            receiverNoise ? &work.Normals : nullptr, lanes, work.Results);
            for (int lane = 0; lane < lanes; ++lane) {
                CountRun(tables, work.Results[lane], counts);
                if (causes) ExplainRun(*causes, seeds[lane], work.Results[lane], work, counts);
            }
        }
        const std::uint64_t runs = block.End - block.First;
        if (everyRunTheSame) {
            // The one run counted stands for every run of the block.
            counts.Whole = Times(counts.Whole, runs);
            for (PointCounts& c : counts.Subcarriers)
                c = Times(c, runs);
        }
        {
            const std::lock_guard<std::mutex> lock(point.Mutex);
            point.Counts.Whole += counts.Whole;
            for (int j = 1; j <= model::SubcarrierCount; ++j)
                point.Counts.Subcarriers[j] += counts.Subcarriers[j];
            if (--point.BlocksLeft == 0) {
                point.Tables.reset();
                point.Causes.reset();
            }
        }
        done_.fetch_add(runs, std::memory_order_relaxed);
    }

  private:
    std::uint32_t SeedOf(std::uint64_t i) const {
        const std::uint64_t r = runs_.Share.Index + runs_.Share.Count * i;
        return static_cast<std::uint32_t>(runs_.Seed + r);
    }

    SweepRuns runs_;
    std::uint64_t shareRuns_;
    std::span<const model::ModelParams> points_;
    std::unique_ptr<PointWork[]> work_;
    std::uint64_t blockRuns_;
    std::uint64_t blocksPerPoint_;
    std::uint64_t blockCount_;
    std::atomic<std::uint64_t> next_{0};
    std::atomic<std::uint64_t> done_{0};
};

// One thread's part: blocks until none is left.
void Work(SweepWork& work, Workspace& workspace) {
    Block block;
    while (work.NextBlock(block))
        work.RunBlock(block, workspace);
}

}  // namespace

model::LanePath ConfiguredLanePath() {
#if defined(__EMSCRIPTEN__)
    // The page has no environment of its own: reading one would bring in
    // the module's code that makes it up.
    const char* named = nullptr;
#else
    const char* named = std::getenv("PSK1207M_LANES");
#endif
    const std::optional<model::LanePath> path =
        named != nullptr ? model::LanePathNamed(named) : std::optional<model::LanePath>();
    return model::UsableLanePath(path.value_or(model::WidestLanePath()));
}

model::Expected<std::vector<SweepPointCounts>, model::Problem>
CountSweepRuns(std::span<const model::ModelParams> points, const SweepRuns& runs,
               SweepProgress* progress) {
    SweepWork work(points, runs, std::max(1u, runs.Jobs));
    // No more threads than blocks: a small sweep starts no idle ones.
    const unsigned threads = static_cast<unsigned>(
        std::clamp<std::uint64_t>(work.BlockCount(), 1, std::max(1u, runs.Jobs)));
    std::vector<std::unique_ptr<Workspace>> workspaces;
    for (unsigned t = 0; t < threads; ++t)
        workspaces.push_back(std::make_unique<Workspace>());

#if defined(__EMSCRIPTEN__)
    // The page's module starts no threads (it is built without them): the
    // runs go on this one, and the progress hears of them at the end.
    constexpr bool threadsAtHand = false;
#else
    constexpr bool threadsAtHand = true;
#endif
    if (!threadsAtHand || (threads == 1 && progress == nullptr)) {
        Work(work, *workspaces[0]);
        if (progress != nullptr) progress->Update(work.DoneRuns(), work.TotalRuns());
    } else {
        std::mutex mutex;
        std::condition_variable ended;
        unsigned finished = 0;
        std::vector<std::thread> started;
        started.reserve(threads);
        try {
            for (unsigned t = 0; t < threads; ++t) {
                started.emplace_back([&, t] {
                    Work(work, *workspaces[t]);
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++finished;
                    ended.notify_all();
                });
            }
        } catch (const std::system_error& refused) {
            // std::thread says so only by throwing; the caller gets a Problem.
            work.Stop();
            for (std::thread& thread : started)
                thread.join();
            return model::FailWithErrno(refused.code().value(), "cannot start ",
                                        std::to_string(threads), " threads");
        } catch (...) {
            work.Stop();
            for (std::thread& thread : started)
                thread.join();
            throw;
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < threads) {
            ended.wait_for(lock, ProgressInterval);
            if (progress != nullptr) {
                lock.unlock();
                progress->Update(work.DoneRuns(), work.TotalRuns());
                if (progress->StopRequested()) work.Stop();
                lock.lock();
            }
        }
        lock.unlock();
        for (std::thread& thread : started)
            thread.join();
        // The last update above may have come just before the last block ended.
        if (progress != nullptr) progress->Update(work.DoneRuns(), work.TotalRuns());
    }

    std::vector<SweepPointCounts> total(points.size());
    for (std::size_t p = 0; p < points.size(); ++p)
        total[p] = work.Counts(p);
    return total;
}

model::Expected<std::vector<SweepPointCounts>, model::Problem>
CountSweep(const SweepDescription& description, unsigned jobs, SweepProgress* progress) {
    std::vector<model::ModelParams> points;
    for (const std::vector<int>& point : SweepPoints(description))
        points.push_back(PointParameters(description, point));
    SweepRuns runs{description.Runs, description.Seed, description.Share, jobs,
                   description.Decision};
    runs.Explain = description.Explain;
    return CountSweepRuns(points, runs, progress);
}

}  // namespace psk::sweep
