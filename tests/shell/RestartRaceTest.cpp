// The shell's service requests and a screen's value box while the program's
// firmware starts and restarts on its own threads: the first requests find
// the interpreter through the main control manager while its start links the
// parts, "V" and the setup image ("SRF") read the identity line, and "V" the
// release code, that each restart writes again, and the value box formats
// with the language and decimal separator that each restart publishes. Every
// "V" answer is whole; ThreadSanitizer checks the rest. Framework time runs
// fast: a test thread ticks the framework's timer every millisecond.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CActValueDigital.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/ModalBroker.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/service/ServiceFrame.hpp"
#include "shell/MainForm.hpp"
#include "shell/PanelFirmware.hpp"
#include "support/FakeMeasurement.hpp"
#include "tests/shell/FastTimer.hpp"

namespace {

using namespace std::chrono_literals;
using platform::service::ServiceFrame;
using shelltest::FastTicker;

constexpr int kRestarts = 5;
constexpr std::uint64_t kConnection = 1;

// What the service socket would hand back: the answer's data, or nothing.
std::optional<std::string> AnswerOf(const std::optional<std::string>& reply) {
    if (!reply) return std::nullopt;
    std::uint8_t data[ServiceFrame::kMaxFrame];
    const int n = ServiceFrame::DecodeFrame(reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size(), data,
                                            sizeof data);
    if (n < 0) return "undecodable";
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
}

// The framework comes up once per process: this program runs one firmware.
TEST(RestartRace, ServiceRequestsAndValueTextsWhileTheFirmwareStartsAndRestarts) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-restart-race-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    FastTicker ticker(shelltest::Factory());

    platform::ManualClock clock;
    platform::ShellQueue queue{clock};
    platform::FrontPanel panel;
    platform::ModalBroker modals;
    standins::StandInParts parts;
    auto host = std::make_unique<shell::PanelFirmware>(panel, parts, std::vector<shell::SetupSetting>{});
    shell::ShellContext context{queue,
                                panel,
                                modals,
                                dir,
                                {"sim"},
                                host.get(),
                                [] { return std::size_t{0}; },
                                [](std::chrono::milliseconds) {}};
    // The form starts the firmware; its first requests come at once.
    auto form = std::make_unique<shell::Tdlg_Main>(context);
    ASSERT_NE(form->GetMainControl(), nullptr);
    auto* manager = dynamic_cast<CMainControlSysMgr*>(form->GetMainControl()->GetMainSysMgr());
    ASSERT_NE(manager, nullptr);
    const std::string request = ServiceFrame::Encode("V");
    const auto askV = [&] { return AnswerOf(form->ServerSocketClientRead(kConnection, request, false)); };
    // The setup image's header holds the identity line too.
    const std::string imageRequest = ServiceFrame::Encode("SRF");
    const auto askImage = [&] { form->ServerSocketClientRead(kConnection, imageRequest, false); };

    // A box of a digital display on the screens' format block.
    FakeMeasurement measurement;
    measurement.SetActValue(0, 0, 1, 12.5, 0);
    TDispChannel channel;
    channel.active = 1;
    channel.kind = 0;
    channel.decimals = 1;
    TDispSlot slot;
    slot.channel = 1;
    slot.mode = 1;
    CActValueDigital box(&vt::params::SetupFormat(), true);
    box.SetMeasurement(&measurement);
    box.Setup(GuiArea{0, 0, 199, 99}, &channel, &slot, nullptr, 0, 0, 0, 0);

    std::optional<std::string> identity;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!(identity = askV()) && std::chrono::steady_clock::now() < deadline) box.Update();
    ASSERT_TRUE(identity.has_value()) << "no answer while the firmware started";
    EXPECT_EQ(identity->rfind("0QTX003A 4 ", 0), 0u) << *identity;

    int answers = 0;
    int restarts = 0;
    for (int round = 0; round < kRestarts; ++round) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        const auto started = [&] { return manager->IsStarted(); };
        while (!started() && std::chrono::steady_clock::now() < until) {
            EXPECT_EQ(askV(), identity);
            box.Update();
        }
        ASSERT_TRUE(started());
        ASSERT_TRUE(form->GetMainControl()->PostReset(0));
        // Asked all through the restart: the stop, the restart, running again.
        bool stopped = false;
        while (std::chrono::steady_clock::now() < until && !(stopped && started())) {
            stopped = stopped || !started();
            const std::optional<std::string> answer = askV();
            if (answer != identity) ADD_FAILURE() << answer.value_or("<no answer>");
            if (++answers % 8 == 0) askImage();
            box.Update();
        }
        if (stopped) ++restarts;
    }
    EXPECT_GT(restarts, 0);
    EXPECT_GT(answers, 0);
    const std::u16string value = box.ValueText();
    EXPECT_TRUE(value == u"12,5" || value == u"12.5") << "a decimal separator of the setup";

    form->FormDestroy();
    form.reset();
    host.reset();
    ticker.Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace
