/*
 * Collects stream output in a fixed buffer and hands it to write when the buffer fills, on sync
 * and on destruction.
 */
#include "platform/fd_stream.h"

#include <cerrno>

#include <unistd.h>

namespace psk {

FdStreamBuffer::FdStreamBuffer(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

FdStreamBuffer::~FdStreamBuffer() {
    Flush();
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type c) {
    if (!Flush()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FdStreamBuffer::sync() {
    return Flush() ? 0 : -1;
}

bool FdStreamBuffer::Flush() {
    const char* next = pbase();
    while (next < pptr()) {
        // write may take fewer bytes than offered, so the loop goes on with the rest; an
        // interrupted call is repeated with nothing lost.
        const ssize_t n = write(fd_, next, static_cast<std::size_t>(pptr() - next));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            setp(buffer_, buffer_ + sizeof buffer_);
            return false;
        }
        next += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
}

}  // namespace psk
