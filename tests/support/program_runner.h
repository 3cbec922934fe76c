// The built program started as a user or a script starts it: arguments,
// environment, working folder, standard input from bytes, a file or
// nothing, or the whole console on a pseudo-terminal; standard output and
// error collected apart, and the exit code or the signal that ended it. A
// program still running at the time limit is killed and reported as hung.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace psk::testing {

// Long enough for a sanitizer build under a loaded machine; a run that
// takes longer is waiting for something it should not.
constexpr int ProgramTimeLimitMs = 10000;

struct ProgramStart {
    std::filesystem::path Folder = ".";  // the working folder
    std::vector<std::string> Args{};     // after the program's name
    // A value sets the variable, none removes it. Headless unless a test
    // announces a display.
    std::map<std::string, std::optional<std::string>> Environment = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    // Standard input, output and error on a new pseudo-terminal, the
    // program's controlling terminal; otherwise each on a pipe of its own.
    bool OnTerminal = false;
    unsigned short Columns = 0;  // the terminal's width; 0: as openpty makes it
    // Written to standard input at the start (on pipes); the input then
    // stays open, so that a wait for more would hang and show.
    std::string Input{};
    const char* InputFile = nullptr;       // standard input from this file instead
    const char* OutputFile = nullptr;      // standard output to this file instead
    bool CloseInput = false;               // standard input closed, as `<&-` does
    bool CloseOutput = false;              // standard output closed, as `>&-` does
    rlim_t FileSizeLimit = RLIM_INFINITY;  // as `ulimit -f`, in bytes
    rlim_t AddressSpaceLimit = RLIM_INFINITY;  // as `ulimit -v`, in bytes
    // Standard output a pipe whose reader is gone before the program starts.
    bool OutputReaderGone = false;
    // Standard output a non-blocking pipe, full when the program starts; it
    // is read (and Out gets the bytes that filled it) once the program runs.
    bool OutputFullAndNonBlocking = false;
#ifdef PSK_PROGRAM_PATH
    std::string Program = PSK_PROGRAM_PATH;  // the built psk1207m
#else
    std::string Program;  // tests that do not start psk1207m name their own
#endif
};

struct ProgramOutcome {
    int ExitCode = -1;  // -1: ended by a signal, or never ended
    int Signal = 0;     // the signal that ended it, or 0
    bool Hung = false;  // still running at the time limit, and killed
    std::string Out;    // standard output; on a terminal, all the terminal showed
    std::string Err;    // standard error; empty on a terminal
};

class Program {
  public:
    explicit Program(const ProgramStart& start) : onTerminal_(start.OnTerminal) {
        // Everything the child needs is made before the fork: between fork
        // and exec it only moves descriptors and calls the system.
        std::vector<std::string> arguments{"psk1207m"};
        arguments.insert(arguments.end(), start.Args.begin(), start.Args.end());
        for (const std::string& argument : arguments)
            shown_ += (shown_.empty() ? "" : " ") + argument;
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (start.Environment.count(text.substr(0, text.find('='))) == 0)
                environment.push_back(text);
        }
        for (const auto& [name, value] : start.Environment)
            if (value) environment.push_back(name + "=" + *value);
        std::vector<char*> argv = Pointers(arguments);
        std::vector<char*> envp = Pointers(environment);
        const std::string folder = start.Folder.string();

        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (onTerminal_) {
            winsize size{24, start.Columns, 0, 0};
            if (openpty(&master_, &slave_, nullptr, nullptr,
                        start.Columns != 0 ? &size : nullptr) != 0) {
                ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
                return;
            }
            fcntl(master_, F_SETFD, FD_CLOEXEC);
            fcntl(slave_, F_SETFD, FD_CLOEXEC);
            tcgetattr(slave_, &before_);
        } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
                   pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes: " << std::strerror(errno);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd >= 0) close(fd);
            return;
        }

        if (start.OutputFullAndNonBlocking && out[1] >= 0) {
            fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
            const std::string filler(4096, '.');
            while (write(out[1], filler.data(), filler.size()) > 0)
                outcome_.Out += filler;
        }
        if (start.OutputReaderGone && out[0] >= 0) {
            close(out[0]);
            out[0] = -1;
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (onTerminal_) {
                setsid();
                ioctl(slave_, TIOCSCTTY, 0);
                for (int fd = 0; fd <= 2; ++fd)
                    dup2(slave_, fd);
            } else {
                dup2(in[0], 0);
                dup2(out[1], 1);
                dup2(err[1], 2);
            }
            if (start.InputFile != nullptr) {
                const int fd = open(start.InputFile, O_RDONLY);
                if (fd < 0 || dup2(fd, 0) != 0) _exit(127);
                close(fd);
            }
            if (start.OutputFile != nullptr) {
                const int fd = open(start.OutputFile, O_WRONLY);
                if (fd < 0 || dup2(fd, 1) != 1) _exit(127);
                close(fd);
            }
            if (start.CloseInput) close(0);
            if (start.CloseOutput) close(1);
            if (start.FileSizeLimit != RLIM_INFINITY) {
                const rlimit size{start.FileSizeLimit, start.FileSizeLimit};
                if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
            }
            if (start.AddressSpaceLimit != RLIM_INFINITY) {
                const rlimit space{start.AddressSpaceLimit, start.AddressSpaceLimit};
                if (setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
            }
            signal(SIGXFSZ, SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            if (chdir(folder.c_str()) != 0) _exit(127);
            execve(start.Program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (!onTerminal_) {
            close(in[0]);
            close(out[1]);
            close(err[1]);
            input_ = in[1];
            output_ = out[0];
            error_ = err[0];
        } else {
            input_ = master_;
            output_ = master_;
        }
        if (pid_ < 0) {
            ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
            return;
        }
        if (!start.Input.empty()) Type(start.Input);
        if (start.OutputFullAndNonBlocking) AwaitProgramAsleep();
    }

    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_})
            if (fd >= 0) close(fd);
        if (!onTerminal_)
            for (int fd : {input_, output_, error_})
                if (fd >= 0) close(fd);
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads until `text` has appeared on standard output (the terminal);
    // false when the program ended or the time ran out first.
    bool WaitFor(const std::string& text, int limitMs = ProgramTimeLimitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        while (outcome_.Out.find(text) == std::string::npos) {
            const int left = MsUntil(deadline);
            if (left <= 0 || (!ReadSome(std::min(left, 10)) && Reap())) return false;
        }
        return true;
    }

    // True while the program is still running after `ms` of reading.
    bool StillWaiting(int ms) {
        ReadSome(ms);
        return !Reap();
    }

    // Sends the running program a signal.
    void Signal(int signal) {
        if (pid_ > 0 && !exited_) kill(pid_, signal);
    }

    // Bytes to standard input: keys on the terminal.
    void Type(const std::string& keys) {
        // A program that has ended closed its end: that must not end the
        // tests with SIGPIPE.
        void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
        std::size_t written = 0;
        while (written < keys.size()) {
            const ssize_t n = write(input_, keys.data() + written, keys.size() - written);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) written += static_cast<std::size_t>(n);
        }
        signal(SIGPIPE, previous);
        EXPECT_EQ(written, keys.size()) << "standard input took only part of the bytes";
    }

    // Reads everything the program writes until it ends; one still running
    // at the time limit is killed and reported.
    const ProgramOutcome& Finish(int limitMs = ProgramTimeLimitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        while (pid_ > 0 && !drained_) {
            const bool ended = Reap();
            const int left = MsUntil(deadline);
            if (!ended && left <= 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                exited_ = true;
                outcome_.Hung = true;
                ADD_FAILURE() << shown_ << " hung: still running after " << limitMs
                              << " ms, killed";
                break;
            }
            // Once it has ended, what is still in the pipes or the terminal
            // comes in without waiting.
            if (!ReadSome(ended ? 50 : std::min(left, 10)) && ended) drained_ = true;
        }
        if (exited_ && !outcome_.Hung) {
            outcome_.ExitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
            outcome_.Signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
        }
        return outcome_;
    }

    int ExitCode() { return Finish().ExitCode; }
    int EndingSignal() { return Finish().Signal; }

    const std::string& Output() const { return outcome_.Out; }

    // Where the program's descriptor `fd` leads, while it runs.
    std::string Descriptor(int fd) const {
        std::error_code error;
        return std::filesystem::read_symlink(
                   "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), error)
            .string();
    }

    // What the program left in the terminal's input queue.
    std::string QueuedInput() {
        if (!OnTerminal()) return "";
        termios raw = before_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(slave_, TCSANOW, &raw);
        char buffer[64];
        const ssize_t n = read(slave_, buffer, sizeof buffer);
        tcsetattr(slave_, TCSANOW, &before_);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    // The terminal's modes as they were before the program started.
    bool TerminalAsBefore() {
        if (!OnTerminal()) return false;
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
               now.c_cc[VMIN] == before_.c_cc[VMIN];
    }

  private:
    using Clock = std::chrono::steady_clock;

    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    static int MsUntil(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    // Waits, reading nothing, until the program (already past its exec)
    // sleeps in a system call or has ended: one whose standard output is
    // full and that computes alone sleeps only when it waits to write.
    void AwaitProgramAsleep() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ProgramTimeLimitMs);
        const std::string path = "/proc/" + std::to_string(pid_) + "/stat";
        while (Clock::now() < deadline) {
            std::ifstream file(path);
            const std::string stat{std::istreambuf_iterator<char>(file), {}};
            const std::size_t end = stat.rfind(')');
            if (end == std::string::npos || end + 2 >= stat.size()) return;  // gone
            const bool program = stat.find("(psk1207m)") != std::string::npos;
            if (program && (stat[end + 2] == 'S' || stat[end + 2] == 'Z')) return;
            usleep(1000);
        }
    }

    bool OnTerminal() const {
        if (!onTerminal_) ADD_FAILURE() << "the program runs on pipes, not on a terminal";
        return onTerminal_ && slave_ >= 0;
    }

    // True once the program has ended.
    bool Reap() {
        if (!exited_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        return exited_;
    }

    // Waits up to `ms` for output and takes what there is; true when
    // something came or a pipe closed.
    bool ReadSome(int ms) {
        pollfd fds[2];
        std::string* sinks[2];
        int* ends[2];
        nfds_t count = 0;
        for (auto [fd, sink] : {std::pair{&output_, &outcome_.Out}, {&error_, &outcome_.Err}})
            if (*fd >= 0) {
                fds[count] = {*fd, POLLIN, 0};
                sinks[count] = sink;
                ends[count] = fd;
                ++count;
            }
        // With nothing left to read this only waits.
        if (poll(fds, count, ms) <= 0) return false;
        bool progress = false;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                progress = true;
            } else if (!onTerminal_) {
                // The end of a pipe. (A terminal never ends: the slave
                // stays open here.)
                close(*ends[i]);
                *ends[i] = -1;
                progress = true;
            }
        }
        return progress;
    }

    bool onTerminal_;
    std::string shown_;  // the command line, for the report of a hang
    int master_ = -1;
    int slave_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
    bool drained_ = false;
    termios before_{};
    ProgramOutcome outcome_;
};

// Starts the program and reads it to its end.
inline ProgramOutcome RunProgram(const ProgramStart& start, int limitMs = ProgramTimeLimitMs) {
    Program program(start);
    return program.Finish(limitMs);
}

}  // namespace psk::testing
