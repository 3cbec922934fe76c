#include "io/parameter_writer.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "io/atomic_file.h"
#include "io/file_reading.h"

namespace psk {

namespace {

// The file's bytes are still those that were read.
bool Unchanged(const ParameterFileCopy& copy) {
    const auto now = ReadWholeFile(copy.Path, MaxParameterFileBytes);
    return now && !now->Truncated && now->Bytes == copy.Bytes;
}

// The file a path names, links resolved; "" when it cannot be found out.
std::string TargetOf(const std::string& path) {
    char* target = realpath(path.c_str(), nullptr);
    if (target == nullptr) return "";
    const std::string resolved = target;
    std::free(target);
    return resolved;
}

}  // namespace

Expected<void, WriteBackProblem> WriteParameterValues(ParameterFileCopy& copy,
                                                      const ModelParams& params) {
    if (!Unchanged(copy)) return Unexpected(WriteBackProblem::ChangedOnDisk);
    // Through a link the file it points to is written, not the link
    // replaced by a file.
    const std::string target = TargetOf(copy.Path);
    struct stat status {};
    if (target.empty() || stat(target.c_str(), &status) != 0)
        return Unexpected(WriteBackProblem::Failed);

    std::string bytes = ReplaceValueDigits(copy.Bytes, copy.Values, params);
    // The new digits may be longer or shorter: where they stand is read
    // from the new bytes. The file holds the ten fields alone: the receiver
    // noise is none of its lines.
    ParameterParse parse = ParseParameterFile(bytes);
    ModelParams inFile = params;
    inFile.EbN0Tenths = ReceiverNoiseOff;
    if (!parse.Parsed || !(parse.Parsed->Params == inFile))
        return Unexpected(WriteBackProblem::Failed);

    AtomicFile file;
    if (!file.Open(target)) return Unexpected(WriteBackProblem::Failed);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
    if (!written || !file.Replace(status.st_mode & 07777)) return Unexpected(WriteBackProblem::Failed);
    copy.Bytes = std::move(bytes);
    copy.Values = parse.Parsed->Values;
    return {};
}

}  // namespace psk
