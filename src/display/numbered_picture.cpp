#include "display/numbered_picture.h"

#include <sys/stat.h>

#include "display/picture_file.h"

namespace psk {

namespace {

// More pictures than anyone saves in one folder; the search ends there.
constexpr int MaxNumber = 100000;

// Anything at the name, a link that leads nowhere included.
bool NameTaken(const std::string& name) {
    struct stat status {};
    return lstat(name.c_str(), &status) == 0;
}

}  // namespace

std::optional<std::string> SaveNumberedPicture(const std::string& folder, const std::string& stem,
                                               const Framebuffer& picture,
                                               std::span<const PictureText> text) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (int n = 1; n <= MaxNumber; ++n) {
        const std::string name = prefix + stem + "-" + std::to_string(n) + ".png";
        if (NameTaken(name)) continue;
        PictureFile file;
        if (!file.Open(name)) return std::nullopt;
        if (file.StoreNew(picture, text)) return name;
        // Another program took the name meanwhile: on to the next one.
        if (!NameTaken(name)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace psk
