#include "io/signal_actions.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace psk::io {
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

// The test's own handler, there before ours, and what it saw.
constinit SignalActions TestActions;
std::atomic<int> PriorCalls{0};
std::atomic<int> PriorValue{0};
std::atomic<bool> PriorHeldItsMask{false};
std::atomic<siginfo_t*> PriorInfo{nullptr};
std::atomic<void*> PriorContext{nullptr};
std::atomic<siginfo_t*> OurInfo{nullptr};
std::atomic<void*> OurContext{nullptr};

void Prior(int, siginfo_t* info, void* context) {
    PriorCalls.fetch_add(1);
    PriorValue.store(info->si_value.sival_int);
    PriorHeldItsMask.store(HeldHere(SIGUSR2));
    PriorInfo.store(info);
    PriorContext.store(context);
}

void Ours(int signal, siginfo_t* info, void* context) {
    OurInfo.store(info);
    OurContext.store(context);
    TestActions.PassOn(signal, info, context);
}

// The handler before gets the very siginfo and context ours got, under the
// mask it was installed with; one installed for once (SA_RESETHAND) is
// reset to the default afterwards, as the system would have done, and the
// other is put back as it was.
TEST(SignalActionsTest, PassesTheSignalOnAsTheSystemWouldHave) {
    struct sigaction before {};
    sigaction(SIGUSR1, nullptr, &before);
    for (const bool once : {true, false}) {
        SCOPED_TRACE(once ? "SA_RESETHAND" : "no flags");
        PriorCalls.store(0);
        PriorInfo.store(nullptr);
        OurInfo.store(nullptr);
        struct sigaction prior {};
        prior.sa_sigaction = Prior;
        prior.sa_flags = SA_SIGINFO | (once ? static_cast<int>(SA_RESETHAND) : 0);
        sigemptyset(&prior.sa_mask);
        sigaddset(&prior.sa_mask, SIGUSR2);
        sigaction(SIGUSR1, &prior, nullptr);

        TestActions.Install(SIGUSR1, Ours);
        sigval value{};
        value.sival_int = once ? 56 : 65;
        // To this thread, so that it is handled before the call returns.
        ASSERT_EQ(pthread_sigqueue(pthread_self(), SIGUSR1, value), 0);
        struct sigaction during {};
        sigaction(SIGUSR1, nullptr, &during);
        TestActions.RestoreAll();
        struct sigaction after {};
        sigaction(SIGUSR1, nullptr, &after);

        EXPECT_EQ(PriorCalls.load(), 1);
        EXPECT_EQ(PriorValue.load(), value.sival_int);
        EXPECT_NE(OurInfo.load(), nullptr);
        EXPECT_EQ(PriorInfo.load(), OurInfo.load());
        EXPECT_EQ(PriorContext.load(), OurContext.load());
        EXPECT_TRUE(PriorHeldItsMask.load());
        EXPECT_FALSE(HeldHere(SIGUSR2)) << "the mask of the handler before stayed";
        EXPECT_EQ(during.sa_sigaction, Ours) << "ours went while it was to stay";
        if (once) {
            EXPECT_EQ(after.sa_handler, SIG_DFL);
        } else {
            EXPECT_EQ(after.sa_sigaction, Prior);
            EXPECT_EQ(after.sa_flags & SA_SIGINFO, SA_SIGINFO);
        }
    }
    sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
}  // namespace psk::io
