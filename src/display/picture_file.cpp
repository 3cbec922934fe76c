// The picture file: a PNG written so that it never shows under its name
// before it is complete (see picture_file.h).
//
// The picture never shows under its name before it is complete, and a run
// that fails or is killed leaves the folder as it found it:
// - Open makes the file the picture is written to, so that a folder we
//   cannot write to fails the initialise: an unnamed file in the picture's
//   folder (O_TMPFILE) where its file system allows one, which vanishes
//   with the process whatever ends it; elsewhere a hidden file of a unique
//   name, which the ending signals remove (SIGKILL, which cannot be caught,
//   leaves it behind).
// - Once the picture is completely written, it gets a unique hidden name
//   (the unnamed file is linked to it) and that name is renamed onto
//   the picture's name in one step, with the ending signals held back
//   meanwhile.
// - The picture's name itself is never opened, only replaced: whatever is there,
//   another run's picture included, stays as it is until the complete
//   picture replaces it, and a failed run removes nothing but its own
//   hidden name. A name that is not a regular file (a directory, a named
//   pipe, a device, a socket, or a link to one), or that we may not write,
//   is refused when the output opens.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/picture_file.h"
#include "display/png_file.h"
#include "display/signal_actions.h"

namespace psk {

namespace {

// Hidden names of files being written under a name, for the signal
// handlers, which remove them. Changed only while the ending signals are
// held back, so that a handler never sees a name half written. A run opens
// one output; tests open a few at once.
struct PendingName {
    bool Used;
    char Path[PATH_MAX];
};
PendingName PendingNames[4];
int PendingCount = 0;
SignalActions PendingActions;

void RemovePendingAndReraise(int signal) {
    // unlink, signal and raise are async-signal-safe. With the default
    // action back, the raised signal ends the program as it would have
    // without us, once this handler returns.
    for (const PendingName& name : PendingNames)
        if (name.Used) unlink(name.Path);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Makes a hidden file of a unique name beside the picture (`prefix`: its
// folder with a slash, or ""; `name`: the picture's file name) and hands
// its name to the signal handlers. -1 when that fails.
int CreatePendingFile(const std::string& prefix, const std::string& name, int& slot) {
    const SignalsHeld held(EndingSignals);
    slot = 0;
    while (slot < int(std::size(PendingNames)) && PendingNames[slot].Used)
        ++slot;
    const std::string pattern = prefix + "." + name + ".XXXXXX";
    if (slot == int(std::size(PendingNames)) || pattern.size() >= PATH_MAX) return -1;
    PendingName& pending = PendingNames[slot];
    pattern.copy(pending.Path, pattern.size());
    pending.Path[pattern.size()] = '\0';
    const int fd = mkostemp(pending.Path, O_CLOEXEC);
    if (fd < 0) return -1;
    pending.Used = true;
    if (PendingCount++ == 0) {
        for (int signal : EndingSignals)
            PendingActions.Install(signal, RemovePendingAndReraise, SA_RESETHAND);
    }
    // mkstemp makes the file private; the picture gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

// Takes the name back from the signal handlers; with the ending signals
// held back.
void ForgetPendingName(int slot) {
    PendingNames[slot].Used = false;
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

// The picture's name may be replaced when nothing is there, or a regular
// file (or a link to one) that we may write. Looked at, never opened: a
// named pipe there would block an open for ever.
bool NameMayBeReplaced(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

PictureFile::PictureFile(PendingFile kind) : Kind(kind) {}

PictureFile::~PictureFile() {
    Close();
}

bool PictureFile::Open(const std::string& picturePath) {
    Close();
    PicturePath = picturePath;
    // The files being written lie in the picture's folder, so that the
    // rename stays within one file system.
    const std::size_t slash = PicturePath.rfind('/');
    Prefix = slash == std::string::npos ? "" : PicturePath.substr(0, slash + 1);
    Name = PicturePath.substr(Prefix.size());
    if (!NameMayBeReplaced(PicturePath)) return false;
    int fd = -1;
    if (Kind == PendingFile::UnnamedFirst) {
        const std::string where = Prefix.empty() ? "." : Prefix;
        fd = open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    // Not supported here, or failed for another reason that the named
    // file then meets too.
    if (fd < 0) fd = CreatePendingFile(Prefix, Name, Slot);
    if (fd < 0) return false;
    File = fdopen(fd, "wb");
    if (File == nullptr) {
        close(fd);
        Discard();
        return false;
    }
    return true;
}

// A file still open here was never completed: it goes.
void PictureFile::Close() {
    if (File == nullptr) return;
    std::fclose(File);
    File = nullptr;
    Discard();
}

// Writes, flushes and closes the file, then puts it in place; on any
// failure removes what it made.
//
// No fsync before the rename. The rename already keeps the previous
// picture until the new one is complete, whatever happens to the
// program; fsync only adds that the new picture survives a crash of the
// whole system or a power cut right after the run. The picture is
// rewritten by every run and redrawn in milliseconds, so that case costs
// one more run, while fsync cost every run 0.6 ms (median of 30 runs,
// 0.46 to 0.75 ms, ext4 on a virtual disk): a fifth of a whole headless
// run of about 3 ms (bench/measure.sh).
bool PictureFile::Store(const Framebuffer& picture, std::span<const PictureText> text) {
    return Finish(picture, text, Placement::Replace);
}

bool PictureFile::StoreNew(const Framebuffer& picture, std::span<const PictureText> text) {
    return Finish(picture, text, Placement::New);
}

bool PictureFile::Finish(const Framebuffer& picture, std::span<const PictureText> text,
                         Placement placement) {
    if (File == nullptr) return false;
    bool stored = WritePng(File, picture, text);
    stored = std::fflush(File) == 0 && std::ferror(File) == 0 && stored;
    // From the hidden name to the picture's name, no signal may end
    // the run: it would leave the hidden name behind.
    const SignalsHeld held(EndingSignals);
    stored = stored && (Slot >= 0 || LinkHidden());
    stored = std::fclose(File) == 0 && stored;
    File = nullptr;
    if (placement == Placement::Replace) {
        stored = stored && std::rename(HiddenPath().c_str(), PicturePath.c_str()) == 0;
        if (stored && Slot >= 0) {
            ForgetPendingName(Slot);
            Slot = -1;
        }
        if (stored) Linked.clear();
    } else {
        // link() fails on an existing name: nothing is ever overwritten,
        // also when another program takes the name meanwhile. The hidden
        // name goes either way.
        stored = stored && link(HiddenPath().c_str(), PicturePath.c_str()) == 0;
    }
    Discard();
    return stored;
}

// Gives the unnamed file a hidden name that no other file has.
bool PictureFile::LinkHidden() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            Prefix + "." + Name + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
        if (LinkUnnamedFile(fileno(File), name)) {
            Linked = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string PictureFile::HiddenPath() const {
    return Slot >= 0 ? PendingNames[Slot].Path : Linked;
}

// Removes the hidden name this output made, if any; an unnamed file
// needs nothing.
void PictureFile::Discard() {
    const SignalsHeld held(EndingSignals);
    if (Slot >= 0) {
        unlink(PendingNames[Slot].Path);
        ForgetPendingName(Slot);
        Slot = -1;
    }
    if (!Linked.empty()) unlink(Linked.c_str());
    Linked.clear();
}

}  // namespace psk
