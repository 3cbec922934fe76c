#include "io/parameter_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/atomic_file.h"
#include "io/file_reading.h"

namespace psk::io {

namespace {

// The file's bytes are still those that were read.
bool Unchanged(const ParameterFileCopy& copy) {
    const auto now = ReadWholeFile(copy.Path, model::MaxParameterFileBytes);
    return now && !now->Truncated && now->Bytes == copy.Bytes;
}

// A new file of ours may take this owner and group: only root gives a file
// away; anyone may give it one of their groups.
bool MayGive(uid_t user, gid_t group) {
    if (geteuid() == 0) return true;
    if (user != geteuid()) return false;
    if (group == getegid()) return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0 || getgroups(count, groups.data()) != count) return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

model::Expected<void, model::Problem> WriteParameterValues(ParameterFileCopy& copy,
                                                           const model::ModelParams& params) {
    const std::string& path = copy.Path;
    const auto changedOnDisk = [&] {
        return model::FailWithErrno(ECANCELED, path,
                                    " changed on disk since it was read: not written");
    };
    const auto failed = [&](int code) { return model::FailWithErrno(code, "cannot write ", path); };
    if (!Unchanged(copy)) return changedOnDisk();
    // Through a link: the file it points to. The new file replaces it, so
    // it is refused where it would not be the same file in all but its
    // bytes: another mode, owner or group, or without the file's other
    // names. The right to write is the file's, not only its folder's.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return failed(errno);
    if (!S_ISREG(status.st_mode)) return failed(NotARegularFile);
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return model::FailWithErrno(errno, path, " may not be written: not written");
        return failed(errno);
    }
    if (status.st_nlink > 1)
        return model::Fail(
            model::ProblemKind::BadInput, path,
            " has hard links, other names of the same file, that a new file would part "
            "from it: not written");
    if (!MayGive(status.st_uid, status.st_gid))
        return model::Fail(model::ProblemKind::BadInput, path,
                           " has an owner or group that a file of yours cannot take: not written");

    std::string bytes = model::ReplaceValueDigits(copy.Bytes, copy.Values, params);
    // The new digits may be longer or shorter: where they stand is read
    // from the new bytes. The file holds its own lines alone: the fields
    // beyond it are none of them.
    const std::optional<model::ParameterFileContents> rewritten =
        model::ParseGoodParameterFile(bytes);
    if (!rewritten) return failed(EINVAL);
    for (int i = 0; i < model::FieldCount; ++i)
        if (model::ParameterFields[i].FileLine != 0 &&
            model::FieldValue(rewritten->Params, i) != model::FieldValue(params, i))
            return failed(EINVAL);

    AtomicFile file;
    if (const auto opened = file.Open(path); !opened) return failed(opened.error().Errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size())
        return failed(EIO);
    // An edit saved while the new bytes were written must not be lost.
    const Replacement keep{status.st_mode & 07777,
                           Replacement::Ownership{status.st_uid, status.st_gid},
                           [&copy] { return Unchanged(copy); }};
    if (const auto replaced = file.Replace(keep); !replaced)
        return replaced.error().Errno == ECANCELED ? changedOnDisk()
                                                   : failed(replaced.error().Errno);
    copy.Bytes = std::move(bytes);
    copy.Values = rewritten->Values;
    return {};
}

}  // namespace psk::io
