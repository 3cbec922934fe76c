// An output stream on a file descriptor, for code written against
// std::ostream (the sweep's table, its messages and progress bar) without
// the standard streams of <iostream>, whose start-up would cost every run
// of the program, sweep or not, about a megabyte of memory.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>

namespace psk {

class FdStreamBuffer final : public std::streambuf {
  public:
    explicit FdStreamBuffer(int fd);
    ~FdStreamBuffer() override;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    // Writes the buffered bytes out in full; false when the descriptor
    // refused them.
    bool Flush();

    int fd_;
    char buffer_[4096];
};

// Flushed on std::flush and when it goes; a failed write sets badbit.
class FdOutputStream final : public std::ostream {
  public:
    explicit FdOutputStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

  private:
    FdStreamBuffer buffer_;
};

}  // namespace psk
