// The service socket: round trips of "APSIZE" through the whole road (I/O
// thread, shell queue, decode, dispatch, encode, reply) beside a bare echo
// server over the same kind of loopback socket, and the I/O thread's CPU
// time while a connection holds an incomplete frame.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/service/ServiceFrame.hpp"
#include "platform/service/ServiceSocket.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeMemory.hpp"
#include "tests/support/ServiceClient.hpp"

namespace {

using platform::service::ServiceFrame;
using Clock = std::chrono::steady_clock;

// The socket with the front panel's frame handler in front of a real
// interpreter, its shell queue pumped by a thread of its own.
class ServiceRoad {
public:
    ServiceRoad()
        : socket(queue, [this](std::uint64_t, std::string_view frame, bool broken) -> std::optional<std::string> {
              if (broken) return ServiceFrame::Failure();
              std::uint8_t request[ServiceFrame::kMaxFrame];
              const int n = ServiceFrame::DecodeFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(),
                                                      request, sizeof request);
              if (n <= 0) return ServiceFrame::Failure();
              char answer[AnswerWriter::kBufferSize];
              const auto length = interpreter.Dispatch(reinterpret_cast<const char*>(request),
                                                       static_cast<std::size_t>(n), answer, sizeof answer);
              return ServiceFrame::Encode(std::string_view(answer, length));
          }) {
        pump = std::thread([this] { queue.Run(); });
        platform::service::ServiceSocketOptions options;
        options.port = 0;
        std::string error;
        started = socket.Start(options, error);
    }
    ~ServiceRoad() {
        socket.Stop();
        queue.Quit();
        pump.join();
    }
    platform::ShellQueue queue;
    CCmdInterpreter interpreter{nullptr};
    platform::service::ServiceSocket socket;
    std::thread pump;
    bool started = false;
};

// A bare echo server on the same kind of socket: one poll thread that sends
// back what it reads.
class EchoServer {
public:
    EchoServer() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFd, 4);
        socklen_t length = sizeof address;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        stopFd = ::eventfd(0, EFD_NONBLOCK);
        thread = std::thread([this] { Run(); });
    }
    ~EchoServer() {
        const std::uint64_t one = 1;
        (void)!::write(stopFd, &one, sizeof one);
        thread.join();
        ::close(stopFd);
        ::close(listenFd);
    }
    std::uint16_t port = 0;

private:
    void Run() {
        int client = -1;
        char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {client >= 0 ? client : listenFd, POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[0].revents) break;
            if (client < 0) {
                client = ::accept(listenFd, nullptr, nullptr);
                const int on = 1;
                if (client >= 0) ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                continue;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            (void)!::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
        if (client >= 0) ::close(client);
    }
    int listenFd = -1;
    int stopFd = -1;
    std::thread thread;
};

void ReportMedian(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) return;
    std::nth_element(microseconds.begin(), microseconds.begin() + microseconds.size() / 2, microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One request in flight at a time; the answer must be `expected`.
void RoundTrips(benchmark::State& state, std::uint16_t port, std::string_view request, const char* expected) {
    ServiceClient client(port);
    std::vector<double> times;
    times.reserve(1 << 20);
    const std::string frame = ServiceFrame::Encode(request);
    for (auto _ : state) {
        const auto start = Clock::now();
        client.SendRaw(frame);
        auto answer = client.Read();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer != expected) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    ReportMedian(state, times);
}

void BM_ApsizeRoundTrip(benchmark::State& state) {
    ServiceRoad road;
    if (!road.started) {
        state.SkipWithError("the service socket could not start");
        return;
    }
    RoundTrips(state, road.socket.Port(), "APSIZE", "0750");
}
BENCHMARK(BM_ApsizeRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_BareEchoRoundTrip(benchmark::State& state) {
    EchoServer server;
    // The same bytes come back: a frame of the answer's size to read.
    RoundTrips(state, server.port, "0750", "0750");
}
BENCHMARK(BM_BareEchoRoundTrip)->UseRealTime()->MinTime(2.0);

// A connection that sent half a frame and then nothing for `seconds`: the
// I/O thread's own CPU time over that span, in percent of one core.
void BM_IdleIncompleteFrameCpu(benchmark::State& state) {
    ServiceRoad road;
    const auto seconds = std::chrono::seconds(state.range(0));
    double percent = 0;
    for (auto _ : state) {
        ServiceClient client(road.socket.Port());
        const std::string frame = ServiceFrame::Encode("APSIZE");
        client.SendRaw(frame.substr(0, 5));
        const auto cpuBefore = road.socket.IoThreadCpuTime();
        const auto start = Clock::now();
        std::this_thread::sleep_for(seconds);
        const auto cpu = road.socket.IoThreadCpuTime() - cpuBefore;
        const auto wall = Clock::now() - start;
        percent = 100.0 * std::chrono::duration<double>(cpu).count() / std::chrono::duration<double>(wall).count();
    }
    state.counters["io_thread_cpu_percent"] = percent;
}
BENCHMARK(BM_IdleIncompleteFrameCpu)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A full internal medium's worth of stored data (25 MiB) copied through the
// whole road with portions of 750 bytes: the data files one by one with
// "FILE" "READ", and the data family's stream with "DA"/"DN". The storage
// side answers from memory, so the figure is the protocol's own rate.
constexpr std::size_t kMediumBytes = 25u * 1024 * 1024;
constexpr std::size_t kFileBytes = 1024 * 1024;

std::string Ask(ServiceClient& client, const std::string& request) {
    client.SendRaw(ServiceFrame::Encode(request));
    return client.Read().value_or("");
}

void BM_FileCopyOfAFullMedium(benchmark::State& state) {
    ServiceRoad road;
    FakeFileSystem medium;
    medium.usedPercent = 50;
    for (std::size_t i = 0; i < kMediumBytes / kFileBytes; ++i)
        medium.dataFiles.push_back({"rec_data " + std::to_string(i) + ".dat", std::string(kFileBytes, 'x')});
    road.interpreter.AddItsIFileSystem(&medium);
    ServiceClient client(road.socket.Port());
    std::size_t copied = 0;
    for (auto _ : state) {
        Ask(client, "FILELOCK");
        unsigned seq = 0;
        for (std::string name = Ask(client, "FILENAMEF"); name.size() > 1; name = Ask(client, "FILENAMEN")) {
            Ask(client, "FILEOPEN" + name.substr(1, name.find(';') - 1));
            for (std::string portion;;) {
                portion = Ask(client, "FILEREAD" + std::to_string(++seq % 10) + ";750");
                if (portion.size() < 2) break;
                copied += portion.size() - 2;
                if (portion[0] == '0') break;
            }
            Ask(client, "FILECLOSE");
        }
        Ask(client, "FILEUNLOCK");
        medium.ClearReceived();
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(copied) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileCopyOfAFullMedium)->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_DataReadoutOfAFullMedium(benchmark::State& state) {
    ServiceRoad road;
    FakeMemory memory;
    memory.stream[0].assign(kMediumBytes, 0x5A);
    road.interpreter.itsIMemory.Store(&memory);
    ServiceClient client(road.socket.Port());
    std::size_t copied = 0;
    for (auto _ : state) {
        std::string portion = Ask(client, "DR0;0");
        for (unsigned seq = 1; portion.size() >= 2; ++seq) {
            copied += portion.size() - 2;
            if (portion[0] == '0') break;
            portion = Ask(client, "DN0;0;" + std::to_string(seq % 10) + ";750");
        }
        Ask(client, "DC0");
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(copied) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataReadoutOfAFullMedium)->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
