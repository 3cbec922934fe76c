// Why an operation failed: what kind of failure, the errno where the
// system gave one, and a text for the user. Every fallible operation of the
// program returns Expected<T, Problem> (model/expected.h); the caller decides
// what to tell the user and which exit code follows from the kind.
//
// Usage:
//   Expected<Table, Problem> Read(...) {
//       if (bad) return Fail(ProblemKind::BadInput, "line 3: missing");
//       if (failed) return FailWithErrno(errno, "cannot read ", path);
//       return table;
//   }
#pragma once

#include <string>
#include <utility>

#include "model/expected.h"
#include "model/text.h"

namespace psk::model {

enum class ProblemKind {
    BadInput,     // the user's input is not what it must be (exit 2 on a command line)
    System,       // the system refused an operation; Errno says why
    OutOfMemory,  // an allocation failed
    Unavailable,  // something the operation needs is not there (a module, a font, a display)
};

struct Problem {
    ProblemKind Kind = ProblemKind::BadInput;
    int Errno = 0;     // the errno of a System problem, else 0
    std::string Text;  // one line, without its line end

    friend bool operator==(const Problem&, const Problem&) = default;
};

// An Unexpected<Problem> of the kind with the parts as its text, for
// `return Fail(...)` from any function returning Expected<T, Problem>.
template <class... Parts>
Unexpected<Problem> Fail(ProblemKind kind, const Parts&... parts) {
    return Unexpected<Problem>(Problem{kind, 0, Text(parts...)});
}

// The same for a failed system call: the kind System and the errno.
template <class... Parts>
Unexpected<Problem> FailWithErrno(int errnoValue, const Parts&... parts) {
    return Unexpected<Problem>(Problem{ProblemKind::System, errnoValue, Text(parts...)});
}

}  // namespace psk::model
