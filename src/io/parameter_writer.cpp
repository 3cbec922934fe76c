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

namespace psk {

namespace {

// The file's bytes are still those that were read.
bool Unchanged(const ParameterFileCopy& copy) {
    const auto now = ReadWholeFile(copy.Path, MaxParameterFileBytes);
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

Expected<void, WriteBackProblem> WriteParameterValues(ParameterFileCopy& copy,
                                                      const ModelParams& params) {
    if (!Unchanged(copy)) return Unexpected(WriteBackProblem::ChangedOnDisk);
    // Through a link: the file it points to. The new file replaces it, so
    // it is refused where it would not be the same file in all but its
    // bytes: another mode, owner or group, or without the file's other
    // names. The right to write is the file's, not only its folder's.
    struct stat status {};
    if (stat(copy.Path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return Unexpected(WriteBackProblem::Failed);
    if (faccessat(AT_FDCWD, copy.Path.c_str(), W_OK, AT_EACCESS) != 0)
        return Unexpected(errno == EACCES || errno == EPERM || errno == EROFS
                              ? WriteBackProblem::NotWritable
                              : WriteBackProblem::Failed);
    if (status.st_nlink > 1) return Unexpected(WriteBackProblem::HardLinked);
    if (!MayGive(status.st_uid, status.st_gid)) return Unexpected(WriteBackProblem::OtherOwner);

    std::string bytes = ReplaceValueDigits(copy.Bytes, copy.Values, params);
    // The new digits may be longer or shorter: where they stand is read
    // from the new bytes. The file holds its own lines alone: the fields
    // beyond it are none of them.
    ParameterParse parse = ParseParameterFile(bytes);
    if (!parse.Parsed) return Unexpected(WriteBackProblem::Failed);
    for (int i = 0; i < FieldCount; ++i)
        if (ParameterFields[i].FileLine != 0 && FieldValue(parse.Parsed->Params, i) != FieldValue(params, i))
            return Unexpected(WriteBackProblem::Failed);

    AtomicFile file;
    if (!file.Open(copy.Path)) return Unexpected(WriteBackProblem::Failed);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
    if (!written) return Unexpected(WriteBackProblem::Failed);
    // An edit saved while the new bytes were written must not be lost.
    const Replacement keep{status.st_mode & 07777,
                           Replacement::Ownership{status.st_uid, status.st_gid},
                           [&copy] { return Unchanged(copy); }};
    if (const auto replaced = file.Replace(keep); !replaced)
        return Unexpected(replaced.error().Code == ECANCELED ? WriteBackProblem::ChangedOnDisk
                                                             : WriteBackProblem::Failed);
    copy.Bytes = std::move(bytes);
    copy.Values = parse.Parsed->Values;
    return {};
}

}  // namespace psk
