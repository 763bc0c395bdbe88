/*
 * Requests leave through SendRaw, and replies collect in one buffer: Read and WaitClosed append
 * what recv delivers, and TakeFrame cuts complete frames off it. Once recv reports the end or an
 * error, ended stays set and Read serves only frames still buffered. A failed connection does not
 * throw, so a test checks Connected first. FreeServicePort stands apart and looks for a port that
 * can be bound.
 */
#pragma once
// A PC-software client of the service socket for tests and benchmarks: a
// plain blocking TCP connection to 127.0.0.1 that sends framed requests and
// reads framed replies, every wait bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service/ServiceFrame.hpp"

class ServiceClient {
public:
    // receiveBuffer > 0 makes the kernel's receive buffer that small (a
    // client that does not read fills it quickly).
    explicit ServiceClient(std::uint16_t port, const char* address = "127.0.0.1", int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect, because TCP settles its window scaling during the handshake.
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &target.sin_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    ~ServiceClient() {
        if (fd >= 0) ::close(fd);
    }
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    bool Connected() const { return connected; }

    bool SendRaw(std::string_view bytes) {
        while (!bytes.empty()) {
            // send may take only part of the bytes, so the loop goes on with the rest.
            // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool Send(std::string_view request) { return SendRaw(platform::service::ServiceFrame::Encode(request)); }

    // The data of the next reply frame; nothing when none came within the
    // limit or the connection ended ("9" for a failure frame).
    std::optional<std::string> Read(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Tried before the ended flag and before waiting: one recv can bring several frames,
            // and replies that came just before the close must still be returned.
            if (auto frame = TakeFrame()) return frame;
            if (ended) return std::nullopt;
            // Rounding up turns a remaining 0.4 ms into a 1 ms wait; rounded down to 0, the loop
            // would spin. After the deadline, poll still looks once without waiting before Read
            // gives up.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
                if (left.count() <= 0) return std::nullopt;
                continue;
            }
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ended = true;
                continue;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // True when the server closed the connection within the limit (the
    // replies before the end are read and dropped).
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ended && std::chrono::steady_clock::now() < until) {
            // Waits in 50 ms slices. What arrives stays in buffer, so Buffered counts it and a
            // later Read can return it.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                ended = true;
            else
                buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return ended;
    }
    std::size_t Buffered() const { return buffer.size(); }
    int Fd() const { return fd; }

private:
    std::optional<std::string> TakeFrame() {
        using platform::service::ServiceFrame;
        const std::size_t start = buffer.find(static_cast<char>(ServiceFrame::kSOH));
        if (start == std::string::npos) return std::nullopt;
        bool escaped = false;
        // The three bytes after the start byte are skipped, so the end byte's value among them
        // does not end the frame. Escaped bytes are passed over for the same reason.
        for (std::size_t i = start + 4; i < buffer.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(buffer[i]);
            if (escaped) {
                escaped = false;
            } else if (b == ServiceFrame::kEscape) {
                escaped = true;
            } else if (b == ServiceFrame::kETX) {
                // One more byte must follow the end byte. With the start at 0 and the end byte at
                // 9, 11 bytes are needed, decoded and erased; until then the buffer is left as it
                // is.
                if (i + 1 >= buffer.size()) return std::nullopt;
                std::vector<std::uint8_t> out(8192);
                const int n = ServiceFrame::DecodeFrame(reinterpret_cast<const std::uint8_t*>(buffer.data() + start),
                                                        i + 2 - start, out.data(), out.size());
                // Erased before the result is checked, so an undecodable frame does not block the
                // next one.
                buffer.erase(0, i + 2);
                if (n < 0) return "undecodable " + std::to_string(n);
                return std::string(out.begin(), out.begin() + n);
            }
        }
        return std::nullopt;
    }

    int fd = -1;
    bool connected = false;
    bool ended = false;
    std::string buffer;
};

// A port of the service socket's range (1000-9999) that nothing listens on
// now, or 0.
inline std::uint16_t FreeServicePort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Gives ports 5000 to 9998, spread by process id so that parallel test processes tend to
        // try different ones. Process 1000 tries 7001, then 7132.
        const auto port = static_cast<std::uint16_t>(5000 + (::getpid() * 7 + attempt * 131) % 4999);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}
