// The four frames run on a model state, result and surface made
// beforehand: not a single heap allocation while they are computed and
// drawn.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "render/run_picture.h"
#include "render/surface.h"
#include "model/draws.h"
#include "model/run_model.h"
#include "sweep/sweep_engine.h"

using namespace psk::model;
using namespace psk::render;
using namespace psk::sweep;

namespace {

std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};

// Every form of operator new comes here and every form of delete ends in
// std::free, so that no allocation escapes the count and memory from one
// form is never given back through another allocator's delete.
void* Allocate(std::size_t size, std::size_t alignment) {
    if (Counting.load()) ++Allocations;
    size = size == 0 ? 1 : size;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* CountedAllocation(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    if (void* p = Allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return CountedAllocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return CountedAllocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace psk::app {
namespace {

TEST(Allocation, NoneWhileTheRunIsDrawn) {
    // Every stage and every draw in use: random start, random symbols,
    // noise, echo with extra delay.
    const ModelParams params{3, 1, 8, 1, 0, 60, 12, 7, 9, 5};
    const auto draws = std::make_unique<GeneratorDraws>(1);
    const auto state = std::make_unique<ModelState>();
    const auto result = std::make_unique<RunResult>();
    const auto surface = std::make_unique<Surface>();
    const auto tables = std::make_unique<RunTables>(params);

    // The counter itself must work, or the check below proves nothing.
    Counting = true;
    int* volatile probe = new int(7);
    delete probe;
    Counting = false;
    ASSERT_EQ(Allocations.load(), 1);

    Allocations = 0;
    Counting = true;
    RunModel(*tables, *draws, *state, *result);
    DrawPicture(*surface, params, *result);
    Counting = false;
    EXPECT_EQ(Allocations.load(), 0);
}

// A sweep allocates its tables, threads and workspaces once, and the
// lists of error runs it keeps: a hundred times the runs make not one
// allocation more.
TEST(Allocation, NoneForEachRunOfASweep) {
    const ModelParams points[] = {{3, 1, 8, 1, 0, 60, 12, 7, 9, 5}, {0, 0, 2, 0, 9, 0, 3, 3, 0, 0}};
    for (const std::uint64_t keep : {0u, 10u})
        for (unsigned jobs : {1u, 3u}) {
            long counted[2] = {};
            for (int i = 0; i < 2; ++i) {
                SweepRuns sweep{i == 0 ? 40u : 4000u, 5, {}, jobs};
                sweep.KeepErrorRuns = keep;
                sweep.BySubcarrier = keep > 0;
                Allocations = 0;
                Counting = true;
                const std::vector<SweepPointCounts> counts =
                    CountSweepRuns(points, sweep, nullptr).value();
                Counting = false;
                counted[i] = Allocations.load();
                ASSERT_EQ(counts[1].Whole.Runs, sweep.Runs);
                if (keep > 0) {
                    ASSERT_EQ(counts[0].ErrorRuns[0].size(), keep);
                }
            }
            EXPECT_EQ(counted[0], counted[1]) << jobs << " jobs, " << keep << " kept";
        }
}

}  // namespace
}  // namespace psk::app
