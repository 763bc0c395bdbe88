#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/FrontPanel.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/web/PanelServer.hpp"

using namespace std::chrono_literals;

namespace {

// Connects a socket (a new one when fd is -1) to the server; false on failure.
bool ConnectLoopback(int& fd, std::uint16_t port) {
    if (fd < 0) fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Waits until `done` holds, at most 20 s (the server's I/O thread may be slow
// to get its turn on a loaded machine); whether it holds.
template <typename Done>
bool WaitUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return done();
}

// The status code of the server's answer to one raw request (0: none).
int StatusOf(std::uint16_t port, const std::string& request) {
    int fd = -1;
    if (!ConnectLoopback(fd, port)) return 0;
    (void)!::write(fd, request.data(), request.size());
    std::string answer;
    char buffer[4096];
    for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

// A page's WebSocket, spoken by hand: it reads whole messages and sends
// masked text frames as a browser does.
class PageClient {
public:
    PageClient(std::uint16_t port, bool reads = true) {
        connected = ConnectLoopback(fd, port);
        const std::string p = std::to_string(port);
        const std::string request = "GET /panel HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                                    "\r\nOrigin: http://127.0.0.1:" + p +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        if (!reads) {
            int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
    }
    ~PageClient() { ::close(fd); }

    // A stalled page that starts reading again at full speed.
    void Unstall() {
        int large = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &large, sizeof large);
    }

    // The next whole message, or "" after the deadline.
    std::string Next(std::chrono::milliseconds deadline = 20000ms) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (auto message = TakeMessage()) return *message;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= 0ms) return "";
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return "";
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The next message containing text.
    std::string NextWith(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            std::string message = Next();
            if (message.empty() || message.find(text) != std::string::npos) return message;
        }
        return "";
    }

    // One whole message (opcode 1 text, 2 binary); a browser always masks.
    void Send(const std::string& text, std::uint8_t opcode = 1, bool masked = true) {
        std::string frame;
        frame.push_back(static_cast<char>(0x80 | opcode));
        const unsigned char mask[4] = {1, 2, 3, 4};
        const unsigned maskBit = masked ? 0x80 : 0;
        if (text.size() < 126) {
            frame.push_back(static_cast<char>(maskBit | text.size()));
        } else if (text.size() < 65536) {
            frame.push_back(static_cast<char>(maskBit | 126));
            frame.push_back(static_cast<char>(text.size() >> 8));
            frame.push_back(static_cast<char>(text.size() & 0xFF));
        } else {
            frame.push_back(static_cast<char>(maskBit | 127));
            for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
        }
        if (!masked) {
            frame += text;
        } else {
            frame.append(reinterpret_cast<const char*>(mask), 4);
            for (std::size_t i = 0; i < text.size(); ++i) frame.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
        }
        (void)!::write(fd, frame.data(), frame.size());
    }

    bool connected = false;
    bool lastBinary = false;  // the last message Next returned was binary

private:
    std::optional<std::string> TakeMessage() {
        if (handshake) {
            auto end = data.find("\r\n\r\n");
            if (end == std::string::npos) return std::nullopt;
            data.erase(0, end + 4);
            handshake = false;
        }
        for (;;) {
            if (data.size() < 2) return std::nullopt;
            std::uint64_t length = static_cast<unsigned char>(data[1]) & 0x7F;
            std::size_t header = 2;
            if (length == 126) {
                if (data.size() < 4) return std::nullopt;
                length = (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
                header = 4;
            } else if (length == 127) {
                if (data.size() < 10) return std::nullopt;
                length = 0;
                for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<unsigned char>(data[i]);
                header = 10;
            }
            if (data.size() < header + length) return std::nullopt;
            const bool fin = static_cast<unsigned char>(data[0]) & 0x80;
            if (partial.empty() && (data[0] & 0x0F) != 0) lastBinary = (data[0] & 0x0F) == 2;
            partial.append(data, header, length);
            data.erase(0, header + length);
            if (fin) {
                std::string message = std::move(partial);
                partial.clear();
                return message;
            }
        }
    }

    int fd = -1;
    bool handshake = true;
    std::string data, partial;
};

class Model : public platform::web::PanelModel {
public:
    std::uint64_t Version() const override { return panel.ChangeCount() + 1; }
    std::vector<platform::Control> Snapshot() const override {
        std::vector<platform::Control> controls;
        for (std::size_t i = 0; i < platform::kAnalogInputCount; ++i)
            controls.push_back({"tb_Analog" + std::to_string(i),
                                "slider",
                                "",
                                {{"position", std::int64_t{*panel.SliderPosition(i)}}}});
        if (longTexts > 0) {
            platform::Control list{"lst_Seriell", "cmdlist", "", {}};
            for (std::size_t i = 0; i < longTexts; ++i)
                list.props["items@" + std::to_string(i * 128)] = std::string(8192, 'a' + static_cast<char>(i % 26));
            controls.push_back(std::move(list));
        }
        return controls;
    }
    void OnCommand(const platform::web::PageMessage& message) override {
        std::lock_guard lock(mutex);
        commands.push_back(message.control);
    }
    platform::FrontPanel panel;
    std::mutex mutex;
    std::vector<std::string> commands;
    std::size_t longTexts = 0;  // a list's parts of 8 KiB (set before any page connects)
};

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// ThreadSanitizer does not follow the calling thread's memory accesses while
// one of these lives (no effect in other builds). For a fake's filler bytes
// only: fresh memory that one thread writes before it hands it over, where no
// race can be, and which would take most of this program's time under it.
struct BlindToThreadSanitizer {
#if defined(__SANITIZE_THREAD__)
    BlindToThreadSanitizer() { __tsan_ignore_thread_begin(); }
    ~BlindToThreadSanitizer() { __tsan_ignore_thread_end(); }
#endif
};

// A device screen whose frames name what they stand for: "P<palette>",
// "F<image>" (full) and "C<from>-<to>" (changed rows).
class FakeScreen : public platform::web::ScreenSource {
public:
    std::uint64_t Version() const override { return version.load(); }
    std::vector<std::string> FramesSince(Sent& sent) override {
        std::lock_guard lock(mutex);
        std::vector<std::string> frames;
        if (!sent.any || sent.palette != palette) {
            frames = {"P" + std::to_string(palette), "F" + std::to_string(image)};
        } else if (sent.image != image) {
            frames = {"C" + std::to_string(sent.image) + "-" + std::to_string(image)};
        }
        sent = {true, image, palette};
        {
            [[maybe_unused]] BlindToThreadSanitizer filling;
            for (std::string& frame : frames) frame.append(padding, '.');
        }
        return frames;
    }
    void SetChangeListener(std::function<void()> newListener) override {
        std::lock_guard lock(listenerMutex);
        listener = std::move(newListener);
    }
    void Draw(bool newPalette = false) {
        {
            std::lock_guard lock(mutex);
            ++image;
            if (newPalette) ++palette;
        }
        ++version;
        std::lock_guard lock(listenerMutex);
        if (listener) listener();
    }
    std::uint32_t Image() {
        std::lock_guard lock(mutex);
        return image;
    }
    std::size_t padding = 0;  // bytes added to each frame (set before any page connects)
    bool HasListener() {
        std::lock_guard lock(listenerMutex);
        return static_cast<bool>(listener);
    }

private:
    std::mutex mutex, listenerMutex;
    std::uint32_t image = 1, palette = 1;
    std::atomic<std::uint64_t> version{1};
    std::function<void()> listener;
};

class PanelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        platform::web::PanelServerOptions options;
        options.port = 0;
        server.AttachScreen(screen);
        ASSERT_TRUE(server.Start(options, error)) << error;
    }
    void WaitForPages(std::size_t count) {
        WaitUntil([&] { return server.PageCount() == count; });
        ASSERT_EQ(server.PageCount(), count);
    }
    // The next binary message of a page.
    static std::string NextFrame(PageClient& page, std::chrono::milliseconds deadline = 20000ms) {
        for (int i = 0; i < 200; ++i) {
            std::string message = page.Next(deadline);
            if (message.empty() || page.lastBinary) return message.substr(0, message.find('.'));
        }
        return "";
    }
    FakeScreen screen;
    Model model;
    platform::ModalBroker modals;
    platform::web::PanelServer server{model, modals, nullptr};
};

}  // namespace

TEST_F(PanelServerTest, AStalledPageNeverHoldsBackAnother) {
    PageClient stalled(server.Port(), false);
    PageClient reading(server.Port());
    WaitForPages(2);
    ASSERT_NE(reading.Next().find(R"("t":"state")"), std::string::npos);
    // Far more changes than a stalled socket can take.
    for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < 20; ++i)
            model.panel.SetSliderPosition(i, (round * 20 + static_cast<int>(i)) % 1200 - 100);
    }
    model.panel.SetSliderPosition(7, 123);
    std::string last;
    for (int i = 0; i < 100 && last.find(R"("position":123)") == std::string::npos; ++i) last = reading.Next();
    EXPECT_NE(last.find(R"({"c":"tb_Analog7","p":{"position":123}})"), std::string::npos) << last;
    EXPECT_EQ(server.PageCount(), 2u) << "the stalled page is still connected, just behind";
}

// A large state reaches a page in messages of bounded size, which follow
// each other as soon as each is written, not an update interval apart; the
// last says the state is complete.
TEST_F(PanelServerTest, ALargeStateReachesAPageInBoundedMessagesOneAfterAnother) {
    model.longTexts = 64;  // half a mebibyte
    platform::web::PanelServer slow{model, modals, nullptr};
    platform::web::PanelServerOptions options;
    options.port = 0;
    options.minUpdateInterval = std::chrono::hours(1);
    std::string error;
    ASSERT_TRUE(slow.Start(options, error)) << error;
    PageClient page(slow.Port());
    std::string message = page.Next();
    ASSERT_NE(message.find(R"("t":"state")"), std::string::npos);
    std::string all = message;
    std::size_t messages = 1;
    while (message.find(R"("more":true)") != std::string::npos && messages < 100) {
        EXPECT_LT(message.size(), 48u * 1024);
        message = page.Next();
        ASSERT_NE(message.find(R"("t":"set")"), std::string::npos) << message.substr(0, 80);
        all += message;
        ++messages;
    }
    EXPECT_GE(messages, 64u * 8192 / (32 * 1024));
    EXPECT_EQ(message.find(R"("more")"), std::string::npos) << "complete at last";
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_NE(all.find("\"items@" + std::to_string(i * 128) + "\":\""), std::string::npos) << i;
    slow.Stop();
}

TEST_F(PanelServerTest, CommandsReachTheModelAndTheFirstAnswerWins) {
    PageClient a(server.Port());
    PageClient b(server.Port());
    WaitForPages(2);
    a.Next();
    b.Next();
    a.Send(R"({"t":"click","c":"btn_SK2"})");
    a.Send(std::string(100000, 'x'));  // oversized: dropped, the page stays
    a.Send(R"({"t":"click","c":"btn_SK3"})");
    WaitUntil([&] {
        std::lock_guard lock(model.mutex);
        return model.commands.size() == 2;
    });
    {
        std::lock_guard lock(model.mutex);
        EXPECT_EQ(model.commands, (std::vector<std::string>{"btn_SK2", "btn_SK3"}));
    }

    std::promise<platform::ModalAnswer> answered;
    modals.AskAsync({0, "open", "Parameter file (*.rpd)", "", {"a.rpd", "b.rpd"}},
                    [&](const platform::ModalAnswer& answer) { answered.set_value(answer); });
    const std::string shownA = a.NextWith(R"("t":"modal")");
    const std::string shownB = b.NextWith(R"("t":"modal")");
    ASSERT_NE(shownA.find(R"("choices":["a.rpd","b.rpd"])"), std::string::npos) << shownA;
    ASSERT_FALSE(shownB.empty());
    const auto id = nlohmann::json::parse(shownA)["id"].get<std::uint64_t>();
    // B's answer is taken before A's comes: two pages' messages reach the
    // server in no set order.
    auto future = answered.get_future();
    b.Send(R"({"t":"answer","id":)" + std::to_string(id) + R"(,"ok":true,"choice":"b.rpd"})");
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    a.Send(R"({"t":"answer","id":)" + std::to_string(id) + R"(,"ok":true,"choice":"a.rpd"})");
    auto answer = future.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.choice, "b.rpd");
    EXPECT_FALSE(a.NextWith(R"("t":"modal-end")").empty()) << "withdrawn from the other page";
}

TEST_F(PanelServerTest, OnlyThisServersHostAndOriginGetAnswers) {
    const std::string p = std::to_string(server.Port());
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        std::string headers;
        int status;
    } cases[] = {
        {"Host: 127.0.0.1:" + p + "\r\n", 404},  // allowed; this server has no files
        {"Host: LOCALHOST:" + p + "\r\nOrigin: http://localhost:" + p + "\r\n", 404},
        {"Host: evil.example:" + p + "\r\n", 403},  // a name rebound to 127.0.0.1
        {"Host: 127.0.0.1:" + p + "1\r\n", 403},
        {"", 403},
        {"Host: 127.0.0.1:" + p + "\r\nOrigin: http://evil.example\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nOrigin: null\r\n" + upgrade, 403},
        {"Host: 127.0.0.1:" + p + "\r\n" + upgrade, 403},  // an upgrade without an origin
        {"Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n" + upgrade, 101},
        // Two Host lines: a bad request, whichever comes first.
        {"Host: 127.0.0.1:" + p + "\r\nHost: evil.example\r\n", 400},
        {"Host: evil.example\r\nHost: 127.0.0.1:" + p + "\r\n", 400},
        {"Host: 127.0.0.1:" + p + "\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n" + upgrade,
         400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(server.Port(), "GET /panel HTTP/1.1\r\n" + c.headers + "\r\n"), c.status) << c.headers;
    EXPECT_EQ(StatusOf(server.Port(),
                       "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nX: " + std::string(9000, 'x') + "\r\n\r\n"),
              0)
        << "headers over 8 KB end the connection";
}

TEST_F(PanelServerTest, BinaryMessagesAreDroppedAndBrokenFramesEndOnlyTheirPage) {
    PageClient page(server.Port());
    {
        PageClient broken(server.Port());
        WaitForPages(2);
        page.Send("\x01\x02", 2);
        page.Send(R"({"t":"click","c":"btn_SK2"})");
        broken.Send(R"({"t":"click","c":"btn_SK3"})", 1, false);  // unmasked: a protocol error
        std::string last, message;
        while (!(message = broken.Next()).empty()) last = message;
        EXPECT_EQ(last, "\x03\xea") << "closed with 1002 (protocol error), then the connection ends";
    }
    WaitForPages(1);
    page.Send(R"({"t":"click","c":"btn_SK4"})");
    WaitUntil([&] {
        std::lock_guard lock(model.mutex);
        return model.commands.size() == 2;
    });
    std::lock_guard lock(model.mutex);
    EXPECT_EQ(model.commands, (std::vector<std::string>{"btn_SK2", "btn_SK4"}));
}

TEST_F(PanelServerTest, PendingRequestsEndWithTheLastPage) {
    EXPECT_FALSE(modals.Ask({0, "message", "", "Please restart simulation!", {"OK"}}).ok) << "no page: cancelled";
    std::promise<platform::ModalAnswer> answered;
    {
        PageClient page(server.Port());
        WaitForPages(1);
        modals.AskAsync({0, "message", "", "Please restart simulation!", {"OK"}},
                        [&](const platform::ModalAnswer& answer) { answered.set_value(answer); });
        EXPECT_FALSE(page.NextWith("Please restart simulation!").empty());
    }
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(future.get().ok);
    EXPECT_EQ(server.PageCount(), 0u);
}

TEST_F(PanelServerTest, StopCancelsWhatThePagesWereAsked) {
    PageClient page(server.Port());
    WaitForPages(1);
    std::promise<platform::ModalAnswer> answered;
    modals.AskAsync({0, "message", "", "Please restart simulation!", {"OK"}},
                    [&](const platform::ModalAnswer& answer) { answered.set_value(answer); });
    ASSERT_FALSE(page.NextWith("Please restart simulation!").empty());
    server.Stop();
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready) << "no page is left to answer";
    EXPECT_FALSE(future.get().ok);
}

TEST_F(PanelServerTest, StartFailsClearlyOnAPortInUse) {
    platform::web::PanelServer second(model, modals, nullptr);
    std::string error;
    platform::web::PanelServerOptions options;
    options.port = server.Port();
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_NE(error.find("cannot serve the front panel on 127.0.0.1:" + std::to_string(server.Port())),
              std::string::npos)
        << error;
}

TEST_F(PanelServerTest, ScreenFramesFollowThePaletteAndTheChangedRows) {
    PageClient page(server.Port());
    WaitForPages(1);
    ASSERT_NE(page.Next().find(R"("t":"state")"), std::string::npos) << "the state comes first";
    EXPECT_EQ(NextFrame(page), "P1");
    EXPECT_EQ(NextFrame(page), "F1");
    screen.Draw();
    EXPECT_EQ(NextFrame(page), "C1-2");
    screen.Draw(true);
    EXPECT_EQ(NextFrame(page), "P2") << "a palette change goes before the next frame";
    EXPECT_EQ(NextFrame(page), "F3");

    // A firmware drawing far faster than 20 frames per second: each frame
    // carries all rows changed since the last one, at least 50 ms apart.
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> drawing{true};
    std::thread firmware([&] {
        while (drawing.load()) screen.Draw();
    });
    std::vector<std::string> frames;
    while (frames.size() < 6) {
        std::string frame = NextFrame(page);
        if (frame.empty()) break;
        frames.push_back(frame);
    }
    const auto span = std::chrono::steady_clock::now() - start;
    drawing.store(false);
    firmware.join();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_LE(static_cast<long>(frames.size()), span / 50ms + 1) << "at most one frame per 50 ms";
    std::uint32_t expectedFrom = 3;
    for (const std::string& f : frames) {
        ASSERT_EQ(f.rfind("C" + std::to_string(expectedFrom) + "-", 0), 0u) << f << ": no change is skipped";
        expectedFrom = static_cast<std::uint32_t>(std::stoul(f.substr(f.find('-') + 1)));
    }
    // Frames sent while the drawing stopped are still on their way, the
    // last with the newest image (no frame follows it): every frame counted
    // as sent arrives, none twice.
    const std::uint32_t newest = screen.Image();
    std::size_t late = 0;
    for (std::uint32_t shown = expectedFrom; shown != newest; ++late) {
        const std::string frame = NextFrame(page);
        ASSERT_FALSE(frame.empty()) << late << " frames after the drawing stopped, none with image " << newest;
        ASSERT_EQ(frame.rfind("C" + std::to_string(shown) + "-", 0), 0u) << frame << ": no change is skipped";
        shown = static_cast<std::uint32_t>(std::stoul(frame.substr(frame.find('-') + 1)));
    }
    EXPECT_EQ(server.ScreenFramesSent(), 5 + frames.size() + late);
}

TEST_F(PanelServerTest, AStalledPageGetsTheNewestScreenNeverABacklog) {
    screen.padding = 1 << 20;  // frames larger than the socket buffers
    PageClient stalled(server.Port(), false);
    PageClient reading(server.Port());
    WaitForPages(2);
    std::atomic<bool> drawing{true};
    std::thread firmware([&] {
        while (drawing.load()) screen.Draw();
    });
    int frames = 0;
    for (std::string frame; frames < 10; ++frames) {
        frame = NextFrame(reading);
        ASSERT_FALSE(frame.empty()) << "the reading page is never held back";
    }
    drawing.store(false);
    firmware.join();
    const std::string newest = std::to_string(screen.Image());

    // The stalled page reads at last: what was in flight, then the newest image.
    stalled.Unstall();
    std::vector<std::string> got;
    while (got.empty() || !got.back().ends_with(newest)) {
        // Generous: a page that was held back a long time under a loaded
        // machine may wait for the server's writer a while.
        std::string frame = NextFrame(stalled, 20000ms);
        ASSERT_FALSE(frame.empty()) << "got " << got.size() << " frames, none with image " << newest;
        got.push_back(frame);
    }
    // Millions of drawings, ten frames to the reading page, and the stalled
    // one got only what it could take, each frame all changes since the last.
    EXPECT_LT(got.size(), 8u) << "no backlog: " << testing::PrintToString(got);
    ASSERT_GE(got.size(), 2u);
    std::string expectedFrom = got[1].substr(1);  // the full frame's image
    for (std::size_t i = 2; i < got.size(); ++i) {
        EXPECT_EQ(got[i].rfind("C" + expectedFrom + "-", 0), 0u) << got[i];
        expectedFrom = got[i].substr(got[i].find('-') + 1);
    }
    EXPECT_EQ(server.PageCount(), 2u);
}

TEST_F(PanelServerTest, StopRemovesTheScreenListener) {
    EXPECT_TRUE(screen.HasListener());
    server.Stop();
    EXPECT_FALSE(screen.HasListener());
    screen.Draw();  // no server to wake: nothing happens
}

// With every descriptor in use the system refuses the server's accept; the
// refused connection stays queued, so the server must wait before it tries
// again instead of spinning the I/O thread, and the pages it has keep working.
TEST(PanelServerAccept, ARefusedAcceptWaitsBeforeTheNextTry) {
    std::atomic<int> refusals{0};
    platform::LogSink previous = platform::SetLogSink([&](std::string_view line) {
        if (line.find("cannot accept a connection") != std::string_view::npos) ++refusals;
    });
    Model model;
    platform::ModalBroker modals;
    platform::web::PanelServer server(model, modals, nullptr);
    platform::web::PanelServerOptions options;
    options.port = 0;
    options.acceptRetryInterval = std::chrono::minutes(10);
    std::string error;
    ASSERT_TRUE(server.Start(options, error)) << error;
    PageClient page(server.Port());
    WaitUntil([&] { return server.PageCount() == 1; });
    ASSERT_NE(page.Next().find(R"("t":"state")"), std::string::npos);
    // A round trip through the I/O thread: the page's command reaches the model.
    auto roundTrip = [&](const char* button) {
        page.Send(std::string(R"({"t":"click","c":")") + button + "\"}");
        WaitUntil([&] {
            std::lock_guard lock(model.mutex);
            return !model.commands.empty() && model.commands.back() == button;
        });
    };
    // Once before the descriptors run out: the sanitizers' first look at the
    // page's read path opens a pipe, which would then fail.
    roundTrip("btn_SK1");

    int late = ::socket(AF_INET, SOCK_STREAM, 0);
    rlimit limits{};
    ::getrlimit(RLIMIT_NOFILE, &limits);
    rlimit low = limits;
    low.rlim_cur = static_cast<rlim_t>(late + 16);
    ::setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> fillers;
    for (int f; (f = ::dup(late)) >= 0;) fillers.push_back(f);

    ConnectLoopback(late, server.Port());
    WaitUntil([&] { return refusals.load() != 0; });
    roundTrip("btn_SK2");
    const int seen = refusals.load();

    for (int f : fillers) ::close(f);
    ::setrlimit(RLIMIT_NOFILE, &limits);
    ::close(late);
    server.Stop();
    platform::SetLogSink(previous);
    EXPECT_EQ(seen, 1) << "one refusal, then a pause";
    std::lock_guard lock(model.mutex);
    EXPECT_EQ(model.commands, (std::vector<std::string>{"btn_SK1", "btn_SK2"})) << "the page still works";
}

TEST(LogThrottle, AFloodWritesALineASecondPerCauseWithTheSuppressedCount) {
    std::vector<std::string> lines;
    platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    platform::LogThrottle throttle([&] { return now; });
    // 60,000 messages over 2.4 s, two causes interleaved.
    int logged = 0;
    for (int i = 0; i < 60000; ++i) {
        logged += throttle.Line(i % 2 ? "a" : "b", i % 2 ? "a line" : "b line");
        now += 40us;
    }
    EXPECT_EQ(logged, 6) << "at 0, 1 and 2 s for each cause";
    now += 1s;
    throttle.Flush();
    platform::SetLogSink(previous);
    std::uint64_t told = 0;
    for (const std::string& line : lines) {
        const auto open = line.find(" (");
        if (open != std::string::npos) told += std::stoull(line.substr(open + 2));
    }
    EXPECT_EQ(lines.size(), 8u) << "six lines and one report per cause after the flood";
    EXPECT_EQ(told + 6, 60000u) << "every line is logged or counted";
    EXPECT_EQ(lines.front(), "b line");
    EXPECT_EQ(lines[6], "a line (4999 more like it suppressed)")
        << "the tail of each flood, reported once its second passed";
    EXPECT_EQ(lines[7], "b line (4999 more like it suppressed)");
}

// The server's limits and its log, with the log captured.
class PanelServerLimitsTest : public PanelServerTest {
protected:
    void SetUp() override {
        platform::FaultLog().Reset();
        previous = platform::SetLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        });
        PanelServerTest::SetUp();
    }
    void TearDown() override {
        server.Stop();
        platform::SetLogSink(previous);
    }
    std::vector<std::string> LinesWith(const std::string& text) {
        std::lock_guard lock(logMutex);
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    std::string UpgradeRequest() const {
        const std::string p = std::to_string(server.Port());
        return "GET /panel HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    }
    std::mutex logMutex;
    std::vector<std::string> log;
    platform::LogSink previous;
};

TEST_F(PanelServerLimitsTest, TheSeventeenthPageAndTheSixtyFifthConnectionGet503) {
    std::vector<std::unique_ptr<PageClient>> pages;
    for (int i = 0; i < 16; ++i) pages.push_back(std::make_unique<PageClient>(server.Port()));
    WaitForPages(16);
    EXPECT_EQ(StatusOf(server.Port(), UpgradeRequest()), 503);
    EXPECT_EQ(LinesWith("refused a page").size(), 1u);
    pages.pop_back();
    WaitForPages(15);
    EXPECT_EQ(StatusOf(server.Port(), UpgradeRequest()), 101) << "room again once a page closed";

    // Connections that never send a request hold no more than 64 places.
    std::vector<int> idle(64, -1);
    for (int& fd : idle) ASSERT_TRUE(ConnectLoopback(fd, server.Port()));
    EXPECT_EQ(StatusOf(server.Port(), ""), 503) << "answered at once, before any request";
    EXPECT_EQ(LinesWith("refused a connection").size(), 1u);
    for (int fd : idle) ::close(fd);
    const std::string own =
        "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n\r\n";
    int status = 0;
    WaitUntil([&] { return (status = StatusOf(server.Port(), own)) == 204; });
    EXPECT_EQ(status, 204) << "the idle ones gone, the page's icon request gets an empty answer";
}

// The program's resident memory in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Pages that never read, with large screen frames waiting for them, come
// and go, at most 16 at a time: once they are closed no session and no
// queued frame is left, and the memory they held goes back to the system.
TEST_F(PanelServerLimitsTest, PagesThatCameAndWentLeaveNothingBehind) {
    screen.padding = 1024 * 1024;
    const auto round = [&](int count) {
        std::deque<std::unique_ptr<PageClient>> open;
        std::size_t mostQueued = 0;
        for (int i = 0; i < count; ++i) {
            if (open.size() == 16) {
                open.pop_front();
                WaitForPages(15);
            }
            open.push_back(std::make_unique<PageClient>(server.Port(), false));
            WaitForPages(open.size());
            if (i % 8 == 0) screen.Draw();
            mostQueued = std::max(mostQueued, server.QueuedBytes());
        }
        open.clear();
        WaitForPages(0);
        WaitUntil([&] { return server.PageSessions() == 0; });
        EXPECT_EQ(server.PageSessions(), 0u);
        EXPECT_EQ(server.QueuedBytes(), 0u);
        return mostQueued;
    };
    // What the server keeps for good (its first connections' bookkeeping)
    // belongs to the measure before.
    round(16);
    malloc_trim(0);
    [[maybe_unused]] const long before = ResidentKiB();
    EXPECT_GT(round(500), 16 * screen.padding) << "frames were waiting for the pages";
    EXPECT_TRUE(LinesWith("refused a page").empty());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' own allocators keep freed memory by design.
    // Up to 4 MiB of allocator slack is allowed in this small test program.
    EXPECT_LE(ResidentKiB(), before + std::max(before / 10, 4096L)) << "KiB before: " << before;
#endif
}

TEST_F(PanelServerLimitsTest, AFloodOfBadMessagesLogsALineASecondWithTheSuppressedCount) {
    PageClient page(server.Port());
    WaitForPages(1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60000; ++i) page.Send("{not json");
    page.Send(R"({"t":"click","c":"btn_SK1"})");
    for (int i = 0; i < 60000; ++i) {
        {
            std::lock_guard lock(model.mutex);
            if (!model.commands.empty()) break;
        }
        std::this_thread::sleep_for(1ms);
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    server.Stop();  // reports what was held back
    const std::vector<std::string> lines = LinesWith("not a JSON object");
    EXPECT_LE(lines.size(), static_cast<std::size_t>(seconds.count()) + 2) << "one line a second, and the last report";
    std::uint64_t total = 0;
    for (const std::string& line : lines) {
        total += 1;
        const auto open = line.find(" (");
        if (open != std::string::npos) total += std::stoull(line.substr(open + 2));
    }
    // A report stands for its suppressed lines, not for one of its own.
    const auto reports = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with(" more like it suppressed)");
    });
    EXPECT_EQ(total - static_cast<std::uint64_t>(reports), 60000u);
}

TEST_F(PanelServerLimitsTest, APageClosedForAProtocolFaultIsLoggedOnce) {
    struct Case {
        const char* name;
        std::string payload;
        std::uint8_t opcode;
        bool masked;
    } cases[] = {{"unmasked frame", R"({"t":"click","c":"btn_SK3"})", 1, false},
                 {"invalid UTF-8", "\xC3\x28", 1, true}};
    for (const Case& c : cases) {
        platform::FaultLog().Reset();
        const std::size_t before = LinesWith("closed a page").size();
        {
            PageClient broken(server.Port());
            WaitForPages(1);
            broken.Send(c.payload, c.opcode, c.masked);
            while (!broken.Next().empty()) {
            }
        }
        WaitForPages(0);
        EXPECT_EQ(LinesWith("closed a page").size(), before + 1) << c.name;
    }
    PageClient orderly(server.Port());
    WaitForPages(1);
}
