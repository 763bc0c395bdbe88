/*
 * Moves bytes between TCP connections and a frame handler that runs on another thread. Each round
 * of the poll loop takes finished replies from a shared inbox, accepts, reads, cuts the bytes into
 * frames and posts each as an event; the event runs the handler, puts the reply into the inbox and
 * wakes the loop through an eventfd. A mutex guards what both threads touch, and a generation
 * number lets events of an earlier start drop out. Start builds the loop object and its thread;
 * Stop joins the thread before it frees what the loop uses.
 */
#include "platform/service/ServiceSocket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Log.hpp"
#include "platform/service/FrameSplitter.hpp"
#include "platform/service/ServiceFrame.hpp"

namespace platform::service {

namespace {

// Read takes at most one chunk from a connection per round, so a busy sender cannot keep the loop
// from the others; poll reports what is left in the kernel again.
constexpr std::size_t kReadChunk = 16 * 1024;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// What the queued frame events share with the socket; they may outlive a
// start of it, so each carries the generation it belongs to.
struct ServiceSocket::Shared {
    // Queued even when the handler gives no frame, because its arrival is also what lowers the
    // connection's inFlight count.
    struct Reply {
        std::uint64_t connection = 0;
        std::optional<std::string> frame;
    };
    FrameHandler handler;         // set once; called on the shell queue's thread only
    ClosedHandler closedHandler;  // set before a start; likewise
    // Connection numbers over every start of the socket; the I/O threads
    // take them one after the other.
    std::atomic<std::uint64_t> nextConnection{1};
    std::mutex mutex;
    bool alive = true;             // guarded by mutex: false once the socket object is gone
    bool running = false;          // guarded by mutex
    // Raised by each Start. An event posted under generation 1 that runs after a restart finds 2
    // here and drops its frame.
    std::uint64_t generation = 0;  // guarded by mutex
    int wakeFd = -1;               // guarded by mutex while running
    bool stopRequested = false;    // guarded by mutex
    std::vector<Reply> inbox;      // guarded by mutex
    std::atomic<std::uint64_t> framesHandled{0};

    // Locked by the caller.
    void WakeLocked() const {
        if (wakeFd < 0) return;
        // The eventfd adds up its writes, so several wakes before the loop reads them cost one
        // round. If the counter is full the write fails, but the descriptor is readable then
        // anyway.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
};

// The I/O thread's own state: touched by that thread only.
class ServiceSocket::Io {
public:
    struct Connection {
        int fd = -1;
        FrameSplitter splitter;
        std::string unconsumed;  // read, not yet cut into frames (held while 32 are in flight)
        std::size_t inFlight = 0;
        std::string out;  // replies not yet sent, from outOffset on
        std::size_t outOffset = 0;
        bool closeAfterFlush = false;
        bool sawFirstByte = false;
        bool peerEnded = false;       // the client sent everything; answer it, then close
        Clock::time_point lastFrame;  // accepted, or its last complete frame cut
    };

    Io(ServiceSocket& owner, int listenFd, int wakeFd, std::uint64_t generation, const ServiceSocketOptions& options)
        : owner(owner), listenFd(listenFd), wakeFd(wakeFd), generation(generation), options(options) {}

    // Runs in Stop after the join, so no other thread uses the map. Connections still open are
    // reported here just as Close reports them.
    ~Io() {
        for (auto& [id, connection] : connectionsById) {
            ::close(connection.fd);
            owner.ReportClosed(id);
        }
        ::close(listenFd);
        owner.connections.store(0);
    }

    void Run();

private:
    // Not reading while bytes wait in unconsumed keeps that buffer to one chunk. After the
    // client's end POLLIN must not be asked for again: an ended stream stays readable and poll
    // would return at once in each round.
    bool CanRead(const Connection& c) const {
        return !c.closeAfterFlush && !c.peerEnded && c.inFlight < options.maxInFlight && c.unconsumed.empty();
    }
    bool TakeReplies();
    void Accept(Clock::time_point now);
    // A partly received frame inside the splitter does not make a connection busy.
    bool IsIdle(const Connection& c) const { return c.inFlight == 0 && c.unconsumed.empty(); }
    void CloseIdle(Clock::time_point now);
    void Read(std::uint64_t id, Connection& c);
    // False when the connection was closed.
    bool Flush(std::uint64_t id, Connection& c);
    void Cut(std::uint64_t id, Connection& c, Clock::time_point now);
    void Post(std::uint64_t id, Connection& c, FrameSplitter::Item item);
    void Close(std::uint64_t id);
    int PollTimeout(Clock::time_point now) const;

    ServiceSocket& owner;
    int listenFd;
    int wakeFd;
    std::uint64_t generation;
    ServiceSocketOptions options;
    std::map<std::uint64_t, Connection> connectionsById;
    // Connections to close at the end of the round, so that loops over the map and callers holding
    // a reference are not upset by an erase. A number may be in it twice; Close ignores one that
    // is gone.
    std::vector<std::uint64_t> closing;
};

void ServiceSocket::Io::Run() {
    SetThreadName("serviceSocket");
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        // Slots 0 and 1 are fixed and connection ids[i] has slot i + 2, so both vectors must be
        // filled in step.
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        for (auto& [id, c] : connectionsById) {
            short events = 0;
            if (CanRead(c)) events |= POLLIN;
            if (c.out.size() > c.outOffset) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), PollTimeout(owner.clock.Now()));
        // What is read now arrived by now: the frame deadlines start here.
        const Clock::time_point now = owner.clock.Now();
        if (ready < 0 && errno != EINTR) {
            LogLine("service socket: waiting for the connections failed: " + ErrnoText(errno));
            return;
        }
        // Reading sets the counter back to zero, or poll would return at once from here on. It
        // must come before TakeReplies: a reply queued between the two raises the counter again
        // and costs an extra round instead of being left waiting.
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        if (!TakeReplies()) return;
        if (fds[1].revents & POLLIN) Accept(now);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Accept may have closed this connection to make room. The lookup goes by number
            // because its descriptor may already belong to the new connection.
            auto it = connectionsById.find(ids[i]);
            if (it == connectionsById.end()) continue;
            const short revents = fds[i + 2].revents;
            // Input comes first even when POLLHUP is set too, so that bytes sent before the
            // hang-up are still read; recv then tells of the end or the error.
            if (revents & POLLIN)
                Read(ids[i], it->second);
            else if (revents & (POLLERR | POLLHUP | POLLNVAL))
                closing.push_back(ids[i]);
            if ((revents & POLLOUT) && connectionsById.count(ids[i])) Flush(ids[i], it->second);
        }
        // Connections without new input are cut as well: a reply may have made room for held
        // bytes, or a frame deadline may have passed.
        for (auto& [id, c] : connectionsById) {
            Cut(id, c, now);
            if (c.peerEnded && c.inFlight == 0 && c.unconsumed.empty() && !c.splitter.NextDeadline() &&
                c.out.size() == c.outOffset)
                closing.push_back(id);
        }
        // Comes after the cutting, so that a frame that arrived in this round counts before its
        // connection is judged.
        CloseIdle(now);
        for (std::uint64_t id : closing) Close(id);
        closing.clear();
    }
}

void ServiceSocket::Io::CloseIdle(Clock::time_point now) {
    if (options.idleLimit.count() <= 0) return;
    for (const auto& [id, c] : connectionsById) {
        if (!IsIdle(c) || now - c.lastFrame < options.idleLimit) continue;
        LogLine("service socket: a connection sent no request for " + std::to_string(options.idleLimit.count()) +
                " s; it was closed");
        closing.push_back(id);
    }
}

// Finds the earliest moment at which something is due without any input: the end of an idle limit
// or a splitter's deadline. With neither, -1 lets poll wait until a descriptor wakes it.
int ServiceSocket::Io::PollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, c] : connectionsById) {
        if (options.idleLimit.count() > 0 && IsIdle(c)) {
            const Clock::time_point idleEnd = c.lastFrame + options.idleLimit;
            if (!next || idleEnd < *next) next = idleEnd;
        }
        // Cut does not call Expire at the limit, so a deadline already passed would only make the
        // loop spin. The next reply wakes it instead.
        if (c.inFlight >= options.maxInFlight) continue;  // not cut further until answered
        if (!c.unconsumed.empty()) return 0;
        const auto deadline = c.splitter.NextDeadline();
        if (deadline && (!next || *deadline < *next)) next = deadline;
    }
    if (!next) return -1;
    // A test clock moves only when told to; Poke wakes the thread then.
    if (!owner.clock.IsReal()) return *next <= now ? 0 : -1;
    if (*next <= now) return 0;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // deadline. The cap of a minute keeps the value within int and costs at most an early round
    // that computes the rest.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::min<long long>(wait, 60'000));
}

bool ServiceSocket::Io::TakeReplies() {
    std::vector<Shared::Reply> replies;
    {
        std::lock_guard lock(owner.shared->mutex);
        if (owner.shared->stopRequested) return false;
        // Taken out in one step, so that the sends below run without the mutex and do not hold up
        // the handler's thread.
        replies.swap(owner.shared->inbox);
    }
    for (auto& reply : replies) {
        auto it = connectionsById.find(reply.connection);
        if (it == connectionsById.end()) continue;
        Connection& c = it->second;
        // Once below the limit, Cut goes on with the held bytes in this same round.
        if (c.inFlight > 0) --c.inFlight;
        if (reply.frame) c.out += *reply.frame;
        if (!Flush(reply.connection, c)) continue;
    }
    return true;
}

void ServiceSocket::Io::Accept(Clock::time_point now) {
    // Takes the waiting connections until accept4 reports EAGAIN. Other errors end the loop too;
    // poll reports the listening socket again while one still waits.
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                LogLine("service socket: accepting a connection failed: " + ErrnoText(errno));
            return;
        }
        if (connectionsById.size() >= options.maxConnections) {
            // The new connection takes the place of the one idle longest.
            auto idlest = connectionsById.end();
            for (auto it = connectionsById.begin(); it != connectionsById.end(); ++it)
                if (IsIdle(it->second) &&
                    (idlest == connectionsById.end() || it->second.lastFrame < idlest->second.lastFrame))
                    idlest = it;
            if (idlest == connectionsById.end()) {
                LogLine("service socket: " + std::to_string(options.maxConnections) +
                        " connections are open and busy; a further one is closed");
                ::close(fd);
                continue;
            }
            LogLine("service socket: " + std::to_string(options.maxConnections) +
                    " connections are open; the one idle longest was closed for a new one");
            // Closed here and not through `closing`, so that the map is below its limit before the
            // new connection goes in.
            Close(idlest->first);
        }
        // Lets a short reply go out at once instead of waiting in the kernel until earlier data is
        // acknowledged.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection c;
        c.fd = fd;
        // Gives a new connection the whole idle limit for its first request.
        c.lastFrame = now;
        connectionsById.emplace(owner.shared->nextConnection.fetch_add(1), std::move(c));
        owner.connections.store(connectionsById.size());
    }
}

void ServiceSocket::Io::Read(std::uint64_t id, Connection& c) {
    char buffer[kReadChunk];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) {
        c.peerEnded = true;
        return;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        closing.push_back(id);
        return;
    }
    if (n < 0) return;
    owner.bytesReceived.fetch_add(static_cast<std::uint64_t>(n));
    if (!c.sawFirstByte) {
        c.sawFirstByte = true;
        if (static_cast<std::uint8_t>(buffer[0]) != ServiceFrame::kSOH) {
            // Not a client of this protocol (every request begins with SOH):
            // one failure frame, then the connection ends unread.
            c.out += ServiceFrame::Failure();
            c.closeAfterFlush = true;
            Flush(id, c);
            return;
        }
    }
    c.unconsumed.append(buffer, static_cast<std::size_t>(n));
}

bool ServiceSocket::Io::Flush(std::uint64_t id, Connection& c) {
    // Sends until the string is empty or the kernel's buffer is full; Run asks for POLLOUT as long
    // as a rest remains. After a false return the connection stays valid until the end of the
    // round.
    while (c.outOffset < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outOffset, c.out.size() - c.outOffset, MSG_NOSIGNAL);
        if (n > 0) {
            c.outOffset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        closing.push_back(id);
        return false;
    }
    if (c.outOffset == c.out.size()) {
        c.out.clear();
        c.outOffset = 0;
        if (c.closeAfterFlush) {
            closing.push_back(id);
            return false;
        }
    } else if (c.out.size() - c.outOffset > options.maxPendingReply) {
        // Judged on what is left after sending: if the kernel takes 3,000 of 70,000 bytes, the
        // remaining 67,000 exceed the default limit of 65,536.
        LogLine("service socket: a connection does not read its replies; it was closed");
        closing.push_back(id);
        return false;
    } else if (c.outOffset > 64 * 1024) {
        // The sent front is dropped only now and then, as each erase moves the rest. With the
        // default options at most 64 KiB sent and 64 KiB unsent bytes stay after a flush.
        c.out.erase(0, c.outOffset);
        c.outOffset = 0;
    }
    return true;
}

void ServiceSocket::Io::Cut(std::uint64_t id, Connection& c, Clock::time_point now) {
    if (c.closeAfterFlush) return;
    std::vector<FrameSplitter::Item> items;
    // Items cut but not yet posted count against the limit too. With 30 in flight and a limit of
    // 32, Feed may give 2 more, and the bytes after them stay in unconsumed.
    while (!c.unconsumed.empty() && c.inFlight + items.size() < options.maxInFlight) {
        const std::size_t used =
            c.splitter.Feed(reinterpret_cast<const std::uint8_t*>(c.unconsumed.data()), c.unconsumed.size(), now,
                            options.maxInFlight - c.inFlight - items.size(), items);
        c.unconsumed.erase(0, used);
    }
    if (c.inFlight + items.size() < options.maxInFlight) c.splitter.Expire(now, items);
    for (auto& item : items) {
        // Broken bytes do not renew the idle time, so a client that sends nothing else still runs
        // into the limit.
        if (!item.broken) c.lastFrame = now;
        Post(id, c, std::move(item));
    }
}

void ServiceSocket::Io::Post(std::uint64_t id, Connection& c, FrameSplitter::Item item) {
    ++c.inFlight;
    // A separate load and store suffice, as the I/O thread alone writes the peak.
    if (c.inFlight > owner.inFlightPeak.load()) owner.inFlightPeak.store(c.inFlight);
    std::shared_ptr<Shared> shared = owner.shared;
    // The event owns copies and a share of Shared, and touches neither the Io object nor the
    // socket: both may be gone when it runs.
    owner.queue.Post([shared, id, generation = generation, item = std::move(item)] {
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->running || shared->generation != generation) return;
        }
        // Runs without the mutex, since a handler that calls Stop or Start would otherwise block
        // itself. It may have done so, hence the second test of running and generation before the
        // reply is queued.
        std::optional<std::string> reply = shared->handler(id, item.frame, item.broken);
        shared->framesHandled.fetch_add(1);
        std::lock_guard lock(shared->mutex);
        if (!shared->running || shared->generation != generation) return;
        shared->inbox.push_back({id, std::move(reply)});
        shared->WakeLocked();
    });
}

void ServiceSocket::Io::Close(std::uint64_t id) {
    auto it = connectionsById.find(id);
    if (it == connectionsById.end()) return;
    ::close(it->second.fd);
    connectionsById.erase(it);
    owner.connections.store(connectionsById.size());
    owner.ReportClosed(id);
}

ServiceSocket::ServiceSocket(ShellQueue& queue, FrameHandler handler, const Clock& clock)
    : queue(queue), clock(clock), shared(std::make_shared<Shared>()) {
    shared->handler = std::move(handler);
}

ServiceSocket::~ServiceSocket() {
    Stop();
    // Stop has just queued the ends of the connections it closed; with alive false those events
    // return without calling the closed handler.
    std::lock_guard lock(shared->mutex);
    shared->alive = false;
}

void ServiceSocket::SetClosedHandler(ClosedHandler handler) { shared->closedHandler = std::move(handler); }

// Queued behind the connection's frames, whichever start they belong to.
void ServiceSocket::ReportClosed(std::uint64_t connection) {
    if (!shared->closedHandler) return;
    queue.Post([shared = shared, connection] {
        {
            std::lock_guard lock(shared->mutex);
            // Tests alive and not the generation, so that an end queued by a stop is still
            // reported after a new start.
            if (!shared->alive) return;
        }
        shared->closedHandler(connection);
    });
}

bool ServiceSocket::Start(const ServiceSocketOptions& options, std::string& error) {
    Stop();
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        error = "the service socket cannot be created: " + ErrnoText(errno);
        return false;
    }
    const int on = 1;
    // Switching the socket off and on at once must not find the port busy.
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, static_cast<int>(options.maxConnections)) != 0) {
        error =
            "the service socket cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + ErrnoText(errno);
        ::close(listenFd);
        return false;
    }
    // Read back from the socket because with port 0 the kernel chooses one, which Port() must then
    // give.
    socklen_t length = sizeof address;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = "the service socket cannot be started: " + ErrnoText(errno);
        ::close(listenFd);
        return false;
    }
    std::uint64_t generation = 0;
    {
        // Set before the thread exists, so that its first TakeReplies finds neither the old stop
        // request nor old replies.
        std::lock_guard lock(shared->mutex);
        generation = ++shared->generation;
        shared->running = true;
        shared->stopRequested = false;
        shared->wakeFd = wakeFd;
        shared->inbox.clear();
    }
    io = std::make_unique<Io>(*this, listenFd, wakeFd, generation, options);
    thread = std::thread([this] { io->Run(); });
    return true;
}

void ServiceSocket::Stop() {
    if (!thread.joinable()) return;
    int wakeFd = -1;
    {
        std::lock_guard lock(shared->mutex);
        shared->running = false;
        shared->stopRequested = true;
        shared->inbox.clear();
        // The lock must be free again before the join: the I/O thread needs it in TakeReplies to
        // see the request, and both threads would wait for each other.
        shared->WakeLocked();
        wakeFd = shared->wakeFd;
    }
    thread.join();
    io.reset();
    {
        std::lock_guard lock(shared->mutex);
        // Cleared before the descriptor is closed, so that a later wake cannot write to a number
        // the system has given out again.
        shared->wakeFd = -1;
    }
    ::close(wakeFd);
}

void ServiceSocket::Poke() {
    std::lock_guard lock(shared->mutex);
    if (shared->running) shared->WakeLocked();
}

std::uint64_t ServiceSocket::FramesHandled() const { return shared->framesHandled.load(); }

std::chrono::nanoseconds ServiceSocket::IoThreadCpuTime() const {
    if (!thread.joinable()) return std::chrono::nanoseconds(-1);
    clockid_t id;
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread).native_handle(), &id) != 0)
        return std::chrono::nanoseconds(-1);
    timespec spec{};
    if (clock_gettime(id, &spec) != 0) return std::chrono::nanoseconds(-1);
    return std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec);
}

}  // namespace platform::service
