#include "io/signal_actions.h"

#include <pthread.h>
#include <sched.h>

namespace psk::io {

namespace {

struct sigaction DefaultAction() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    return action;
}

sigset_t Only(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

// Signals whose default action has nothing left to do once a handler
// runs: the continue happened when SIGCONT was sent (raising it again
// would also throw away a stop sent meanwhile), the others are ignored.
bool DefaultDoneAlready(int signal) {
    return signal == SIGCONT || signal == SIGCHLD || signal == SIGURG || signal == SIGWINCH;
}

// The default action of `signal`, in a handler of ours for it: put the
// default back and raise the signal again, then let it through, so that it
// takes effect right here (ending or stopping the program) and not only
// when the handler returns, after whatever the handler still does. When
// the program goes on, the handler that was installed is put back.
void LetDefaultHappen(int signal) {
    const struct sigaction byDefault = DefaultAction();
    struct sigaction installed {};
    sigaction(signal, &byDefault, &installed);
    raise(signal);
    const sigset_t only = Only(signal);
    sigset_t before;
    pthread_sigmask(SIG_UNBLOCK, &only, &before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(signal, &installed, nullptr);
}

// Calls the handler of `action` as the system would have delivered the
// signal to it: with its own mask added (and the signal let through where
// it asked for that with SA_NODEFER), with the siginfo and context where
// it takes them.
void CallHandler(const struct sigaction& action, int signal, siginfo_t* info, void* context) {
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &action.sa_mask, &before);
    if ((action.sa_flags & SA_NODEFER) != 0) {
        const sigset_t only = Only(signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    }
    if ((action.sa_flags & SA_SIGINFO) != 0) {
        action.sa_sigaction(signal, info, context);
    } else {
        action.sa_handler(signal);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The signals whose default action ends the program, beside the real-time
// ones (signal(7)).
constexpr int StandardEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                         SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                         SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                         SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

struct EndingSignalList {
    int Signals[NSIG]{};  // each signal once, and none is NSIG or above
    std::size_t Count = 0;
};

}  // namespace

std::span<const int> SignalsEndingByDefault() {
    // The real-time signals are known only at run time: the C library
    // keeps the first few for itself.
    static const EndingSignalList list = [] {
        EndingSignalList made;
        for (int signal : StandardEndingSignals)
            made.Signals[made.Count++] = signal;
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            made.Signals[made.Count++] = signal;
        return made;
    }();
    return {list.Signals, list.Count};
}

void HandlerReaders::AwaitReaders() const {
    while (count_.load() != 0)
        sched_yield();
}

// In handlers too: reads only the atomic Signal of each entry.
SignalActions::Saved* SignalActions::Find(int signal) {
    for (Saved& entry : saved_)
        if (entry.Signal.load() == signal) return &entry;
    return nullptr;
}

// The entry is written with the signal held back on this thread and
// published before our handler goes in, so that the handler always finds
// it complete, on whichever thread it runs.
void SignalActions::Install(int signal, SignalHandler handler) {
    const int only[] = {signal};
    const SignalsHeld held(only);
    Saved* entry = Find(signal);
    if (entry == nullptr) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN || count_ == Capacity) return;
        entry = &saved_[count_++];
        entry->Action = previous;
        entry->Reset.store(false);
        entry->Signal.store(signal);
    }
    struct sigaction action {};
    action.sa_sigaction = handler;
    // As the action before had it: calls interrupted by the signal go on
    // by themselves, or its handler runs on an alternate stack.
    action.sa_flags = SA_SIGINFO | (entry->Action.sa_flags & (SA_RESTART | SA_ONSTACK));
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The actions go back before the entries are withdrawn, so that a signal
// arriving meanwhile goes straight to the action before. A handler that
// found its entry still there may have let the default action happen and
// put our handler back on its way out; once it is done, the actions go
// back once more, as a handler that ran for once would have left them.
void SignalActions::RestoreAll() {
    if (count_ == 0) return;
    int signals[Capacity];
    for (std::size_t i = 0; i < count_; ++i)
        signals[i] = saved_[i].Signal.load();
    const SignalsHeld held(std::span<const int>(signals, count_));
    for (std::size_t i = 0; i < count_; ++i)
        sigaction(signals[i], &saved_[i].Action, nullptr);
    for (std::size_t i = 0; i < count_; ++i)
        saved_[i].Signal.store(0);
    readers_.AwaitReaders();
    const struct sigaction byDefault = DefaultAction();
    for (std::size_t i = 0; i < count_; ++i)
        sigaction(signals[i], saved_[i].Reset.load() ? &byDefault : &saved_[i].Action, nullptr);
    count_ = 0;
}

// Async-signal-safe: atomics, sigaction, raise and pthread_sigmask.
void SignalActions::PassOn(int signal, siginfo_t* info, void* context) {
    struct sigaction previous {};
    {
        const HandlerReaders::Reading reading(readers_);
        Saved* entry = Find(signal);
        if (entry == nullptr) {
            // RestoreAll, on another thread, has put the action before
            // back by now: it gets the signal once this handler returns.
            raise(signal);
            return;
        }
        previous = entry->Reset.load() ? DefaultAction() : entry->Action;
        if (previous.sa_handler == SIG_DFL) {
            // Still counted as reading: RestoreAll must not finish while
            // our handler may still be put back.
            if (!DefaultDoneAlready(signal)) LetDefaultHappen(signal);
            return;
        }
        if ((previous.sa_flags & SA_RESETHAND) != 0) entry->Reset.store(true);
    }
    if (previous.sa_handler != SIG_IGN) CallHandler(previous, signal, info, context);
}

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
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

}  // namespace psk::io
