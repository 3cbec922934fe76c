// A signal handler of a forked child's own, installed before the code under
// test installs its handlers, so that tests can see whether a signal is
// handed on to it: it reports on a pipe what it got and what it found, then
// ends the child or returns, as the test says.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace psk::testing {

// What the previous handler saw when it ran.
struct HandlerReport {
    int Signal = 0;
    int Value = -1;     // the value the sender queued (sigqueue); -1 without SA_SIGINFO
    int Sender = -1;    // the sender's process id; -1 without SA_SIGINFO
    int LineMode = -1;  // 1 when ReportTerminalFd was in canonical mode, 0 when not, -1 unknown
};

// Set in the child before the handler is installed.
inline volatile std::sig_atomic_t ReportFd = -1;
inline volatile std::sig_atomic_t ReportTerminalFd = -1;
inline volatile std::sig_atomic_t HandlerEndsChild = 0;  // _exit(HandlerExitCode) after reporting

constexpr int HandlerExitCode = 42;

inline void ReportSignal(int signal, int value, int sender) {
    HandlerReport report;
    report.Signal = signal;
    report.Value = value;
    report.Sender = sender;
    termios now{};
    if (ReportTerminalFd >= 0 && tcgetattr(ReportTerminalFd, &now) == 0)
        report.LineMode = (now.c_lflag & ICANON) != 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t n = write(ReportFd, &report, sizeof report);
    if (HandlerEndsChild) _exit(HandlerExitCode);
}

inline void PlainPreviousHandler(int signal) {
    ReportSignal(signal, -1, -1);
}

inline void InfoPreviousHandler(int signal, siginfo_t* info, void*) {
    ReportSignal(signal, info->si_code == SI_QUEUE ? info->si_value.sival_int : -1,
                 static_cast<int>(info->si_pid));
}

// Installs the previous handler for `signal`: with SA_SIGINFO or as a plain
// handler, and with the further `flags` (SA_RESETHAND, ...).
inline void InstallPreviousHandler(int signal, bool withInfo, int flags = 0) {
    struct sigaction action {};
    if (withInfo) {
        action.sa_sigaction = InfoPreviousHandler;
        action.sa_flags = SA_SIGINFO | flags;
    } else {
        action.sa_handler = PlainPreviousHandler;
        action.sa_flags = flags;
    }
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The next report on `fd`; false when none came within a bound that only
// keeps a broken chain from hanging the test.
inline bool ReadHandlerReport(int fd, HandlerReport& report) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0) return false;
    return read(fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
}

// True when no report is waiting on `fd` (the handler ran no more often
// than expected).
inline bool NoFurtherReport(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return !(poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0);
}

// The value the tests queue with their signals, which only a handler that
// got the sender's siginfo can report.
constexpr int QueuedValue = 1207;

inline int Queue(pid_t process, int signal) {
    sigval value{};
    value.sival_int = QueuedValue;
    return sigqueue(process, signal, value);
}

}  // namespace psk::testing
