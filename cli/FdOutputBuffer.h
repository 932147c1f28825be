#pragma once

#include <streambuf>

namespace PxaCli {

// A stream buffer that writes to a file descriptor with write(2), retrying
// after interruptions and short writes, and remembers why the first failing
// write failed. The standard streams of the library keep no errno, so a full
// disk behind "> file" could not be told from any other failure.
class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // errno of the first failed write; 0 while every write succeeded.
    [[nodiscard]] int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool drain();
    bool writeAll(const char* data, size_t size);

    int m_fd;
    int m_error = 0;
    char m_buffer[64 * 1024];
};

} // namespace PxaCli
