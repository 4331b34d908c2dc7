#pragma once
// An open file whose bytes are an answer's body. The HTTP layer reads it in pieces while the
// answer is written, so a large stored file never sits in memory. The descriptor is opened by
// the handler, so a file renamed or removed after that still sends the bytes it had; it is
// closed when the last copy of the answer goes.

#include <unistd.h>

#include <cstdint>

namespace velmora::server {

class BodyFile {
public:
    BodyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~BodyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    int fd() const { return fd_; }
    // The size when it was opened: the answer's Content-Length.
    std::uint64_t size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace velmora::server
