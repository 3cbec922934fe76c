#include "io/out_of_memory.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include <unistd.h>

#include "io/console.h"

namespace psk::io {

namespace {

// Room for a few exceptions in flight (each takes a few hundred bytes)
// and what a catch does before the unwinding has freed anything.
constexpr std::size_t ReserveBytes = 16384;

// Read by the handlers, which run on whichever thread ran out.
std::atomic<void*> Reserve{nullptr};
std::atomic<bool> AllocationFailed{false};
std::atomic<const char*> EndingLine{nullptr};
std::atomic<int> EndingCode{1};
std::terminate_handler PreviousTerminate = nullptr;

void GiveBackReserve() {
    AllocationFailed.store(true);
    std::free(Reserve.exchange(nullptr));
    throw std::bad_alloc();
}

// Called by the runtime when a throw finds no memory for its exception,
// and for every other reason a program terminates; only the first is
// ours, the rest go to the handler there was.
[[noreturn]] void EndOnFailedThrow() {
    if (AllocationFailed.load() && !std::current_exception()) {
        WriteErrorLine(EndingLine.load());
        _exit(EndingCode.load());
    }
    if (PreviousTerminate != nullptr) PreviousTerminate();
    std::abort();
}

}  // namespace

bool PrepareForOutOfMemory(const char* line, int exitCode) {
    EndingLine.store(line);
    EndingCode.store(exitCode);
    if (Reserve.load() != nullptr || AllocationFailed.load()) return true;
    void* reserve = std::malloc(ReserveBytes);
    if (reserve == nullptr) return false;
    Reserve.store(reserve);
    std::set_new_handler(GiveBackReserve);
    PreviousTerminate = std::set_terminate(EndOnFailedThrow);
    return true;
}

}  // namespace psk::io
