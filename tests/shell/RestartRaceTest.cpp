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

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/ILog.hpp"
#include "firmware/measurement/CAnalogCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CActValueDigital.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/CStorageSysMgr.hpp"
#include "framework/rtcontainers.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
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

// The shell's context for a form without pages, whose waits do not wait.
shell::ShellContext ContextOf(platform::ShellQueue& queue, platform::FrontPanel& panel, platform::ModalBroker& modals,
                              const std::filesystem::path& dir, shell::PanelFirmware* host) {
    return shell::ShellContext{
        queue, panel, modals, dir, {"sim"}, host, [] { return std::size_t{0}; }, [](std::chrono::milliseconds) {}};
}

// The main control manager that the form started; null when none runs.
CMainControlSysMgr* MainControlOf(shell::Tdlg_Main& form) {
    return form.GetMainControl() != nullptr ? dynamic_cast<CMainControlSysMgr*>(form.GetMainControl()->GetMainSysMgr())
                                            : nullptr;
}

#ifndef VT_RESTART_SETUP_RACE_TEST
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
    const shell::ShellContext context = ContextOf(queue, panel, modals, dir, host.get());
    // The form starts the firmware; its first requests come at once.
    auto form = std::make_unique<shell::Tdlg_Main>(context);
    CMainControlSysMgr* manager = MainControlOf(*form);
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
#else

// Asks the shell's queue, on which the device GUI runs, as a service
// connection's read event does; the answer's data, or "<no answer>".
class QueueClient {
public:
    QueueClient(platform::ShellQueue& queue, shell::Tdlg_Main& form) : queue(queue), form(form) {}
    std::string Ask(const std::string& request) {
        auto answer = std::make_shared<std::promise<std::optional<std::string> > >();
        std::future<std::optional<std::string> > future = answer->get_future();
        queue.Post([this, answer, frame = ServiceFrame::Encode(request)] {
            answer->set_value(AnswerOf(form.ServerSocketClientRead(kConnection, frame, false)));
        });
        if (future.wait_for(60s) != std::future_status::ready) return "<no answer>";
        return future.get().value_or("<no answer>");
    }

private:
    platform::ShellQueue& queue;
    shell::Tdlg_Main& form;
};

// The device's graphic manager with its setup controller and screens, on the
// toolkit that a thread of the test runs as the program's main thread does.
// While restarts run, PC software deletes recorded data ("DELDATA0" five
// times in a row, and once while the restart of a "CC" runs) and takes setups
// over ("CO0", "W", "CC"): recording resumes each time within a restart's
// time, and once the restarts end the measurement, the screens and the
// stored snapshot use the setup that the last "CC" answered '0' accepted.
// Then it switches the device's language ("ALW") and opens an edit at once,
// whose load ("CO0") takes the new language into the setup's format block.
// Last it changes the date and time formats ("W") and takes them over
// ("CC"): the restart publishes the new patterns to the format blocks.
// Meanwhile a digital input switches, each switch an event-log entry whose
// time the event list formats with that block's patterns. ThreadSanitizer
// checks the setup's readers against the setup taken over (the main menu's
// language that "CC" sets included) and the screens against the loads of
// "CO0" and the restarts' new patterns.
TEST(RestartRace, SetupsTakenOverAndDataDeletedWhileTheFirmwareRestarts) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-restart-setup-race-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // Framework time runs fast, and stands still while a test step holds it.
    FastTicker ticker(shelltest::Factory());
    GuiWin32InstallShellHooks();
    GuiWin32SetRootRegistration([](GuiPresentationManager* root) {
        if (root != nullptr)
            RegisterGuiRoot(root);
        else
            ClearGuiRoot();
    });

    platform::ShellQueue queue;
    platform::SetMainShellQueue(&queue);
    platform::FrontPanel panel;
    platform::ModalBroker modals;
    standins::StandInParts parts;
    parts.SetDeviceGui(true);
    // Analog input 1 (0-20 mA, 0 to 100) shown and recorded in group 1, its
    // instantaneous value at a save cycle of one minute (of framework time);
    // digital input 1 an on/off event that the event log keeps.
    const std::vector<shell::SetupSetting> recorded = {
        {"A_SIGNAL", 1, "1"}, {"A_SIGRNG", 1, "2"}, {"A_SCAL_H", 1, "100"}, {"GRPBLUE", 1, "1"},
        {"GRP_S1MD", 1, "1"}, {"GRP_STD", 1, "11"}, {"D_FKT", 1, "2"},      {"D_STOREM", 1, "1"}};
    auto host = std::make_unique<shell::PanelFirmware>(panel, parts, recorded);
    const shell::ShellContext context = ContextOf(queue, panel, modals, dir, host.get());
    auto form = std::make_unique<shell::Tdlg_Main>(context);
    CMainControlSysMgr* manager = MainControlOf(*form);
    ASSERT_NE(manager, nullptr);
    std::thread mainThread([&] {
        form->FormShow();
        queue.Run();
    });
    // The form closes (the device GUI with it) also when a check gives up.
    const auto closeForm = [&] {
        if (!mainThread.joinable()) return;
        queue.Post([&] { form->Close(); });
        mainThread.join();
    };
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } atEnd{closeForm};
    QueueClient client(queue, *form);
    const auto started = [&] { return manager->IsStarted(); };
    const auto waitUntil = [](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        return done();
    };
    // Running, and recording: the data family has unread records.
    const auto recording = [&] { return started() && client.Ask("DI0;0") == "1"; };
    ASSERT_TRUE(waitUntil(recording, 120s)) << "no records after the start";

    const auto restarting = [&] { return manager->GetActiveLeaf() == CMainControlSysMgr::kRestarting; };
    // Framework time held, a restart asked for goes through its stop and
    // comes to its last step, where it stays: the storage has started the
    // memory again and the measurement has applied the setup (neither waits
    // for time), while the measurement, which runs again with its next
    // measuring cycle, cannot report running as long as time stands still.
    // The restart held is the one that comes once the manager has run `runs`
    // times; the restart before it, if any, ends with time running. One that
    // passed before time was held is asked for once more (a reset), and
    // `runs` becomes the count the restart held saw.
    const auto holdRestart = [&](std::uint32_t& runs) -> testing::AssertionResult {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (manager->GetRunCount() < runs && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ticker.ticking = false;
        if (manager->GetRunCount() > runs) {
            runs = manager->GetRunCount();
            if (!form->GetMainControl()->PostReset(0)) return testing::AssertionFailure() << "no reset taken";
        }
        if (!waitUntil([&] { return restarting() && manager->GetRunCount() == runs; }, 60s))
            return testing::AssertionFailure()
                   << "no restart in a minute (state " << manager->GetActiveLeaf() << ", stopped "
                   << manager->GetStoppedMask() << ", run " << manager->GetRunCount() << " of " << runs << ")";
        return testing::AssertionSuccess();
    };
    // A step in a restart's last step; time runs again after it.
    const auto inLastStep = [&](std::uint32_t& runs, const std::function<void()>& step) {
        const testing::AssertionResult held = holdRestart(runs);
        if (held) {
            std::this_thread::sleep_for(300ms);
            step();
        }
        ticker.ticking = true;
        return held;
    };
    const auto deleteData = [&] { EXPECT_EQ(client.Ask("DELDATA0"), "0"); };

    // Five deletions in a row, each while the restart of the one before
    // runs: every one answered, and recording resumes.
    std::uint32_t runs = manager->GetRunCount();
    deleteData();
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(inLastStep(runs, deleteData)) << "the restart of deletion " << i;
        ++runs;  // the deletion's restart follows the one it came in
    }
    EXPECT_TRUE(waitUntil(recording, 60s)) << "recording did not resume after five deletions";

    // Digital input 1 switches as a click in the page does: an event-log
    // entry each time.
    bool inputHigh = false;
    const auto switchInput = [&] {
        inputHigh = !inputHigh;
        queue.Post([&form, high = inputHigh] { form->chk_DigitalClick(0, high); });
    };
    // "CC" takes a setup over; deletions while its restart runs.
    const auto edit = [&](int rangeEnd) {
        switchInput();
        if (client.Ask("CO0") != "0") return false;
        // The measuring range's end (the measurement) and the shown range's
        // end (the screens and the stored snapshot).
        for (const char* name : {"WA_SCAL_H;0;", "WA_ZOOM_H;0;"})
            if (client.Ask(name + std::to_string(rangeEnd)) != "0") return false;
        return true;
    };
    ASSERT_TRUE(edit(150));
    runs = manager->GetRunCount();
    ASSERT_EQ(client.Ask("CC"), "0");
    ASSERT_TRUE(inLastStep(runs, deleteData)) << "the restart of \"CC\"";
    EXPECT_TRUE(waitUntil(recording, 60s)) << "recording did not resume after a deletion during a restart";

    // Setups taken over while restarts run: in even rounds while the
    // subsystems read the setup in force, in odd ones once they have read
    // it. The last one answered '0' is in force at the end.
    int inForce = 150;
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(waitUntil(started, 60s));
        const int rangeEnd = 200 + 10 * round;
        const auto takeOver = [&] {
            if (client.Ask("CC") == "0") inForce = rangeEnd;
        };
        ASSERT_TRUE(edit(rangeEnd));
        runs = manager->GetRunCount();
        if (round % 2 == 0) {
            // Time held, the restart cannot end before the setup is taken
            // over: it comes as the manager stops or the subsystems read.
            ticker.ticking = false;
            ASSERT_TRUE(form->GetMainControl()->PostReset(0));
            const bool stopping = waitUntil([&] { return !started(); }, 60s);
            if (stopping) takeOver();
            ticker.ticking = true;
            ASSERT_TRUE(stopping) << "the restart of round " << round;
        } else {
            ASSERT_TRUE(form->GetMainControl()->PostReset(0));
            ASSERT_TRUE(inLastStep(runs, takeOver)) << "the restart of round " << round;
        }
    }
    EXPECT_NE(inForce, 150) << "no setup was taken over during a restart";

    // PC software switches the device's language and opens an edit at once,
    // while digital input 1 switches: the edit's load takes the language
    // over before the restart that the switch asks for.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(waitUntil(started, 60s));
        switchInput();
        ASSERT_EQ(client.Ask(i % 2 == 0 ? "ALW0" : "ALW8"), "0");
        switchInput();
        ASSERT_EQ(client.Ask("CO0"), "0");
    }

    // PC software changes the date and time formats and takes them over
    // while digital input 1 switches: each restart publishes the new
    // patterns to the format blocks that the event list formats its entries'
    // times with. Each round changes both: the date format goes round the
    // first three, the time format between 24 and 12 hours; the last round's
    // ("YYYY-MM-DD", 12 hours) stay in force.
    constexpr int kFormatRounds = 11;
    for (int round = 1; round <= kFormatRounds; ++round) {
        ASSERT_TRUE(waitUntil(started, 60s));
        switchInput();
        ASSERT_EQ(client.Ask("CO0"), "0");
        ASSERT_EQ(client.Ask("WF_DATE;0;" + std::to_string(round % 3)), "0");
        ASSERT_EQ(client.Ask("WF_TIME;0;" + std::to_string(round % 2)), "0");
        switchInput();
        const std::uint32_t before = manager->GetRunCount();
        ASSERT_EQ(client.Ask("CC"), "0");
        // The input keeps switching while the restart publishes the patterns.
        const auto restarted = [&] {
            switchInput();
            return manager->GetRunCount() > before && started();
        };
        ASSERT_TRUE(waitUntil(restarted, 60s)) << "the restart of \"CC\"";
    }

    // The restarts end (the manager runs for a while: 5 s of framework
    // time): the setup taken over last is in force everywhere.
    auto runningSince = std::chrono::steady_clock::now();
    const auto settled = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!started()) runningSince = now;
        return now - runningSince > 50ms;
    };
    ASSERT_TRUE(waitUntil(settled, 120s));
    ASSERT_TRUE(waitUntil(recording, 60s));
    CMeasurement* engine = dynamic_cast<CMeasurement*>(manager->GetItsIMeasurement());
    ASSERT_NE(engine, nullptr);
    auto* storage = dynamic_cast<vt::storage::CStorageSysMgr*>(manager->GetItsIStorageSysMgr());
    ASSERT_NE(storage, nullptr);
    const auto measured = [&] { return engine->GetAnalogChannel(0)->GetSetupBlock()->rangeEnd; };
    const auto stored = [&] {
        vt::storage::CMemory* memory = storage->GetMemory();
        RtResourceGuard<> guard(memory->GetSnapshotLock());
        return memory->GetConfigBlock()->GetImage().analog[0].upperLimit;
    };
    const auto shown = [&] {
        GuiLockGuard lock;
        const TDispChannel* channel = CDispBasicWindow::ChannelRecord(0);
        return channel != nullptr ? channel->rangeEnd : 0.0f;
    };
    const auto expected = static_cast<float>(inForce);
    EXPECT_EQ(measured(), expected);
    EXPECT_TRUE(waitUntil([&] { return stored() == expected; }, 60s)) << stored();
    EXPECT_TRUE(waitUntil([&] { return shown() == expected; }, 60s)) << shown();
    // The screens' and the menus' format blocks hold the last formats.
    {
        GuiLockGuard gui;
        auto lock = vt::params::LockSetup();
        for (const vt::params::ModuleDesc* module : {&vt::params::SetupModule(), &vt::params::MainMenuModule()}) {
            const vt::params::ModuleFormat& format = vt::params::StateOf(*module)->format;
            EXPECT_EQ(std::u16string_view(format.datePattern), u"YYYY-MM-DD") << module->name;
            EXPECT_EQ(std::u16string_view(format.shortTimePattern), u"HH:NN AMPM") << module->name;
            EXPECT_EQ(std::u16string_view(format.longTimePattern), u"HH:NN:SS AMPM") << module->name;
        }
    }

    // Every stop and restart completed in time.
    ILog* errors = manager->GetErrorLog();
    char line[ILog::kLineCapacity];
    std::uint8_t more = 0;
    for (bool read = errors->ReadFirstLine(0, line, &more); read;
         read = more != 0 && errors->ReadNextLine(0, line, &more))
        EXPECT_EQ(std::string(line).find("Restart error"), std::string::npos) << line;

    closeForm();
    form->FormDestroy();
    form.reset();
    host.reset();
    platform::SetMainShellQueue(nullptr);
    GuiWin32SetRootRegistration({});
    ticker.Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
