/*
 * Collects stream output in a fixed buffer and passes it to the descriptor when the buffer fills,
 * on a flush or on destruction. The first error is sticky: later writes fail at once and their
 * bytes are dropped.
 */
#include "FdOutputBuffer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace PxaCli {

FdOutputBuffer::FdOutputBuffer(int fd)
    : m_fd(fd)
{
    setp(m_buffer, m_buffer + sizeof m_buffer);
}

FdOutputBuffer::~FdOutputBuffer()
{
    drain();
}

bool FdOutputBuffer::writeAll(const char* data, size_t size)
{
    if (m_error != 0)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        // Without this a write that makes no progress would loop forever.
        if (written == 0) {
            m_error = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool FdOutputBuffer::drain()
{
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // Reset before writing: the bytes stay in m_buffer for writeAll, and overflow can store its
    // character at the start.
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return writeAll(m_buffer, pending);
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize size)
{
    // With 60000 of 65536 bytes pending, room is 5536: a block of 6000 first drains the 60000,
    // keeping the order, then bypasses the buffer.
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (size <= room) {
        std::memcpy(pptr(), data, static_cast<size_t>(size));
        pbump(static_cast<int>(size));
        return size;
    }
    // Large blocks (a package copied out) go straight through.
    if (!drain() || !writeAll(data, static_cast<size_t>(size)))
        return 0;
    return size;
}

int FdOutputBuffer::sync()
{
    return drain() ? 0 : -1;
}

} // namespace PxaCli
