// The display's answer, awaited in a child process: only a process can be
// stopped for certain in the middle of the video start, wherever it waits.
// When its video start has ended the child writes one byte to a pipe when it
// succeeded and closes the pipe, which the parent waits for with a time
// limit, and then waits itself for the end of another pipe, which comes when
// the parent releases it or ends. What the libraries behind SDL print on a
// failed start (Wayland's complaint about XDG_RUNTIME_DIR, say) goes
// nowhere: the parent says what failed.
#include "display_probe.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace psk::window {

namespace {

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// What the child said within the limit: the byte of a successful start,
// then the end of the pipe.
DisplayProbe::Answer AnswerWithin(int readFd, int limitMs) {
    const long long deadline = NowMs() + limitMs;
    bool started = false;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) return DisplayProbe::Answer::None;
        pollfd entry{readFd, POLLIN, 0};
        const int n = poll(&entry, 1, static_cast<int>(left));
        if (n == 0) return DisplayProbe::Answer::None;
        if (n < 0) {
            if (errno == EINTR) continue;
            return DisplayProbe::Answer::Unknown;  // cannot wait: let SDL try
        }
        char byte;
        const ssize_t got = read(readFd, &byte, 1);
        if (got == 1) started = true;
        else if (got == 0) return started ? DisplayProbe::Answer::Reached : DisplayProbe::Answer::Failed;
        else if (errno != EINTR) return DisplayProbe::Answer::Unknown;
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
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            const char started = 1;
            (void)!write(answer[1], &started, 1);
        }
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
    answer_ = AnswerWithin(answer[0], DisplayAnswerLimitMs);
    close(answer[0]);
    if (answer_ == Answer::None) {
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

}  // namespace psk::window
