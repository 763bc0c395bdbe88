#pragma once
// Whole transfers on an open file of the PC: the loops that repeat a read or
// write until every byte is moved, an interrupted call being tried again.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes count bytes; the number written before a failure (count on success).
inline std::size_t WriteFully(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Reads up to count bytes; fewer at the end of the file or after a failure.
inline std::size_t ReadFully(int fd, void* data, std::size_t count) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}
