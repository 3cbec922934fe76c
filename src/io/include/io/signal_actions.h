// Signal actions installed for the span of one operation (a key wait, the
// writing of a file) and put back afterwards, and signals held back while a
// few steps must happen together.
//
// Used where the program has something to put right when a signal ends or
// stops it: the terminal's mode, a temporary file. Our handler does that,
// then hands the signal on to the action that was there before it (a
// handler of the program that hosts us, or one of ours installed earlier
// for another purpose), so that each party gets to clean up and the signal
// ends the program only where it would have without us.
//
// The process has several threads, and a signal sent to it is taken by any
// thread that does not hold it back: a handler may run on another thread at
// the same time as the code that changes what it reads. So whatever a
// handler reads is found through a lock-free atomic flag, set once the
// data behind it is written (the sequentially consistent store publishes
// the data, as a release fence would) and cleared before the data changes;
// HandlerReaders then waits for the handlers that may still be reading.
//
// Everything here is called outside signal handlers, except where a
// comment says otherwise.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <span>

namespace psk::io {

// The signals that end the program by default and that a user, a terminal,
// a shell or a resource limit sends: Ctrl-C, Ctrl-\, kill, a hang-up, and
// the file-size and CPU-time limits.
inline constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ, SIGXCPU};

// Every signal whose default action ends the program: EndingSignals, the
// others of the system (SIGUSR1, SIGALRM, SIGPIPE, SIGABRT, SIGSEGV, ...)
// and the real-time signals. For what must be put right however the
// program ends, where only SIGKILL is beyond help.
std::span<const int> SignalsEndingByDefault();

// The flags that lead handlers to shared data; a lock-based atomic could
// deadlock a handler that interrupts its own thread inside the lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Counts the handlers that are reading data shared with them, so that the
// code that changes the data can wait until none still reads it. All
// operations, on the count and on the flags, are sequentially consistent:
// a handler that still finds a flag set has been counted before the flag
// was cleared, so AwaitReaders cannot miss it.
class HandlerReaders {
  public:
    // In a handler, for the time it reads the shared data: count it, then
    // look at the flag.
    class Reading {
      public:
        explicit Reading(HandlerReaders& readers) : readers_(readers) {
            readers_.count_.fetch_add(1);
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading() { readers_.count_.fetch_sub(1); }

      private:
        HandlerReaders& readers_;
    };

    // Once the flag that leads the handlers to some data is cleared:
    // returns when no handler can still be reading that data. Never called
    // in a handler. A handler reads only briefly (a stop it lets happen
    // meanwhile stops this thread too), so the wait is short.
    void AwaitReaders() const;

  private:
    std::atomic<int> count_{0};
};

using SignalHandler = void (*)(int signal, siginfo_t* info, void* context);

class SignalActions {
  public:
    constexpr SignalActions() = default;
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;
    ~SignalActions() { RestoreAll(); }

    // Installs `handler` for `signal` (with SA_SIGINFO, so that it gets the
    // siginfo and context to pass on), unless the signal is ignored: an
    // ignored signal must stay harmless, e.g. SIGHUP under nohup. The
    // previous action is kept for PassOn and RestoreAll; a signal installed
    // again keeps the action it first replaced.
    void Install(int signal, SignalHandler handler);

    // Puts back every action Install replaced. Once it returns, no handler
    // reads what this object kept.
    void RestoreAll();

    // In a handler installed here, once it has done its own part: hands
    // the signal to the action Install replaced. A handler there is called
    // with `info` and `context` (or with the signal alone where it takes no
    // siginfo), under its own mask; the default action happens right here,
    // so the signal ends or stops the program as it would have without us.
    // Returns when the program goes on: the handler before returned, the
    // program was stopped and continued, or the signal's default is to be
    // ignored.
    void PassOn(int signal, siginfo_t* info, void* context);

  private:
    // Room for every signal of SignalsEndingByDefault and a few more.
    static constexpr std::size_t Capacity = 64;
    struct Saved {
        std::atomic<int> Signal{0};  // 0 while the entry is free
        // Written before Signal is set, which publishes it to the handlers.
        struct sigaction Action {};
        // The action asked to be reset to the default once its handler ran
        // (SA_RESETHAND), and PassOn has called it.
        std::atomic<bool> Reset{false};
    };
    Saved* Find(int signal);

    Saved saved_[Capacity]{};
    std::size_t count_ = 0;  // outside handlers only
    HandlerReaders readers_;
};

// Makes a write to a pipe whose reader is gone fail with EPIPE instead of
// ending the program with SIGPIPE, for the whole process: for a command
// whose output is its result, which must then say that it could not be
// written and end with its exit code. An action installed later for
// SIGPIPE (see SignalActions::Install) leaves the ignored signal ignored.
void IgnoreBrokenPipes();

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

}  // namespace psk::io
