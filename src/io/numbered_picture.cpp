#include "io/numbered_picture.h"

#include <cerrno>

#include <sys/stat.h>

#include "io/atomic_file.h"

namespace psk::io {

namespace {

// More pictures than anyone saves in one folder; the search ends there.
constexpr int MaxNumber = 100000;

// Anything at the name, a link that leads nowhere included.
bool NameTaken(const std::string& name) {
    struct stat status {};
    return lstat(name.c_str(), &status) == 0;
}

}  // namespace

model::Expected<std::string, model::Problem>
SaveNumberedPicture(const std::string& folder, const std::string& stem,
                    const render::Framebuffer& picture, std::span<const render::PictureText> text) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (int n = 1; n <= MaxNumber; ++n) {
        const std::string name = prefix + stem + "-" + std::to_string(n) + ".png";
        if (NameTaken(name)) continue;
        AtomicFile file;
        if (auto opened = file.Open(name); !opened) return model::Unexpected(opened.error());
        if (auto written = WritePng(file.Stream(), picture, text); !written)
            return model::Unexpected(written.error());
        const auto placed = file.PlaceNew();
        if (placed) return name;
        // Another program took the name meanwhile: on to the next one.
        if (!NameTaken(name)) return model::Unexpected(placed.error());
    }
    return SystemFailure(EEXIST);
}

}  // namespace psk::io
