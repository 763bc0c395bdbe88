// The service socket end to end: real TCP clients on loopback, a shell
// queue pumped by its own thread (the program's main thread), and a test
// handler that answers "0" and the request, or "9" for what does not
// decode. Frame deadlines run on a clock the test moves; one case runs on
// real time with wide margins. Every wait is bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/service/ServiceFrame.hpp"
#include "platform/service/ServiceSocket.hpp"
#include "support/ServiceClient.hpp"

namespace {

using platform::service::ServiceFrame;
using platform::service::ServiceSocket;
using platform::service::ServiceSocketOptions;
using namespace std::chrono_literals;

// Waits for a condition that another thread brings about (never for time).
template <class Condition>
bool Eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

class SocketTest : public ::testing::Test {
protected:
    explicit SocketTest(const platform::Clock& clock) : clock(clock) {}
    SocketTest() : SocketTest(manualClock) {}

    void SetUp() override {
        previousSink = platform::SetLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            logLines.emplace_back(line);
        });
        socket = std::make_unique<ServiceSocket>(
            queue,
            [this](std::uint64_t connection, std::string_view frame, bool broken) {
                return Handle(connection, frame, broken);
            },
            clock);
        socket->SetClosedHandler([this](std::uint64_t connection) {
            std::lock_guard lock(mutex);
            events.push_back("closed " + std::to_string(connection));
        });
        pump = std::thread([this] { queue.Run(); });
        std::string error;
        ASSERT_TRUE(socket->Start(Options(), error)) << error;
    }
    void TearDown() override {
        socket->Stop();
        queue.Quit();
        pump.join();
        socket.reset();
        platform::SetLogSink(previousSink);
    }
    virtual ServiceSocketOptions Options() {
        ServiceSocketOptions options;
        options.port = 0;
        return options;
    }

    std::optional<std::string> Handle(std::uint64_t connection, std::string_view frame, bool broken) {
        // A held handler keeps every later frame in flight.
        EXPECT_TRUE(Eventually([&] { return !holding.load(); }));
        // Read before the frame is counted: a test that waits for the count
        // may switch answering back on at once.
        const bool answer = answering.load();
        {
            std::lock_guard lock(mutex);
            handled.emplace_back(broken ? "<broken>" : std::string(frame));
            events.push_back("frame " + std::to_string(connection) + " " + handled.back());
        }
        if (!answer) return std::nullopt;
        if (broken) return ServiceFrame::Failure();
        std::vector<std::uint8_t> out(4096);
        const int n = ServiceFrame::DecodeFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(),
                                                out.data(), out.size());
        if (n <= 0) return ServiceFrame::Failure();
        return ServiceFrame::Encode("0" + std::string(out.begin(), out.begin() + n));
    }

    std::uint16_t Port() const { return socket->Port(); }
    std::size_t HandledCount() {
        std::lock_guard lock(mutex);
        return handled.size();
    }
    // Moves the frame deadlines' clock once the socket has read `bytes` in all.
    void AdvanceAfter(std::uint64_t bytes, std::chrono::milliseconds step) {
        ASSERT_TRUE(Eventually([&] { return socket->BytesReceived() >= bytes; }));
        manualClock.Advance(step);
        socket->Poke();
    }
    bool Logged(const std::string& part) {
        std::lock_guard lock(mutex);
        for (const auto& line : logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    platform::ManualClock manualClock;
    const platform::Clock& clock;
    platform::ShellQueue queue;
    std::unique_ptr<ServiceSocket> socket;
    std::thread pump;
    std::atomic<bool> answering{true};
    std::atomic<bool> holding{false};
    std::mutex mutex;
    std::vector<std::string> handled;  // guarded by mutex
    // "frame N <frame>" and "closed N" of connection N, in the order the
    // handlers ran; guarded by mutex.
    std::vector<std::string> events;
    std::vector<std::string> logLines;  // guarded by mutex
    platform::LogSink previousSink;
};

std::string Frame(std::string_view data) { return ServiceFrame::Encode(data); }

TEST_F(SocketTest, AnswersEveryFrameOfAWriteInOrder) {
    ServiceClient client(Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.SendRaw(Frame("ONE") + Frame("TWO")));
    EXPECT_EQ(client.Read(), "0ONE");
    EXPECT_EQ(client.Read(), "0TWO");

    std::string wrongCheck = Frame("BAD");
    wrongCheck.back() = static_cast<char>(wrongCheck.back() ^ 0x20);
    ASSERT_TRUE(client.SendRaw(Frame("GOOD") + wrongCheck));
    EXPECT_EQ(client.Read(), "0GOOD");
    EXPECT_EQ(client.Read(), "9");

    // A frame to another address is not decoded; it is answered in turn.
    std::string other = Frame("X");
    other[2] = '2';
    ASSERT_TRUE(client.SendRaw(Frame("A") + other + Frame("B")));
    EXPECT_EQ(client.Read(), "0A");
    EXPECT_EQ(client.Read(), "9");
    EXPECT_EQ(client.Read(), "0B");
}

TEST_F(SocketTest, ThousandFramesInOneWriteWithAtMost32InFlight) {
    ServiceClient client(Port());
    std::string all;
    for (int i = 0; i < 1000; ++i) all += Frame("N" + std::to_string(i));
    std::thread writer([&] { client.SendRaw(all); });
    for (int i = 0; i < 1000; ++i) {
        const auto answer = client.Read();
        ASSERT_EQ(answer, "0N" + std::to_string(i));
    }
    writer.join();
    EXPECT_LE(socket->InFlightPeak(), 32u);
    EXPECT_GE(socket->InFlightPeak(), 1u);
}

TEST_F(SocketTest, TrailingLineEndGetsNoAnswer) {
    ServiceClient client(Port());
    const std::string first = Frame("ECHO") + "\r\n";
    ASSERT_TRUE(client.SendRaw(first));
    EXPECT_EQ(client.Read(), "0ECHO");
    AdvanceAfter(first.size(), 50ms);
    ASSERT_TRUE(client.SendRaw(Frame("NEXT")));
    EXPECT_EQ(client.Read(), "0NEXT");  // not a "9" for the line end
    EXPECT_EQ(HandledCount(), 2u);
}

TEST_F(SocketTest, LongestFrameIsDecodedAndALongerOneFails) {
    ServiceClient client(Port());
    const std::string longest = Frame(std::string(4090, 'x'));
    ASSERT_EQ(longest.size(), 4096u);
    ASSERT_TRUE(client.SendRaw(longest));
    EXPECT_EQ(client.Read(), "0" + std::string(4090, 'x'));
    const std::string tooLong = Frame(std::string(4091, 'y'));
    ASSERT_EQ(tooLong.size(), 4097u);
    ASSERT_TRUE(client.SendRaw(tooLong + Frame("AFTER")));
    EXPECT_EQ(client.Read(), "9");
    EXPECT_EQ(client.Read(), "0AFTER");
}

TEST_F(SocketTest, JunkAfterAFrameGetsOneFailure) {
    ServiceClient client(Port());
    const std::string first = Frame("FIRST");
    ASSERT_TRUE(client.SendRaw(first));
    EXPECT_EQ(client.Read(), "0FIRST");
    ASSERT_TRUE(client.SendRaw("garbage without a start"));
    AdvanceAfter(first.size() + 23, 10ms);
    EXPECT_EQ(client.Read(), "9");
    manualClock.Advance(100ms);
    socket->Poke();
    ASSERT_TRUE(client.SendRaw(Frame("THEN")));
    EXPECT_EQ(client.Read(), "0THEN");
}

TEST_F(SocketTest, SplitFrameWithinItsDeadlineIsAnswered) {
    ServiceClient client(Port());
    const std::string frame = Frame("SPLIT");
    ASSERT_TRUE(client.SendRaw(frame.substr(0, 4)));
    AdvanceAfter(4, 5ms);
    ASSERT_TRUE(client.SendRaw(frame.substr(4)));
    EXPECT_EQ(client.Read(), "0SPLIT");
}

TEST_F(SocketTest, SplitFramePastItsDeadlineFails) {
    ServiceClient client(Port());
    const std::string frame = Frame("LATE");
    ASSERT_TRUE(client.SendRaw(frame.substr(0, 4)));
    AdvanceAfter(4, 30ms);
    EXPECT_EQ(client.Read(), "9");
    // The late half belongs to no frame: one more failure.
    ASSERT_TRUE(client.SendRaw(frame.substr(4)));
    AdvanceAfter(frame.size(), 10ms);
    EXPECT_EQ(client.Read(), "9");
    ASSERT_TRUE(client.SendRaw(Frame("OK")));
    EXPECT_EQ(client.Read(), "0OK");
}

TEST_F(SocketTest, ForeignProtocolIsRefusedBeforeTheHandler) {
    {
        ServiceClient client(Port());
        ASSERT_TRUE(client.SendRaw("x" + Frame("ECHO")));
        EXPECT_EQ(client.Read(), "9");
        EXPECT_TRUE(client.WaitClosed());
    }
    {
        // A web page posting a frame to the socket's port.
        const std::string body = Frame("DELDATA0");
        ServiceClient client(Port());
        ASSERT_TRUE(client.SendRaw("POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port()) +
                                   "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\n\r\n" + body));
        EXPECT_EQ(client.Read(), "9");
        EXPECT_TRUE(client.WaitClosed());
    }
    EXPECT_EQ(HandledCount(), 0u);
}

TEST_F(SocketTest, InterleavedConnectionsAreAnsweredOnTheirOwn) {
    ServiceClient a(Port()), b(Port()), c(Port());
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        const std::string fc = Frame("C" + n);
        ASSERT_TRUE(a.SendRaw(Frame("A" + n)));
        ASSERT_TRUE(c.SendRaw(fc.substr(0, 3)));
        ASSERT_TRUE(b.SendRaw(Frame("B" + n)));
        ASSERT_TRUE(c.SendRaw(fc.substr(3)));
    }
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(b.Read(), "0B" + n);
        ASSERT_EQ(c.Read(), "0C" + n);
        ASSERT_EQ(a.Read(), "0A" + n);
    }
}

TEST_F(SocketTest, ClientThatNeverReadsIsClosedWhileAnotherIsServed) {
    ServiceClient idle(Port(), "127.0.0.1", 4096);
    ServiceClient busy(Port());
    const std::string request = Frame("ECHO" + std::string(700, 'r'));
    std::atomic<bool> done{false};
    std::thread flood([&] {
        // Bounded: at most 20,000 requests (about 14 MB of replies).
        for (int i = 0; i < 20000 && !done.load(); ++i)
            if (!idle.SendRaw(request)) break;
    });
    bool closed = false;
    for (int i = 0; i < 2000 && !closed; ++i) {
        ASSERT_TRUE(busy.Send("PING" + std::to_string(i)));
        ASSERT_EQ(busy.Read(), "0PING" + std::to_string(i));
        closed = Logged("does not read its replies");
    }
    done = true;
    flood.join();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Eventually([&] { return socket->ConnectionCount() == 1; }));
    ASSERT_TRUE(busy.Send("STILL"));
    EXPECT_EQ(busy.Read(), "0STILL");
}

// Sixteen forgotten connections do not lock PC software out: a further one
// takes the place of the one idle longest.
TEST_F(SocketTest, SixteenIdleConnectionsMakeRoomForAFurtherOne) {
    std::vector<std::unique_ptr<ServiceClient>> clients;
    for (std::size_t i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<ServiceClient>(Port()));
        ASSERT_TRUE(Eventually([&] { return socket->ConnectionCount() == i + 1; }));
        manualClock.Advance(1s);
    }
    ASSERT_TRUE(clients[0]->Send("FIRST"));  // the first is no longer the one idle longest
    EXPECT_EQ(clients[0]->Read(), "0FIRST");
    ServiceClient pcSoftware(Port());
    ASSERT_TRUE(pcSoftware.Send("SERVED"));
    EXPECT_EQ(pcSoftware.Read(), "0SERVED");
    EXPECT_TRUE(clients[1]->WaitClosed()) << "idle longest";
    EXPECT_TRUE(Logged("the one idle longest was closed"));
    EXPECT_EQ(socket->ConnectionCount(), 16u);
    ASSERT_TRUE(clients[0]->Send("STILL"));
    EXPECT_EQ(clients[0]->Read(), "0STILL");
}

// While every connection has a frame in flight, a further one is closed at once.
TEST_F(SocketTest, SeventeenthConnectionIsClosedAtOnceWhileAllAreBusy) {
    std::vector<std::unique_ptr<ServiceClient>> clients;
    for (int i = 0; i < 16; ++i) clients.push_back(std::make_unique<ServiceClient>(Port()));
    ASSERT_TRUE(Eventually([&] { return socket->ConnectionCount() == 16; }));
    holding = true;
    for (auto& client : clients) ASSERT_TRUE(client->Send("BUSY"));
    ASSERT_TRUE(Eventually([&] { return socket->BytesReceived() >= 16 * Frame("BUSY").size(); }));
    ServiceClient extra(Port());
    EXPECT_TRUE(extra.WaitClosed());
    EXPECT_TRUE(Eventually([&] { return Logged("16 connections are open and busy"); }));
    holding = false;
    for (auto& client : clients) EXPECT_EQ(client->Read(), "0BUSY");
    clients.pop_back();
    ASSERT_TRUE(Eventually([&] { return socket->ConnectionCount() == 15; }));
    ServiceClient again(Port());
    ASSERT_TRUE(again.Send("AGAIN"));
    EXPECT_EQ(again.Read(), "0AGAIN");
}

// A connection that sends no complete frame for the idle limit is closed;
// each frame starts its time again.
TEST_F(SocketTest, AConnectionIdleForTheLimitIsClosed) {
    ServiceClient quiet(Port());
    ServiceClient talking(Port());
    ASSERT_TRUE(Eventually([&] { return socket->ConnectionCount() == 2; }));
    manualClock.Advance(59s);
    ASSERT_TRUE(talking.Send("KEEP"));
    EXPECT_EQ(talking.Read(), "0KEEP");
    manualClock.Advance(1s);
    socket->Poke();
    EXPECT_TRUE(quiet.WaitClosed());
    EXPECT_TRUE(Eventually([&] { return Logged("a connection sent no request for 60 s; it was closed"); }));
    ASSERT_TRUE(talking.Send("STILL"));
    EXPECT_EQ(talking.Read(), "0STILL");
    manualClock.Advance(60s);
    socket->Poke();
    EXPECT_TRUE(talking.WaitClosed());
}

// Each connection comes with a number of its own, never given twice by the
// socket (also not after a stop), and its end is reported after its frames:
// closed by the client, for idling or by the stop.
TEST_F(SocketTest, EachConnectionHasItsOwnNumberAndItsEndComesAfterItsFrames) {
    const auto eventsNow = [&] {
        std::lock_guard lock(mutex);
        return events;
    };
    const auto numberOf = [&](const std::string& data) {
        for (const std::string& event : eventsNow())
            if (event.starts_with("frame ") && event.ends_with(" " + Frame(data)))
                return event.substr(6, event.size() - 7 - Frame(data).size());
        return std::string("none");
    };
    const auto waitFor = [&](const std::string& event) {
        return Eventually([&] {
            const auto all = eventsNow();
            return std::find(all.begin(), all.end(), event) != all.end();
        });
    };
    auto a = std::make_unique<ServiceClient>(Port());
    ServiceClient b(Port());
    ASSERT_TRUE(a->Send("A1") && b.Send("B1"));
    ASSERT_EQ(a->Read(), "0A1");
    ASSERT_EQ(b.Read(), "0B1");
    const std::string first = numberOf("A1");
    const std::string second = numberOf("B1");
    EXPECT_NE(first, second);
    EXPECT_NE(first, "0");
    EXPECT_NE(second, "0");

    // Closed by its client right after a frame: the frame first.
    ASSERT_TRUE(a->Send("A2"));
    a.reset();
    ASSERT_TRUE(waitFor("closed " + first));
    {
        const auto all = eventsNow();
        const auto frame = std::find(all.begin(), all.end(), "frame " + first + " " + Frame("A2"));
        const auto closed = std::find(all.begin(), all.end(), "closed " + first);
        EXPECT_TRUE(frame < closed) << "the frame of A2 before the end";
    }
    // Closed for idling.
    manualClock.Advance(60s);
    socket->Poke();
    EXPECT_TRUE(b.WaitClosed());
    EXPECT_TRUE(waitFor("closed " + second));
    // Closed by the stop; the next start numbers on.
    ServiceClient c(Port());
    ASSERT_TRUE(c.Send("C1"));
    ASSERT_EQ(c.Read(), "0C1");
    const std::string third = numberOf("C1");
    const std::uint16_t port = Port();
    socket->Stop();
    EXPECT_TRUE(waitFor("closed " + third));
    ServiceSocketOptions options;
    options.port = port;
    std::string error;
    ASSERT_TRUE(socket->Start(options, error)) << error;
    ServiceClient d(port);
    ASSERT_TRUE(d.Send("D1"));
    ASSERT_EQ(d.Read(), "0D1");
    const std::string fourth = numberOf("D1");
    for (const std::string& earlier : {first, second, third}) EXPECT_NE(fourth, earlier);
    const auto all = eventsNow();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.starts_with("closed "); }), 3)
        << "each end once";
}

class NeverIdleSocketTest : public SocketTest {
protected:
    ServiceSocketOptions Options() override {
        ServiceSocketOptions options = SocketTest::Options();
        options.idleLimit = 0s;
        return options;
    }
};

TEST_F(NeverIdleSocketTest, AnIdleLimitOfZeroNeverCloses) {
    ServiceClient quiet(Port());
    ASSERT_TRUE(Eventually([&] { return socket->ConnectionCount() == 1; }));
    manualClock.Advance(std::chrono::hours(24));
    socket->Poke();
    EXPECT_FALSE(quiet.WaitClosed(200ms));
    ASSERT_TRUE(quiet.Send("AWAKE"));
    EXPECT_EQ(quiet.Read(), "0AWAKE");
}

TEST_F(SocketTest, NoAnswerWhenTheHandlerHasNoneAndTheConnectionStays) {
    ServiceClient client(Port());
    answering = false;
    ASSERT_TRUE(client.Send("NOBODY"));
    ASSERT_TRUE(Eventually([&] { return HandledCount() == 1; }));
    answering = true;
    ASSERT_TRUE(client.Send("SOMEBODY"));
    EXPECT_EQ(client.Read(), "0SOMEBODY");
}

TEST_F(SocketTest, ListensOnLoopbackOnlyAndReopensTheSamePortAtOnce) {
    const std::uint16_t port = Port();
    {
        ServiceClient elsewhere(port, "127.0.0.2");
        EXPECT_FALSE(elsewhere.Connected());
    }
    ServiceClient client(port);
    ASSERT_TRUE(client.Send("BEFORE"));
    ASSERT_EQ(client.Read(), "0BEFORE");
    // Off and on at once on the same port, with a connection just closed.
    socket->Stop();
    EXPECT_TRUE(client.WaitClosed());
    ServiceSocketOptions options;
    options.port = port;
    std::string error;
    ASSERT_TRUE(socket->Start(options, error)) << error;
    EXPECT_EQ(socket->Port(), port);
    ServiceClient after(port);
    ASSERT_TRUE(after.Send("AFTER"));
    EXPECT_EQ(after.Read(), "0AFTER");

    // A second socket on a port in use says so.
    ServiceSocket second(queue, [](std::uint64_t, std::string_view, bool) { return std::optional<std::string>(); });
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
}

TEST_F(SocketTest, FramesQueuedWhenSwitchedOffAreDropped) {
    ServiceClient client(Port());
    answering = true;
    // Hold the shell queue, let frames pile up in it, switch off meanwhile.
    // The flags outlive the test body: the holding event may end after it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto holding = std::make_shared<std::atomic<bool>>(false);
    queue.Post([release, holding] {
        *holding = true;
        while (!release->load()) std::this_thread::yield();
    });
    // Whatever fails below, the queue is let go again.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } guard{release};
    ASSERT_TRUE(Eventually([&] { return holding->load(); }));
    ASSERT_TRUE(client.SendRaw(Frame("Q1") + Frame("Q2")));
    ASSERT_TRUE(Eventually([&] { return socket->InFlightPeak() >= 2; })) << socket->InFlightPeak();
    socket->Stop();
    *release = true;
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(client.Buffered(), 0u);
    EXPECT_EQ(HandledCount(), 0u);
}

// Several clients at once while the shell queue dispatches: the socket's
// threads, the queue's thread and the clients share the replies' road.
TEST_F(SocketTest, ConcurrentClients) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            ServiceClient client(Port());
            for (int i = 0; i < 100; ++i) {
                const std::string data = "T" + std::to_string(t) + "-" + std::to_string(i);
                if (!client.Send(data)) return;
                if (client.Read() == "0" + data) ++good;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 600);
    EXPECT_EQ(socket->FramesHandled(), 600u);
}

class RealTimeSocketTest : public SocketTest {
protected:
    RealTimeSocketTest() : SocketTest(platform::SteadyClock()) {}
};

// The one case on real time, with wide margins around the 10 ms deadline.
// A loaded machine can stall the client between the two halves for longer
// than the deadline, so the split frame has a few tries, each on a
// connection of its own: a try whose halves were refused apart leaves
// answers in flight that a later try must not read as its own. A deadline
// that refuses every split frame still fails them all.
TEST_F(RealTimeSocketTest, SplitFrameOnRealTime) {
    const std::string frame = Frame("REAL");
    std::optional<ServiceClient> client;
    std::string answer;
    for (int attempt = 0; attempt < 5 && answer != "0REAL"; ++attempt) {
        client.emplace(Port());
        ASSERT_TRUE(client->SendRaw(frame.substr(0, 4)));
        std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(client->SendRaw(frame.substr(4)));
        answer = client->Read().value_or("");
    }
    EXPECT_EQ(answer, "0REAL");
    // A half frame alone on the connection that was answered: refused once
    // its deadline has passed.
    ASSERT_TRUE(client->SendRaw(frame.substr(0, 4)));
    EXPECT_EQ(client->Read(), "9");
}

}  // namespace
