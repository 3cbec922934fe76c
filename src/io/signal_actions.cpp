#include "io/signal_actions.h"

#include <pthread.h>

namespace psk {

void SignalActions::Install(int signal, void (*handler)(int), int flags) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN || count_ == Capacity) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    saved_[count_++] = {signal, previous};
    sigaction(signal, &action, nullptr);
}

void SignalActions::RestoreAll() {
    // Newest first, so that a signal installed twice ends as it began.
    while (count_ > 0) {
        --count_;
        sigaction(saved_[count_].Signal, &saved_[count_].Action, nullptr);
    }
}

SignalsHeld::SignalsHeld(std::span<const int> signals) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : signals)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace psk
