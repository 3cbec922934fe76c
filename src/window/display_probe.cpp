// The display's answer, awaited in a child process: only a process can be
// stopped for certain in the middle of the video start, wherever it waits.
// The child's end closes the write side of a pipe, which the parent waits
// for with a time limit.
#include "display_probe.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace psk {

namespace {

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// True when the write side of the pipe closed within the limit.
bool ClosedWithin(int readFd, int limitMs) {
    const long long deadline = NowMs() + limitMs;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd entry{readFd, POLLIN, 0};
        const int n = poll(&entry, 1, static_cast<int>(left));
        if (n > 0) return true;  // the end of the pipe: nothing is ever written
        if (n == 0) return false;
        if (errno != EINTR) return true;  // cannot wait: let SDL try
    }
}

}  // namespace

bool DisplayAnswers() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return true;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        SDL_Init(SDL_INIT_VIDEO);
        _exit(0);  // no exit handlers, no flushing of the parent's buffers
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return true;
    }
    const bool answered = ClosedWithin(ends[0], DisplayAnswerLimitMs);
    close(ends[0]);
    if (!answered) kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered;
}

}  // namespace psk
