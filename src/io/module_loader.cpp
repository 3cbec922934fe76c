#include "io/module_loader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/system_facts.h"

namespace psk::io {

using model::Expected;
using model::Problem;
using model::Unexpected;

namespace {

// At most this many symbolic links on the way, as the kernel allows.
constexpr int LinkLimit = 40;

// A system call on `path` failed with `code`.
Unexpected<Problem> PathFailure(const std::string& path, int code) {
    return model::FailWithErrno(code, path, ": ", std::strerror(code));
}

// A module that must not be loaded, or is no module.
template <class... Parts> Unexpected<Problem> Refusal(const Parts&... parts) {
    return model::Fail(model::ProblemKind::Unavailable, parts...);
}

bool TrustedOwner(const struct stat& entry, uid_t owner) {
    return entry.st_uid == 0 || entry.st_uid == owner;
}

// The group `group` is the private group of the user `owner`: named as
// the user, the user's primary group, and nobody else listed in it (as the
// groups that Debian and Ubuntu make for each user, whose umask 002 leaves
// every new folder writable by that group).
bool IsPrivateGroupOf(gid_t group, uid_t owner) {
    char buffer[16384];
    passwd user{};
    passwd* foundUser = nullptr;
    if (getpwuid_r(owner, &user, buffer, sizeof buffer / 2, &foundUser) != 0 || foundUser == nullptr)
        return false;
    ::group entry{};
    ::group* foundGroup = nullptr;
    if (getgrgid_r(group, &entry, buffer + sizeof buffer / 2, sizeof buffer / 2, &foundGroup) != 0 ||
        foundGroup == nullptr)
        return false;
    if (user.pw_gid != group || std::strcmp(entry.gr_name, user.pw_name) != 0) return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (std::strcmp(*member, user.pw_name) != 0) return false;
    return true;
}

bool OthersMayWrite(const struct stat& entry, uid_t owner) {
    if ((entry.st_mode & S_IWOTH) != 0) return true;
    return (entry.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(entry.st_gid, owner);
}

Unexpected<Problem> Untrusted(const std::string& path, const struct stat& entry) {
    char facts[64];
    std::snprintf(facts, sizeof facts, " (owner %u, mode %04o)", static_cast<unsigned>(entry.st_uid),
                  static_cast<unsigned>(entry.st_mode & 07777));
    return Refusal(path, " may be written by others than root and the program's owner", facts,
                   ": no module is loaded through it");
}

// Why the entry `entry` at `path`, taken in a folder `folder`, lets others
// than root and `owner` change what the path leads to, where anything
// does. A symbolic link itself cannot be changed, only replaced through its
// folder.
Expected<void, Problem> CheckEntry(const std::string& folderPath, const struct stat& folder,
                                   const std::string& path, const struct stat& entry, uid_t owner) {
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    if (OthersMayWrite(folder, owner) && !(sticky && TrustedOwner(entry, owner)))
        return Untrusted(folderPath, folder);
    if (S_ISLNK(entry.st_mode)) return {};
    // A folder's own mode counts for the entries taken in it, next.
    if (!TrustedOwner(entry, owner) || (!S_ISDIR(entry.st_mode) && OthersMayWrite(entry, owner)))
        return Untrusted(path, entry);
    return {};
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return parts;
}

// Every segment of the ELF file `fd` of `size` bytes lies within it. Only
// a file of this process's own ELF class is looked into: the loader
// refuses any other with its own reason before it maps anything.
Expected<void, Problem> CheckSegments(int fd, off_t size, const std::string& path) {
    ElfW(Ehdr) header{};
    const ssize_t got = pread(fd, &header, sizeof header, 0);
    if (got < 0) return PathFailure(path, errno);
    const bool elf = got >= SELFMAG && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0;
    if (!elf) return {};
    const std::string cut = path + " is cut short (";
    if (static_cast<std::size_t>(got) < sizeof header)
        return Refusal(cut, std::to_string(size), " bytes, less than its ELF header)");
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return {};
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
    const std::uint64_t tableEnd = header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    if (header.e_phoff > fileSize || tableEnd > fileSize)
        return Refusal(cut, std::to_string(size), " bytes, its segment table ends at ",
                       std::to_string(tableEnd), ")");
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        const off_t at = static_cast<off_t>(header.e_phoff + std::uint64_t(i) * sizeof segment);
        if (pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment))
            return PathFailure(path, errno == 0 ? EIO : errno);
        if (segment.p_filesz == 0) continue;
        const std::uint64_t end = segment.p_offset + segment.p_filesz;
        if (segment.p_offset > fileSize || end < segment.p_offset || end > fileSize)
            return Refusal(cut, std::to_string(size), " bytes, a segment ends at ",
                           std::to_string(end), ")");
    }
    return {};
}

// The module file itself, found at `path` as `entry`: a regular file, and
// one of its ELF header's size. Opened without blocking and without
// following a link, so that what is read is what was walked to.
Expected<void, Problem> CheckFileContents(const std::string& path, const struct stat& entry) {
    if (!S_ISREG(entry.st_mode)) return Refusal(path, " is not a regular file");
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return PathFailure(path, errno);
    struct stat opened {};
    Expected<void, Problem> result;
    if (fstat(fd, &opened) != 0)
        result = PathFailure(path, errno);
    else if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino)
        result = Refusal(path, " changed while it was checked");
    else
        result = CheckSegments(fd, opened.st_size, path);
    close(fd);
    return result;
}

}  // namespace

Expected<ProgramModules, Problem> ModulesOfProgram(const ModuleFolders& folders) {
    struct stat program {};
    if (stat("/proc/self/exe", &program) != 0)
        return model::FailWithErrno(
            errno, "the program's own file cannot be found (/proc/self/exe: ", std::strerror(errno),
            ")");
    struct stat built {};
    const bool inBuildTree = stat(folders.BuildTreeProgram, &built) == 0 &&
                             built.st_dev == program.st_dev && built.st_ino == program.st_ino;
    return ProgramModules{inBuildTree ? folders.BuildTreeFolder : folders.InstalledFolder,
                          program.st_uid};
}

// The walk resolves the path as the kernel would, one entry at a time, so
// that every folder that decides where the path leads is looked at: the
// folders on the way, those that hold a link, and the link's targets.
Expected<std::string, Problem> CheckModuleFile(const std::string& path, uid_t owner) {
    if (path.empty() || path[0] != '/') return Refusal(path, " is not an absolute path");
    std::vector<std::string> pending = Components(path);
    std::reverse(pending.begin(), pending.end());
    std::string current = "/";
    struct stat folder {};
    if (lstat("/", &folder) != 0) return PathFailure("/", errno);
    if (!TrustedOwner(folder, owner) || OthersMayWrite(folder, owner))
        return Untrusted("/", folder);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            // The real folder above was walked through on the way here.
            current = current.substr(0, std::max<std::size_t>(1, current.rfind('/')));
            if (lstat(current.c_str(), &folder) != 0) return PathFailure(current, errno);
            continue;
        }
        const std::string next = (current == "/" ? "" : current) + "/" + name;
        struct stat entry {};
        if (lstat(next.c_str(), &entry) != 0) return PathFailure(next, errno);
        if (const auto checked = CheckEntry(current, folder, next, entry, owner); !checked)
            return Unexpected(checked.error());
        if (S_ISLNK(entry.st_mode)) {
            if (++links > LinkLimit) return PathFailure(path, ELOOP);
            char target[PATH_MAX];
            const ssize_t length = readlink(next.c_str(), target, sizeof target);
            if (length < 0 || static_cast<std::size_t>(length) >= sizeof target)
                return PathFailure(next, length < 0 ? errno : ENAMETOOLONG);
            const std::string to(target, static_cast<std::size_t>(length));
            std::vector<std::string> parts = Components(to);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            if (to[0] == '/') {
                current = "/";
                if (lstat("/", &folder) != 0) return PathFailure("/", errno);
            }
            continue;
        }
        if (pending.empty()) {
            const auto contents = CheckFileContents(next, entry);
            if (!contents) return Unexpected(contents.error());
            return next;
        }
        if (!S_ISDIR(entry.st_mode)) return PathFailure(next, ENOTDIR);
        current = next;
        folder = entry;
    }
    return Refusal(path, " is not a regular file");
}

// A loaded module stays loaded until the process ends: what it made runs
// its code to the very end, and libraries that it loads keep state of
// their own until exit.
Expected<void*, Problem> FindModuleSymbol(const ModuleFolders& folders, const char* name,
                                          const char* symbol) {
    const auto program = ModulesOfProgram(folders);
    if (!program) return Unexpected(program.error());
    const auto path = CheckModuleFile(program->Folder + "/" + name, program->Owner);
    if (!path) return Unexpected(path.error());
    void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Refusal(dlerror());
    void* found = dlsym(module, symbol);
    if (found == nullptr) return Refusal(*path, " is no module of this program");
    return found;
}

}  // namespace psk::io
