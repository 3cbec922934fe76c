#include "run/parameter_writer.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psk {

namespace {

// Writes all of `bytes` to a new file in the folder of `path` and renames
// it over `path` with `mode`. False, with nothing left behind, on failure.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool written = fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            written = false;
    }
    written = close(fd) == 0 && written;
    written = written && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!written) unlink(temp.c_str());
    return written;
}

}  // namespace

std::optional<ParameterFileCopy> CopyParameterFile(const std::string& path,
                                                   const ModelParams& params) {
    std::optional<std::string> bytes = ReadRegularFile(path, MaxWrittenFileSize);
    if (!bytes) return std::nullopt;
    MemoryByteSource source(*bytes);
    ModelParams read{};
    const ParameterReadResult result = ReadParameters(source, read);
    if (result.Status != ParameterStatus::Ok || !(read == params)) return std::nullopt;
    return ParameterFileCopy{path, std::move(*bytes), result.Values};
}

std::string ReplaceValueDigits(const std::string& bytes,
                               const std::array<ValueDigits, ParameterCount>& values,
                               const ModelParams& params) {
    std::string out;
    std::size_t copied = 0;
    for (int i = 0; i < ParameterCount; ++i) {
        const int value = params.*ParameterFields[i].Member;
        std::string digits = std::to_string(value);
        if (values[i].Count == 2 && digits.size() == 1) digits = "0" + digits;
        out.append(bytes, copied, values[i].Offset - copied);
        out += digits;
        copied = values[i].Offset + static_cast<std::size_t>(values[i].Count);
    }
    out.append(bytes, copied, std::string::npos);
    return out;
}

WriteBack WriteParameterValues(ParameterFileCopy& copy, const ModelParams& params) {
    const std::optional<std::string> now = ReadRegularFile(copy.Path, MaxWrittenFileSize);
    if (!now || *now != copy.Bytes) return WriteBack::ChangedOnDisk;
    // Through a link the file it points to is written, not the link
    // replaced by a file.
    char* target = realpath(copy.Path.c_str(), nullptr);
    if (target == nullptr) return WriteBack::Failed;
    const std::string targetPath = target;
    std::free(target);
    struct stat status {};
    if (stat(targetPath.c_str(), &status) != 0) return WriteBack::Failed;

    std::string bytes = ReplaceValueDigits(copy.Bytes, copy.Values, params);
    if (!ReplaceFile(targetPath, bytes, status.st_mode & 07777)) return WriteBack::Failed;
    // The new digits may be longer or shorter: where they stand is read
    // from the new bytes.
    std::optional<ParameterFileCopy> updated = CopyParameterFile(copy.Path, params);
    if (!updated) return WriteBack::Failed;
    copy = std::move(*updated);
    return WriteBack::Written;
}

}  // namespace psk
