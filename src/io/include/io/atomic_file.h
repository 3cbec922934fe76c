// A file written under a path of the caller's that never shows under its
// name before it is complete: a failed or killed write leaves the folder as
// it found it, and whatever was at the name (an earlier picture, the
// parameter file being written back) stays until the complete file
// replaces it. Every file the program writes goes through one: the picture,
// a saved picture, a sweep's plot, the parameter file's new values. See
// atomic_file.cpp for how.
//
// Usage:
//   AtomicFile file;
//   if (!file.Open(path)) ...the name cannot be written: file.Open's error
//   ...write the contents to file.Stream()...
//   if (!file.Replace()) ...not written; nothing is left behind
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

#include "io/system_error.h"
#include "model/expected.h"

namespace psk::io {

// What a file takes over from the one it replaces, and a last look before
// it does.
struct Replacement {
    std::optional<mode_t> Mode;  // the permissions; else those of a new file
    struct Ownership {
        uid_t User;
        gid_t Group;
    };
    std::optional<Ownership> Owner;  // the owner and group; else the caller's
    // Called once the contents are complete, right before they replace the
    // file: false leaves the file as it is (ECANCELED).
    std::function<bool()> StillWanted;
};

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Makes the file the contents are written to, so that a folder we
    // cannot write to fails now; refuses a name that is no regular file or
    // that we may not write (EACCES; EISDIR for a folder, NotARegularFile
    // for anything else). A symbolic link at the name stays: the file it
    // leads to is the one written (made where it is missing). Nothing is
    // left behind on failure.
    model::Expected<void, model::Problem> Open(const std::string& path);
    // Where the contents go, between Open and Replace or PlaceNew.
    std::FILE* Stream() const { return stream_; }
    // Flushes and closes the contents and puts them in place under the
    // name, with what `keep` says. Nothing is left behind on failure.
    model::Expected<void, model::Problem> Replace(const Replacement& keep = {});
    // The same, but only where nothing is at the name yet: EEXIST (nothing
    // left behind) when something is, or came meanwhile.
    model::Expected<void, model::Problem> PlaceNew();
    // Abandons whatever was not put in place.
    void Close();

    // The name as given to Open, for messages.
    const std::string& Path() const { return path_; }

  private:
    enum class Placement { Replace, New };
    model::Expected<void, model::Problem> Finish(Placement placement, const Replacement& keep);
    bool LinkHidden();
    std::string HiddenPath() const;
    void Discard();

    friend class TestedAtomicFile;  // io/atomic_file_testing.h
    // The contents wait until they are complete in an unnamed file where
    // the folder's file system allows one, else in a hidden named file;
    // the tests take the named one on any file system.
    bool namedOnly_ = false;
    std::string prefix_;  // the written file's folder with its slash, or ""
    std::string name_;    // the written file's name
    std::string path_;    // as given
    std::string target_;  // prefix_ and name_: where a link at path_ leads, or path_
    std::string linked_;  // the hidden name given to the unnamed file
    int slot_ = -1;       // of the named file in PendingNames, or -1
    std::FILE* stream_ = nullptr;
};

}  // namespace psk::io
