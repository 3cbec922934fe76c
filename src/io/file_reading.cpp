#include "io/file_reading.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psk::io {

namespace {

constexpr std::size_t ReadChunk = 4096;

// Opens the file for reading when it is a regular file (or a link to one).
// Without blocking, so that a named pipe does not hold the open, and the
// reads stay so: a regular file never blocks, but a file of the system
// that only looks like one (/proc/kmsg) would wait for data for ever, and
// its read fails with EAGAIN instead. -1 with errno set on failure: EISDIR
// for a folder, NotARegularFile for anything else that is no regular file.
int OpenRegularFile(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        const int error = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : NotARegularFile;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

model::Expected<FileBytes, model::Problem> ReadWholeFile(const std::string& path,
                                                         std::size_t limit) {
    const int fd = OpenRegularFile(path.c_str());
    if (fd < 0) return SystemFailure(errno);
    FileBytes file{{}, false};
    // One allocation for a file whose size stays as it was when opened.
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size > 0)
        file.Bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), limit));
    char buffer[ReadChunk];
    for (;;) {
        const std::size_t wanted = std::min(sizeof buffer, limit - file.Bytes.size());
        // One byte past the limit tells whether the file goes on.
        const ssize_t n = read(fd, buffer, wanted == 0 ? 1 : wanted);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN too: nothing would come without waiting.
        if (n < 0) {
            const int error = errno;
            close(fd);
            return SystemFailure(error);
        }
        if (n == 0) break;
        if (wanted == 0) {
            file.Truncated = true;
            break;
        }
        file.Bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return file;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace psk::io
