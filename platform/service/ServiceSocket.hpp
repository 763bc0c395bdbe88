#pragma once
// The service socket: a TCP server on 127.0.0.1 for PC software that speaks
// the framed service protocol. Sockets, buffers and frame deadlines live on
// the socket's own I/O thread ("serviceSocket"), which waits in poll() (no
// busy wait) and cuts each connection's bytes into frames; every complete
// frame runs as one event of the shell queue, where the handler decodes,
// dispatches and encodes it, and its reply goes back to the I/O thread.
// Replies of one connection leave in the order of their frames.
// Limits, so that no client can fill the shell queue or the memory: at most
// 16 connections (a further one takes the place of the one idle longest, or
// is closed at once while every one has frames in flight), 32 frames
// of one connection in flight (the connection is then not read until they
// are answered, so TCP holds the sender back), 64 KiB of unsent replies (a
// connection that does not read is closed). A connection whose first byte
// is not SOH (a browser's request sent across sites, for instance) gets one
// failure frame and is closed without reaching the handler. A connection
// that sends no complete frame for the idle limit (and has none in flight)
// is closed, so that forgotten connections never lock PC software out.
// Each connection has a number of its own (from 1, never used twice by one
// socket object) that comes with its frames, and its end is reported after
// its last frame, so that what a connection started can end with it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Clock.hpp"
#include "platform/ShellQueue.hpp"

namespace platform::service {

struct ServiceSocketOptions {
    std::uint16_t port = 8000;  // 0: any free port (tests)
    std::size_t maxConnections = 16;
    std::size_t maxInFlight = 32;
    std::size_t maxPendingReply = 64 * 1024;
    std::chrono::seconds idleLimit{60};  // 0: never closed for idling
};

class ServiceSocket {
public:
    // Runs on the shell queue's thread for each complete frame (SOH to the
    // check byte) or, with `broken`, for bytes that could not become a frame
    // of the connection numbered `connection`. Returns the reply frame, or
    // nothing to send no reply.
    using FrameHandler =
        std::function<std::optional<std::string>(std::uint64_t connection, std::string_view frame, bool broken)>;
    // Runs on the shell queue's thread once a connection has ended (closed
    // by its client, for idling or by a stop), after its frames' handlers;
    // never after this object is gone.
    using ClosedHandler = std::function<void(std::uint64_t connection)>;

    ServiceSocket(ShellQueue& queue, FrameHandler handler, const Clock& clock = SteadyClock());
    // Set before Start (shell queue's thread).
    void SetClosedHandler(ClosedHandler handler);
    ~ServiceSocket();
    ServiceSocket(const ServiceSocket&) = delete;
    ServiceSocket& operator=(const ServiceSocket&) = delete;

    // The shell queue's thread. Listens on 127.0.0.1 at the port; false with
    // a message when it cannot (port in use). Starting again first stops.
    bool Start(const ServiceSocketOptions& options, std::string& error);
    // The shell queue's thread. Closes every connection and joins the I/O
    // thread; frames still queued are dropped unanswered. Idempotent.
    void Stop();

    bool Active() const { return thread.joinable(); }
    std::uint16_t Port() const { return boundPort; }
    // Makes the I/O thread look at its deadlines again (after a test moved
    // its clock). Any thread.
    void Poke();

    // Counters for tests and benchmarks (any thread).
    std::size_t ConnectionCount() const { return connections.load(); }
    std::uint64_t BytesReceived() const { return bytesReceived.load(); }
    std::uint64_t FramesHandled() const;
    // The most frames one connection had in flight at once.
    std::size_t InFlightPeak() const { return inFlightPeak.load(); }
    // CPU time the I/O thread has used, or -1 when unknown.
    std::chrono::nanoseconds IoThreadCpuTime() const;

private:
    class Io;
    struct Shared;

    // Any thread: queues the closed handler for the connection.
    void ReportClosed(std::uint64_t connection);

    ShellQueue& queue;
    FrameHandler handler;
    const Clock& clock;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Io> io;
    std::thread thread;
    std::uint16_t boundPort = 0;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::uint64_t> bytesReceived{0};
    std::atomic<std::size_t> inFlightPeak{0};
};

}  // namespace platform::service
