#include "platform/web/PanelServer.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <future>
#include <thread>

#include "platform/FrontPanel.hpp"

using namespace std::chrono_literals;

namespace {

// A page's WebSocket, spoken by hand: it reads whole messages and sends
// masked text frames as a browser does.
class PageClient {
public:
    PageClient(std::uint16_t port, bool reads = true) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const std::string p = std::to_string(port);
        const std::string request = "GET /panel HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        if (!reads) {
            int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
    }
    ~PageClient() { ::close(fd); }

    // The next whole message, or "" after the deadline.
    std::string Next(std::chrono::milliseconds deadline = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (auto message = TakeMessage()) return *message;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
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

    void Send(const std::string& text) {
        std::string frame;
        frame.push_back(static_cast<char>(0x81));
        const unsigned char mask[4] = {1, 2, 3, 4};
        if (text.size() < 126) {
            frame.push_back(static_cast<char>(0x80 | text.size()));
        } else if (text.size() < 65536) {
            frame.push_back(static_cast<char>(0x80 | 126));
            frame.push_back(static_cast<char>(text.size() >> 8));
            frame.push_back(static_cast<char>(text.size() & 0xFF));
        } else {
            frame.push_back(static_cast<char>(0x80 | 127));
            for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
        }
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (std::size_t i = 0; i < text.size(); ++i) frame.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
        (void)!::write(fd, frame.data(), frame.size());
    }

    bool connected = false;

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
            controls.push_back({"tb_Analog" + std::to_string(i), "slider", "",
                                {{"position", std::int64_t{*panel.SliderPosition(i)}}}});
        return controls;
    }
    void OnCommand(const platform::web::PageMessage& message) override {
        std::lock_guard lock(mutex);
        commands.push_back(message.control);
    }
    platform::FrontPanel panel;
    std::mutex mutex;
    std::vector<std::string> commands;
};

class PanelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        platform::web::PanelServerOptions options;
        options.port = 0;
        ASSERT_TRUE(server.Start(options, error)) << error;
    }
    void WaitForPages(std::size_t count) {
        for (int i = 0; i < 5000 && server.PageCount() != count; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(server.PageCount(), count);
    }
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
        for (std::size_t i = 0; i < 20; ++i) model.panel.SetSliderPosition(i, (round * 20 + static_cast<int>(i)) % 1200 - 100);
    }
    model.panel.SetSliderPosition(7, 123);
    std::string last;
    for (int i = 0; i < 100 && last.find(R"("position":123)") == std::string::npos; ++i) last = reading.Next();
    EXPECT_NE(last.find(R"({"c":"tb_Analog7","p":{"position":123}})"), std::string::npos) << last;
    EXPECT_EQ(server.PageCount(), 2u) << "the stalled page is still connected, just behind";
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
    for (int i = 0; i < 5000; ++i) {
        std::lock_guard lock(model.mutex);
        if (model.commands.size() == 2) break;
        model.mutex.unlock();
        std::this_thread::sleep_for(1ms);
        model.mutex.lock();
    }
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
    b.Send(R"({"t":"answer","id":)" + std::to_string(id) + R"(,"ok":true,"choice":"b.rpd"})");
    a.Send(R"({"t":"answer","id":)" + std::to_string(id) + R"(,"ok":true,"choice":"a.rpd"})");
    auto answer = answered.get_future().get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.choice, "b.rpd");
    EXPECT_FALSE(a.NextWith(R"("t":"modal-end")").empty()) << "withdrawn from the other page";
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
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(future.get().ok);
    EXPECT_EQ(server.PageCount(), 0u);
}

TEST_F(PanelServerTest, StartFailsClearlyOnAPortInUse) {
    platform::web::PanelServer second(model, modals, nullptr);
    std::string error;
    platform::web::PanelServerOptions options;
    options.port = server.Port();
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_NE(error.find("cannot serve the front panel on 127.0.0.1:" + std::to_string(server.Port())), std::string::npos)
        << error;
}
