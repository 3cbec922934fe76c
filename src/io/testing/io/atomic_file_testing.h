// AtomicFile's seam for tests: the hidden named file, which the program
// takes only where the file system has no unnamed files, on any file
// system. Only tests see this folder (psk_io_testing).
#pragma once

#include "io/atomic_file.h"

namespace psk::io {

// Where a tested file's contents wait until they are complete: as the
// program's do, or always in the hidden named file.
enum class PendingKind { UnnamedFirst, Named };

class TestedAtomicFile : public AtomicFile {
  public:
    explicit TestedAtomicFile(PendingKind kind = PendingKind::UnnamedFirst) {
        namedOnly_ = kind == PendingKind::Named;
    }
};

}  // namespace psk::io
