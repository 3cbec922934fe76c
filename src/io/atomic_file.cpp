// A file that never shows under its name before it is complete (see
// atomic_file.h), and a run that fails or is killed leaves the folder as it
// found it:
// - Open makes the file the contents are written to, so that a folder we
//   cannot write to fails the initialise: an unnamed file in the file's
//   folder (O_TMPFILE) where its file system allows one, which vanishes
//   with the process whatever ends it; elsewhere a hidden file of a unique
//   name, which every signal that ends the program by default removes
//   before it goes on to the action that was there before (SIGKILL, which
//   cannot be caught, leaves it behind).
// - Once the contents are complete, they get a unique hidden name (the
//   unnamed file is linked to it) and that name is renamed onto the file's
//   name in one step, with the ending signals held back meanwhile.
// - The name itself is never opened, only replaced: whatever is there,
//   another run's picture included, stays as it is until the complete file
//   replaces it, and a failed run removes nothing but its own hidden name.
//   A name that is not a regular file (a directory, a named pipe, a device,
//   a socket, or a link to one), or that we may not write, is refused when
//   the file opens.
// - A symbolic link at the name is followed, link after link, and the file
//   it leads to is replaced there, in its own folder: the link stays a
//   link (/dev/stdout stays the system's, a parameter file linked from
//   elsewhere stays where it is).
// - No fsync before the rename. The rename already keeps the previous file
//   until the new one is complete, whatever happens to the program; fsync
//   would only add that the new file survives a crash of the whole system
//   right after the run. Every file here is made again by running the
//   program again, while fsync would cost every run a large share of its
//   time (docs/performance.md).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/atomic_file.h"
#include "io/signal_actions.h"

namespace psk::io {

using model::Expected;
using model::Problem;

namespace {

// Hidden names of files being written under a name, for the signal
// handlers, which remove them. A path is written while its Used flag is
// clear and no handler reads it any more (PendingReaders), and published
// by setting the flag; all of it with the ending signals held back on this
// thread. A run opens one output; tests open a few at once.
struct PendingName {
    std::atomic<bool> Used{false};
    char Path[PATH_MAX];
};
constinit PendingName PendingNames[4]{};
constinit HandlerReaders PendingReaders;
int PendingCount = 0;  // outside handlers only
constinit SignalActions PendingActions;

// unlink and what PassOn does are async-signal-safe. A handler before that
// returns lets the program go on without its hidden files: their writes
// then fail to be put in place, and nothing is left behind.
void RemovePendingAndPassOn(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    {
        const HandlerReaders::Reading reading(PendingReaders);
        for (const PendingName& name : PendingNames)
            if (name.Used.load()) unlink(name.Path);
    }
    PendingActions.PassOn(signal, info, context);
    errno = savedErrno;
}

// Makes a hidden file of a unique name beside the file (`prefix`: its
// folder with a slash, or ""; `name`: the file's name) and hands
// its name to the signal handlers. -1 when that fails.
// The hidden name of a pending file: "." + the file's name + `tag`, the
// name cut short where the whole would not fit in a folder entry
// (NAME_MAX), so that a long name that the folder accepts has a hidden
// name it accepts too.
std::string HiddenName(const std::string& name, const std::string& tag) {
    const std::size_t room = NAME_MAX - 1 - tag.size();
    return "." + name.substr(0, std::min(name.size(), room)) + tag;
}

int CreatePendingFile(const std::string& prefix, const std::string& name, int& slot) {
    const SignalsHeld held(SignalsEndingByDefault());
    slot = 0;
    while (slot < int(std::size(PendingNames)) && PendingNames[slot].Used.load())
        ++slot;
    const std::string pattern = prefix + HiddenName(name, ".XXXXXX");
    if (slot == int(std::size(PendingNames)) || pattern.size() >= PATH_MAX) return -1;
    PendingName& pending = PendingNames[slot];
    pattern.copy(pending.Path, pattern.size());
    pending.Path[pattern.size()] = '\0';
    const int fd = mkostemp(pending.Path, O_CLOEXEC);
    if (fd < 0) return -1;
    pending.Used.store(true);
    if (PendingCount++ == 0) {
        for (int signal : SignalsEndingByDefault())
            PendingActions.Install(signal, RemovePendingAndPassOn);
    }
    // mkstemp makes the file private; a new file gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

// Takes the name back from the signal handlers; with the ending signals
// held back.
void ForgetPendingName(int slot) {
    PendingNames[slot].Used.store(false);
    // The slot may take another path once no handler reads this one.
    PendingReaders.AwaitReaders();
    if (--PendingCount == 0) PendingActions.RestoreAll();
}

// Links the unnamed file `fd` under `name`: through /proc, or where /proc
// is missing, directly (which needs the right to read any file). False
// with errno set when neither worked.
bool LinkUnnamedFile(int fd, const std::string& name) {
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The name may be replaced when nothing is there, or a regular file (or a
// link to one) that we may write. Looked at, never opened: a named pipe
// there would block an open for ever. 0, or why not as an errno value.
int ReplaceableName(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return NotARegularFile;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The folder of `path` with its slash, or "".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where the symbolic links at `path` lead, one after the other: the name
// that is no link (or is missing), relative links read from their own
// folder. Fails as the system does for a loop (ELOOP).
Expected<std::string, Problem> FollowLinks(std::string path) {
    // As many as the system follows in a path.
    constexpr int MaxLinks = 40;
    for (int followed = 0; followed <= MaxLinks; ++followed) {
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n < 0) {
            // No link (EINVAL), or nothing there (ENOENT): this name.
            if (errno == EINVAL || errno == ENOENT) return path;
            return SystemFailure(errno);
        }
        if (n == 0 || static_cast<std::size_t>(n) == sizeof target)
            return SystemFailure(ENAMETOOLONG);
        const std::string leadsTo(target, static_cast<std::size_t>(n));
        path = leadsTo.front() == '/' ? leadsTo : FolderOf(path) + leadsTo;
    }
    return SystemFailure(ELOOP);
}

}  // namespace


AtomicFile::~AtomicFile() {
    Close();
}

Expected<void, Problem> AtomicFile::Open(const std::string& path) {
    Close();
    path_ = path;
    // Looked at through the links, as the system sees the name (a link
    // that /proc makes up for a pipe included).
    if (const int refused = ReplaceableName(path_); refused != 0) return SystemFailure(refused);
    auto target = FollowLinks(path_);
    if (!target) return model::Unexpected(target.error());
    target_ = std::move(*target);
    // The files being written lie in the written file's folder, so that
    // the rename stays within one file system.
    prefix_ = FolderOf(target_);
    name_ = target_.substr(prefix_.size());
    int fd = -1;
    if (!namedOnly_) {
        const std::string where = prefix_.empty() ? "." : prefix_;
        fd = open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    // Not supported here, or failed for another reason that the named
    // file then meets too.
    if (fd < 0) fd = CreatePendingFile(prefix_, name_, slot_);
    if (fd < 0) return SystemFailure(errno);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        close(fd);
        Discard();
        return SystemFailure(error);
    }
    return {};
}

// A file still open here was never completed: it goes.
void AtomicFile::Close() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);
    stream_ = nullptr;
    Discard();
}

Expected<void, Problem> AtomicFile::Replace(const Replacement& keep) {
    return Finish(Placement::Replace, keep);
}

Expected<void, Problem> AtomicFile::PlaceNew() {
    return Finish(Placement::New, {});
}

// Flushes and closes the file, then puts it in place; on any failure
// removes what it made. The first failure is the one reported.
Expected<void, Problem> AtomicFile::Finish(Placement placement, const Replacement& keep) {
    if (stream_ == nullptr) return SystemFailure(EBADF);
    int error = 0;
    auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
    };
    errno = 0;
    step(std::fflush(stream_) == 0 && std::ferror(stream_) == 0);
    // The owner first: a change of owner takes the set-user-ID and
    // set-group-ID bits away.
    if (error == 0 && keep.Owner)
        step(fchown(fileno(stream_), keep.Owner->User, keep.Owner->Group) == 0);
    if (error == 0 && keep.Mode) step(fchmod(fileno(stream_), *keep.Mode) == 0);
    // From the hidden name to the file's name, no signal may end the run:
    // it would leave the hidden name behind.
    const SignalsHeld held(SignalsEndingByDefault());
    if (error == 0) step(slot_ >= 0 || LinkHidden());
    step(std::fclose(stream_) == 0);
    stream_ = nullptr;
    if (error == 0 && keep.StillWanted && !keep.StillWanted()) error = ECANCELED;
    if (error == 0 && placement == Placement::Replace) {
        step(std::rename(HiddenPath().c_str(), target_.c_str()) == 0);
        if (error == 0 && slot_ >= 0) {
            ForgetPendingName(slot_);
            slot_ = -1;
        }
        if (error == 0) linked_.clear();
    } else if (error == 0) {
        // link() fails on an existing name: nothing is ever overwritten,
        // also when another program takes the name meanwhile. The hidden
        // name goes either way.
        step(link(HiddenPath().c_str(), target_.c_str()) == 0);
    }
    Discard();
    if (error != 0) return SystemFailure(error);
    return {};
}

// Gives the unnamed file a hidden name that no other file has.
bool AtomicFile::LinkHidden() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            prefix_ + HiddenName(name_, "." + std::to_string(getpid()) + "." + std::to_string(attempt));
        if (LinkUnnamedFile(fileno(stream_), name)) {
            linked_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string AtomicFile::HiddenPath() const {
    return slot_ >= 0 ? PendingNames[slot_].Path : linked_;
}

// Removes the hidden name this file made, if any; an unnamed file needs
// nothing.
void AtomicFile::Discard() {
    const SignalsHeld held(SignalsEndingByDefault());
    if (slot_ >= 0) {
        unlink(PendingNames[slot_].Path);
        ForgetPendingName(slot_);
        slot_ = -1;
    }
    if (!linked_.empty()) unlink(linked_.c_str());
    linked_.clear();
}

}  // namespace psk::io
