/*
 * One thread sleeps until a watch begins, then until its deadline, and calls the handler if that
 * same watch is still on; the mutex guards the state shared with the callers.
 */
#include "display_watch.h"

#include "display_probe.h"

namespace psk::window {

// thread_ is declared last, so the mutex and flags exist before Watch uses them.
DisplayWatch::DisplayWatch(Handler stalled, void* context)
    : stalled_(stalled), context_(context), thread_([this] { Watch(); }) {}

DisplayWatch::~DisplayWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void DisplayWatch::Begin() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(DisplayAnswerLimitMs);
        watching_ = true;
    }
    changed_.notify_one();
}

void DisplayWatch::End() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // No notify needed: at the old deadline the thread finds this false and waits again.
    watching_ = false;
}

bool DisplayWatch::Watching() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return watching_;
}

// The handler is called without the lock: it never returns, and the
// window's thread may be waiting for the lock in End.
void DisplayWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (ending_) return;
        if (!watching_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = deadline_;
        // Begin at 0 ms sets 5000; if End and Begin at 3000 move it to 8000, a timeout at 5000
        // sees the difference and loops.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && watching_ &&
            deadline_ == deadline && !ending_) {
            lock.unlock();
            stalled_(context_);
            return;
        }
    }
}

}  // namespace psk::window
