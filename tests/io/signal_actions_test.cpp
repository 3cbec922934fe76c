#include "io/signal_actions.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace psk {
namespace {

bool HeldHere(int signal) {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

// Each thread has a mask of its own: the hold is on the thread that asked
// for it, and only while it lasts.
TEST(SignalsHeldTest, HoldsTheSignalsOnTheCallingThreadOnly) {
    const int signals[] = {SIGUSR1, SIGUSR2};
    ASSERT_FALSE(HeldHere(SIGUSR1));
    ASSERT_FALSE(HeldHere(SIGUSR2));
    std::promise<void> holding;
    std::promise<void> release;
    bool heldThere = false;
    bool heldAfter = true;
    std::thread holder([&] {
        {
            const SignalsHeld held(signals);
            heldThere = HeldHere(SIGUSR1) && HeldHere(SIGUSR2);
            holding.set_value();
            release.get_future().wait();
        }
        heldAfter = HeldHere(SIGUSR1) || HeldHere(SIGUSR2);
    });
    holding.get_future().wait();
    EXPECT_FALSE(HeldHere(SIGUSR1) || HeldHere(SIGUSR2)) << "held on a thread that did not ask";
    release.set_value();
    holder.join();
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(heldAfter);
}

}  // namespace
}  // namespace psk
