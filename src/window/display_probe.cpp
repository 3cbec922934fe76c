// The display's answer, awaited in a child process: only a process can be
// stopped for certain in the middle of the video start, wherever it waits.
// When its video start has ended the child closes the write side of one
// pipe, which the parent waits for with a time limit, and then waits itself
// for the end of another pipe, which comes when the parent releases it or
// ends.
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

DisplayProbe::DisplayProbe() {
    int answer[2];
    int release[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(answer[0]);
        close(answer[1]);
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        close(release[1]);
        SDL_Init(SDL_INIT_VIDEO);
        close(answer[1]);
        // Still connected: the display keeps a client until the window has
        // reached it.
        char byte;
        while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);  // no exit handlers, no flushing of the parent's buffers
    }
    close(answer[1]);
    close(release[0]);
    if (child < 0) {
        close(answer[0]);
        close(release[1]);
        return;
    }
    child_ = child;
    releaseFd_ = release[1];
    answered_ = ClosedWithin(answer[0], DisplayAnswerLimitMs);
    close(answer[0]);
    if (!answered_) {
        kill(child_, SIGKILL);
        Release();
    }
}

DisplayProbe::~DisplayProbe() {
    Release();
}

void DisplayProbe::Release() {
    if (releaseFd_ >= 0) close(releaseFd_);
    releaseFd_ = -1;
    if (child_ > 0) {
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child_ = -1;
}

}  // namespace psk
