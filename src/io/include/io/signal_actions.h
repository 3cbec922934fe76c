// Signal actions installed for the span of one operation (a key wait, the
// writing of a file) and put back afterwards, and signals held back while a
// few steps must happen together.
//
// Used where the program has something to put right when a signal ends or
// stops it: the terminal's mode, a temporary file. Everything here is
// called outside signal handlers, except where a comment says otherwise.
#pragma once

#include <csignal>
#include <cstddef>
#include <span>

namespace psk {

// The signals that end the program by default and that a user, a terminal,
// a shell or a resource limit sends: Ctrl-C, Ctrl-\, kill, a hang-up, and
// the file-size and CPU-time limits.
inline constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ, SIGXCPU};

class SignalActions {
  public:
    SignalActions() = default;
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;
    ~SignalActions() { RestoreAll(); }

    // Installs `handler` for `signal` with `flags` (SA_RESETHAND, ...),
    // unless the signal is ignored: an ignored signal must stay harmless,
    // e.g. SIGHUP under nohup. The previous action is kept for RestoreAll.
    void Install(int signal, void (*handler)(int), int flags);

    // Puts back every action Install replaced.
    void RestoreAll();

  private:
    static constexpr std::size_t Capacity = 16;
    struct Saved {
        int Signal;
        struct sigaction Action;
    };
    Saved saved_[Capacity]{};
    std::size_t count_ = 0;
};

// Holds the given signals back on the calling thread from construction to
// destruction: each thread has a mask of its own, and a signal sent to the
// whole process meanwhile goes to another thread that does not hold it
// back, if there is one; any left for this thread are delivered once the
// hold ends.
class SignalsHeld {
  public:
    explicit SignalsHeld(std::span<const int> signals);
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

  private:
    sigset_t previous_{};
};

}  // namespace psk
