#include "display/numbered_picture.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "display/png_file.h"

namespace psk {

namespace {

// More pictures than anyone saves in one folder; the search ends there.
constexpr int MaxNumber = 100000;

// The complete PNG in a new temporary file; its name, or "" on failure.
std::string WriteTemporaryPng(const std::string& prefix, const Framebuffer& picture,
                              std::span<const PictureText> text) {
    std::string temp = prefix + ".psk1207m-save.XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "";
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return "";
    }
    bool stored = WritePng(file, picture, text);
    stored = std::fflush(file) == 0 && std::ferror(file) == 0 && stored;
    stored = std::fclose(file) == 0 && stored;
    if (!stored) {
        unlink(temp.c_str());
        return "";
    }
    return temp;
}

}  // namespace

std::optional<std::string> SaveNumberedPicture(const std::string& folder, const std::string& stem,
                                               const Framebuffer& picture,
                                               std::span<const PictureText> text) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    const std::string temp = WriteTemporaryPng(prefix, picture, text);
    if (temp.empty()) return std::nullopt;
    // link() fails on an existing name, so no file is ever overwritten,
    // also when another program takes a name between two tries.
    std::optional<std::string> saved;
    for (int n = 1; n <= MaxNumber && !saved; ++n) {
        const std::string name = prefix + stem + "-" + std::to_string(n) + ".png";
        if (link(temp.c_str(), name.c_str()) == 0)
            saved = name;
        else if (errno != EEXIST)
            break;
    }
    unlink(temp.c_str());
    return saved;
}

}  // namespace psk
