#include "sweep/sweep_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "model/generator_prefix.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "sweep/decision_loss.h"

namespace psk::sweep {

using model::PrefixLanes;
using model::RunTables;

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t MinBlockRuns = PrefixLanes;
constexpr std::uint64_t MaxBlockRuns = 1024;
constexpr std::uint64_t BlocksPerThread = 16;  // enough for the threads to finish together
// Quantised, exact and nearest: a sweep decides with each at most once.
constexpr std::size_t MaxRules = 3;
static_assert(StopBlockRuns % PrefixLanes == 0, "a stopping rule's block is whole batches");

// What one thread runs a block of runs with, on cache lines of its own.
struct alignas(64) Workspace {
    model::RunResult Results[PrefixLanes];
    model::GeneratorPrefixes Prefixes;
    model::NormalPrefixes Normals;  // filled only for receiver noise
    // Each rule's lists of the block's runs with a wrong decision, as the
    // point keeps them: reserved once, so that a block allocates nothing.
    std::vector<ErrorRunList> ErrorRuns[MaxRules];
};

// Runs i = First .. End - 1 of a point, its block number Number. Without a
// stopping rule run i is run r = Index + Count * i of the sweep (the
// share's i-th), with one run i = r.
struct Block {
    std::size_t Point;
    std::uint64_t Number;
    std::uint64_t First;
    std::uint64_t End;
    const RunTables* Tables;
};

SweepRuns WithUsablePath(SweepRuns runs) {
    runs.Path = model::UsableLanePath(runs.Path);
    return runs;
}

// What the sweep keeps of one point beside its counts: its tables only
// while its blocks run (made when it opens, let go when its last block
// ends), so that a grid of any size holds no more tables at a time than
// there are threads.
struct PointWork {
    std::unique_ptr<RunTables> Tables;
    std::uint64_t Handed = 0;    // blocks handed out, in order
    std::uint64_t Counted = 0;   // with a stopping rule, blocks 0 .. Counted - 1
    std::uint64_t Blocks = 0;    // to run; with a rule, cut to Counted where it stops
    std::uint64_t Expected = 0;  // runs, for the progress's total
    unsigned Running = 0;
};

// A block's counts under one rule, everything a point may keep, in place
// (the error runs in the workspace's lists): counting a block allocates
// nothing, and the point takes what it keeps.
struct BlockTally {
    PointCounts Whole;
    PointCounts Subcarriers[model::SubcarrierCount + 1];
    std::uint64_t GroupRuns[RunGroups];
    std::uint64_t GroupFailures[RunGroups];
    std::vector<ErrorRunList> ErrorRuns;
};

// A block's counts under each rule (the first of them used).
using BlockCounts = std::array<BlockTally, MaxRules>;

// A block of a stopping rule that ended before one of its point's earlier
// blocks: counted once those are.
struct WaitingBlock {
    std::size_t Point;
    std::uint64_t Number;
    BlockCounts Counts;
};

// The counts of a block into its point's, and the first `keep` of both's
// error runs (merged in `scratch`, of capacity 2 keep).
void AddCounts(SweepPointCounts& into, const BlockTally& counts, std::uint64_t keep,
               ErrorRunList& scratch) {
    into.Whole += counts.Whole;
    if (!into.Subcarriers.empty())
        for (int j = 1; j <= model::SubcarrierCount; ++j)
            into.Subcarriers[j] += counts.Subcarriers[j];
    if (into.Groups.Kept())
        for (int g = 0; g < RunGroups; ++g) {
            into.Groups.Runs[g] += counts.GroupRuns[g];
            into.Groups.Failures[g] += counts.GroupFailures[g];
        }
    for (std::size_t l = 0; l < counts.ErrorRuns.size() && l < into.ErrorRuns.size(); ++l)
        KeepFirstErrorRuns(into.ErrorRuns[l], counts.ErrorRuns[l], keep, scratch);
}

class SweepWork {
  public:
    SweepWork(std::span<const model::ModelParams> points, const SweepRuns& runs, unsigned threads)
        : runs_(WithUsablePath(runs)), points_(points),
          work_(std::make_unique<PointWork[]>(points.size())) {
        rules_.push_back(runs.Decision);
        rules_.insert(rules_.end(), runs.MoreDecisions.begin(), runs.MoreDecisions.end());
        keepGroups_ = rules_.size() > 1 && runs.KeepGroups;
        counts_.resize(points.size() * rules_.size());
        for (SweepPointCounts& counts : counts_) {
            if (runs.BySubcarrier) counts.Subcarriers.resize(model::SubcarrierCount + 1);
            if (keepGroups_) counts.Groups.Keep();
        }
        if (Stopping()) {
            pointRuns_ = runs.Runs;
            blockRuns_ = StopBlockRuns;
        } else {
            pointRuns_ = ShareRuns(runs.Runs, runs.Share);
            const std::uint64_t even = pointRuns_ * points.size() / (BlocksPerThread * threads);
            // A whole number of generator batches per block.
            blockRuns_ = std::clamp(even / PrefixLanes * PrefixLanes, MinBlockRuns, MaxBlockRuns);
        }
        const std::uint64_t blocks = (pointRuns_ + blockRuns_ - 1) / blockRuns_;
        for (std::size_t p = 0; p < points.size(); ++p) {
            PointWork& point = work_[p];
            if (!ShareRunsPoint(runs_.Stop, runs_.Share, p)) continue;
            point.Blocks = blocks;
            point.Expected = pointRuns_;
            if (Stopping() && p < runs_.Expected.size() && runs_.Expected[p] > 0)
                point.Expected = std::min(runs_.Expected[p], pointRuns_);
            blockCount_ += blocks;
            total_ += point.Expected;
        }
        // A point opens only while every open one has a block running, so
        // no more are open than there are threads; a block waits only on
        // a block of its point that is running, and with blocks of one
        // size they seldom outnumber the threads.
        open_.reserve(threads);
        waiting_.reserve(threads);
        scratch_.reserve(2 * runs_.KeepErrorRuns);
    }

    // The lists of error runs a point keeps under each rule: the whole
    // point's, and each subcarrier's for rows per subcarrier; none when
    // none are kept.
    std::size_t ErrorLists() const {
        if (runs_.KeepErrorRuns == 0) return 0;
        return runs_.BySubcarrier ? model::SubcarrierCount + 1 : 1;
    }

    void Reserve(Workspace& work) const {
        for (std::vector<ErrorRunList>& lists : work.ErrorRuns)
            Reserve(lists);
    }

    // Point p's under rule k at p * rules + k, once the threads have ended.
    std::vector<SweepPointCounts> TakeCounts() { return std::move(counts_); }
    std::uint64_t BlockCount() const { return blockCount_; }

    void Progress(std::uint64_t& done, std::uint64_t& total) {
        const std::lock_guard<std::mutex> lock(mutex_);
        done = done_;
        total = total_;
    }

    void Stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }

    // The next block: of the open point with the fewest blocks running,
    // or of a point opened now while every open one has some running, so
    // that threads keep to points of their own (a stopping rule then runs
    // nothing past a point's stop) and share the last points between them.
    bool NextBlock(Block& block) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stopped_) return false;
            std::size_t best = points_.size();
            for (const std::size_t p : open_) {
                const PointWork& point = work_[p];
                if (point.Handed < point.Blocks &&
                    (best == points_.size() || point.Running < work_[best].Running))
                    best = p;
            }
            if ((best == points_.size() || work_[best].Running > 0) &&
                nextPoint_ < points_.size()) {
                const std::size_t p = nextPoint_++;
                if (work_[p].Blocks == 0) continue;
                // The tables take a while: other threads go on meanwhile.
                lock.unlock();
                auto tables = std::make_unique<RunTables>(points_[p]);
                lock.lock();
                work_[p].Tables = std::move(tables);
                for (SweepPointCounts& counts : PointCountsOf(p))
                    Reserve(counts.ErrorRuns);
                open_.push_back(p);
                best = p;
            }
            if (best == points_.size()) return false;
            PointWork& point = work_[best];
            block.Point = best;
            block.Number = point.Handed++;
            block.First = block.Number * blockRuns_;
            block.End = std::min(block.First + blockRuns_, pointRuns_);
            block.Tables = point.Tables.get();
            ++point.Running;
            return true;
        }
    }

    // Each run is tallied on its own, for the squares of its failures that
    // the runs' spread is worked out from (RunsInterval), and its group's.
    // Returns its failures. Run `run` is kept among the first `keep` error
    // runs of what it decides wrongly.
    std::uint64_t CountRun(const RunTables& tables, const model::RunResult& result,
                           model::DecisionRule rule, std::uint64_t run, std::uint64_t keep,
                           BlockTally& counts) const {
        model::RunTally tally;
        model::TallyRun(tables, result, rule, tally);
        const std::uint64_t bits = rule == model::DecisionRule::Nearest
                                       ? model::BitsPerSymbol(tables.Params.PhaseLevels)
                                       : 0;
        std::uint64_t failures = 0;
        std::uint64_t halves = 0;  // bit failures in halves of a bit
        for (int j = 1; j <= model::SubcarrierCount; ++j) {
            if (!model::CarriesSymbols(tables.Params, j)) continue;
            const model::SubcarrierTally& t = tally.Subcarriers[j];
            const std::uint64_t undecided = (model::FrameCount - 1) - t.Decided;
            const std::uint64_t f = t.Errors + undecided;
            const std::uint64_t b = 2 * t.BitErrors + undecided * bits;
            if (runs_.BySubcarrier) Add(counts.Subcarriers[j], model::FrameCount - 1, t, f, b);
            failures += f;
            halves += b;
            if (static_cast<std::size_t>(j) < counts.ErrorRuns.size())
                KeepErrorRun(counts.ErrorRuns[j], t, run, keep);
        }
        const model::SubcarrierTally total = model::TallyTotal(tally);
        if (!counts.ErrorRuns.empty()) KeepErrorRun(counts.ErrorRuns[0], total, run, keep);
        Add(counts.Whole, static_cast<std::uint64_t>(model::SymbolsPerRun(tables.Params)), total,
            failures, halves);
        return failures;
    }

    // The runs come in order within a block: the first ones are kept.
    static void KeepErrorRun(ErrorRunList& runs, const model::SubcarrierTally& t, std::uint64_t run,
                             std::uint64_t keep) {
        if (t.Errors > 0 && runs.size() < keep) runs.push_back(run);
    }

    static void AddToGroup(BlockTally& counts, std::uint64_t run, std::uint64_t failures) {
        const std::size_t g = static_cast<std::size_t>(run % RunGroups);
        ++counts.GroupRuns[g];
        counts.GroupFailures[g] += failures;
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

    static PointCounts Times(PointCounts c, std::uint64_t runs) {
        c.Runs *= runs;
        c.Symbols *= runs;
        c.Decided *= runs;
        c.Errors *= runs;
        c.BitErrors *= runs;
        c.FailureSquares *= runs;
        c.BitFailureSquares *= runs;
        return c;
    }

    // Counted in locals and added to the point's counts once, at the end.
    void RunBlock(const Block& block, Workspace& work) {
        const RunTables& tables = *block.Tables;
        const std::size_t rules = rules_.size();
        BlockCounts counts{};
        std::uint64_t sameFailures[MaxRules] = {};
        // The workspace's lists, lent to the block's counts and taken back
        // at its end.
        for (std::size_t k = 0; k < rules; ++k) {
            std::swap(counts[k].ErrorRuns, work.ErrorRuns[k]);
            for (ErrorRunList& runs : counts[k].ErrorRuns)
                runs.clear();
        }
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
            // Every rule decides the same runs: their counts are paired.
            for (int lane = 0; lane < lanes; ++lane)
                for (std::size_t k = 0; k < rules; ++k) {
                    const std::uint64_t failures =
                        CountRun(tables, work.Results[lane], rules_[k],
                                 RunOf(i + static_cast<std::uint64_t>(lane)), runs_.KeepErrorRuns,
                                 counts[k]);
                    sameFailures[k] = failures;
                    if (keepGroups_ && !everyRunTheSame)
                        AddToGroup(counts[k], RunOf(i + static_cast<std::uint64_t>(lane)),
                                   failures);
                }
        }
        if (everyRunTheSame) {
            // The one run counted stands for every run of the block.
            const std::uint64_t runs = block.End - block.First;
            for (std::size_t k = 0; k < rules; ++k) {
                counts[k].Whole = Times(counts[k].Whole, runs);
                for (PointCounts& c : counts[k].Subcarriers)
                    c = Times(c, runs);
                for (std::uint64_t i = block.First; keepGroups_ && i < block.End; ++i)
                    AddToGroup(counts[k], RunOf(i), sameFailures[k]);
                for (ErrorRunList& erred : counts[k].ErrorRuns)
                    for (std::uint64_t i = block.First + 1; !erred.empty() && i < block.End &&
                                                            erred.size() < runs_.KeepErrorRuns;
                         ++i)
                        erred.push_back(RunOf(i));
            }
        }
        EndBlock(block, counts);
        for (std::size_t k = 0; k < rules; ++k)
            std::swap(counts[k].ErrorRuns, work.ErrorRuns[k]);
    }

  private:
    bool Stopping() const { return runs_.Stop.Errors > 0; }

    // Run i of the block's numbering is run r of the sweep.
    std::uint64_t RunOf(std::uint64_t i) const {
        return Stopping() ? i : runs_.Share.Index + runs_.Share.Count * i;
    }
    std::uint32_t SeedOf(std::uint64_t i) const {
        return static_cast<std::uint32_t>(runs_.Seed + RunOf(i));
    }

    void Reserve(std::vector<ErrorRunList>& lists) const {
        lists.resize(ErrorLists());
        for (ErrorRunList& runs : lists)
            runs.reserve(runs_.KeepErrorRuns);
    }

    // Point p's counts, one per decision rule in the sweep's order.
    std::span<SweepPointCounts> PointCountsOf(std::size_t p) {
        return std::span<SweepPointCounts>(counts_).subspan(p * rules_.size(), rules_.size());
    }

    // With the mutex held.
    void AddRules(std::size_t p, const BlockCounts& counts) {
        const std::span<SweepPointCounts> into = PointCountsOf(p);
        for (std::size_t k = 0; k < rules_.size(); ++k)
            AddCounts(into[k], counts[k], runs_.KeepErrorRuns, scratch_);
    }

    // A block's counts into its point's: without a rule at once, with one
    // in seed order, up to the point's stop.
    void EndBlock(const Block& block, const BlockCounts& counts) {
        std::unique_ptr<RunTables> ended;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            PointWork& point = work_[block.Point];
            --point.Running;
            if (!Stopping()) {
                AddRules(block.Point, counts);
                ++point.Counted;
                done_ += block.End - block.First;
            } else if (block.Number == point.Counted && block.Number < point.Blocks) {
                CountInOrder(block.Point, counts);
                // Those that ended early follow, as long as they are next.
                for (auto next = NextWaiting(block.Point); next != waiting_.end();
                     next = NextWaiting(block.Point)) {
                    const BlockCounts waited = next->Counts;
                    waiting_.erase(next);
                    CountInOrder(block.Point, waited);
                }
            } else if (block.Number < point.Blocks) {
                waiting_.push_back({block.Point, block.Number, counts});
            }
            // Past the point's stop a block is dropped.
            if (point.Running == 0 && point.Handed >= point.Blocks) {
                ended = std::move(point.Tables);
                open_.erase(std::find(open_.begin(), open_.end(), block.Point));
            }
        }
    }

    // The point's next block in seed order among those waiting, if it
    // ended already and the point has not stopped.
    std::vector<WaitingBlock>::iterator NextWaiting(std::size_t p) {
        const PointWork& point = work_[p];
        if (point.Counted >= point.Blocks) return waiting_.end();
        return std::find_if(waiting_.begin(), waiting_.end(), [&](const WaitingBlock& w) {
            return w.Point == p && w.Number == point.Counted;
        });
    }

    // The point's next block in seed order, and whether the point stops at
    // its end; with the mutex held.
    void CountInOrder(std::size_t p, const BlockCounts& counts) {
        PointWork& point = work_[p];
        AddRules(p, counts);
        ++point.Counted;
        const std::uint64_t runs = std::min(point.Counted * blockRuns_, pointRuns_);
        done_ += runs - (point.Counted - 1) * blockRuns_;
        std::uint64_t expected = runs;
        if (point.Counted < point.Blocks) {
            // Each decision rule counted must reach the rule.
            const std::span<const SweepPointCounts> perRule = PointCountsOf(p);
            if (runs >= runs_.Stop.MinRuns && StopRuleHolds(runs_.Stop, perRule)) {
                point.Blocks = point.Counted;
                std::erase_if(waiting_, [&](const WaitingBlock& w) { return w.Point == p; });
            } else {
                const double slowest = SlowestFailuresPerRun(perRule);
                // At least the next block: the rule has not held yet.
                expected = std::max(ExpectedStopRuns(runs_.Stop, pointRuns_, slowest),
                                    std::min(runs + blockRuns_, pointRuns_));
            }
        }
        total_ = total_ - point.Expected + expected;
        point.Expected = expected;
    }

    SweepRuns runs_;
    std::vector<model::DecisionRule> rules_;
    bool keepGroups_ = false;  // for the losses of several rules
    std::uint64_t pointRuns_ = 0;  // runs of a point this sweep or share does, at most
    std::uint64_t blockRuns_ = 0;
    std::span<const model::ModelParams> points_;
    std::unique_ptr<PointWork[]> work_;
    std::vector<SweepPointCounts> counts_;  // point p's under rule k at p * rules + k
    std::uint64_t blockCount_ = 0;

    std::mutex mutex_;  // guards everything below and the points' work
    std::vector<std::size_t> open_;
    std::size_t nextPoint_ = 0;
    std::vector<WaitingBlock> waiting_;
    ErrorRunList scratch_;  // to merge a block's error runs into its point's
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    bool stopped_ = false;
};

// One thread's part: blocks until none is left.
void Work(SweepWork& work, Workspace& workspace) {
    Block block;
    while (work.NextBlock(block))
        work.RunBlock(block, workspace);
}

void Tell(SweepWork& work, SweepProgress* progress) {
    if (progress == nullptr) return;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    work.Progress(done, total);
    progress->Update(done, total);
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
    // Each rule once: a point's counts hold a place for each of the three.
    std::vector<model::DecisionRule> rules = {runs.Decision};
    for (const model::DecisionRule rule : runs.MoreDecisions) {
        if (std::find(rules.begin(), rules.end(), rule) != rules.end())
            return model::Fail(model::ProblemKind::BadInput, "the decision rule ",
                               DecisionName(rule), " is given twice");
        rules.push_back(rule);
    }
    SweepWork work(points, runs, std::max(1u, runs.Jobs));
    // No more threads than blocks: a small sweep starts no idle ones.
    const unsigned threads = static_cast<unsigned>(
        std::clamp<std::uint64_t>(work.BlockCount(), 1, std::max(1u, runs.Jobs)));
    std::vector<std::unique_ptr<Workspace>> workspaces;
    for (unsigned t = 0; t < threads; ++t) {
        workspaces.push_back(std::make_unique<Workspace>());
        work.Reserve(*workspaces.back());
    }

#if defined(__EMSCRIPTEN__)
    // The page's module starts no threads (it is built without them): the
    // runs go on this one, and the progress hears of them at the end.
    constexpr bool threadsAtHand = false;
#else
    constexpr bool threadsAtHand = true;
#endif
    if (!threadsAtHand || (threads == 1 && progress == nullptr)) {
        Work(work, *workspaces[0]);
        Tell(work, progress);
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
            // std::thread says so only by throwing; the caller gets a model::Problem.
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
                Tell(work, progress);
                if (progress->StopRequested()) work.Stop();
                lock.lock();
            }
        }
        lock.unlock();
        for (std::thread& thread : started)
            thread.join();
        // The last update above may have come just before the last block ended.
        Tell(work, progress);
    }

    return work.TakeCounts();
}

model::Expected<std::vector<SweepPointCounts>, model::Problem>
CountSweep(const SweepDescription& description, unsigned jobs, SweepProgress* progress,
           std::uint64_t keepErrorRuns) {
    SweepRuns runs{description.Runs, description.Seed, description.Share, jobs,
                   description.Decision};
    runs.MoreDecisions = description.MoreDecisions;
    runs.KeepErrorRuns = keepErrorRuns;
    runs.Stop = description.Stop;
    runs.BySubcarrier = description.BySubcarrier;
    runs.KeepGroups = DecidesSeveral(description) && LossAxisOf(description).has_value();
    std::vector<model::ModelParams> points;
    if (runs.Stop.Errors > 0) runs.Expected.reserve(SweepPointCount(description.Axes));
    for (const std::vector<int>& point : SweepPoints(description)) {
        points.push_back(PointParameters(description, point));
        if (runs.Stop.Errors > 0)
            runs.Expected.push_back(TheoryStopRuns(description, point).value_or(0));
    }
    return CountSweepRuns(points, runs, progress);
}

}  // namespace psk::sweep
