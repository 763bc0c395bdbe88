// The program's own parts (the device parts with the real measurement and the
// stand-in managers) under the main control manager: the display saver acts
// on the I/O cards through the measurement. The framework runs with a timer
// that nobody ticks; the test plays the second ticks on its own thread.
// The measurement engine runs on its thread; the test sends it the start and
// the cycles, reading the inputs of the front panel's model.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../../framework/FrameworkTestSupport.hpp"
#include "../measurement/MeasFakeHardware.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/comm/CCommunication.hpp"
#include "firmware/comm/CInstantValue.hpp"
#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IIOCards.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/TDigitalChannelSetup.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "framework/rtframework.hpp"
#include "platform/FrontPanel.hpp"
#include "support/FakeMessageList.hpp"
#include "support/StillTimerFactory.hpp"

namespace {

std::uint32_t NoDelay(std::uint32_t) { return 0; }

std::uint32_t Counter(IClock* clock, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, clock->GetCounters() + offset, sizeof value);
    return value;
}

TEST(ProgramParts, TheDisplaySaverDarkensTheDisplayAtTheCards) {
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
    standins::StandInParts parts;
    auto* manager = TaggedNewObject<CMainControlSysMgr>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
    ASSERT_NE(manager, nullptr);
    manager->Init(0);
    IIOCards* cards = manager->GetItsIIOCards();
    IClock* clock = manager->GetItsIClock();
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(cards->IsDisplayOn(), 1);  // lit once at the start

    const std::uint32_t mode = 1;  // dark after 600 idle seconds
    const auto* r = vt::params::SetupModule().FindByName("MODE_LCD");
    ASSERT_NE(r, nullptr);
    std::memcpy(manager->GetSetupData() + r->offset, &mode, r->width);
    manager->ApplySetup();

    constexpr double kDay = 45678.0;
    constexpr std::size_t kOperating = 0, kLit = 4;
    std::uint32_t second = 8 * 3600;
    const auto tick = [&] { manager->OnSecond(kDay + second++ / 86400.0 + 1e-7); };
    for (int i = 0; i < 600; ++i) tick();
    EXPECT_EQ(cards->IsDisplayOn(), 1);
    const std::uint32_t operating = Counter(clock, kOperating);
    const std::uint32_t lit = Counter(clock, kLit);
    EXPECT_EQ(lit, operating);
    tick();  // idle second 601
    EXPECT_EQ(cards->IsDisplayOn(), 0);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(Counter(clock, kOperating), operating + 6);
    EXPECT_EQ(Counter(clock, kLit), lit + 1);  // the tick that darkened it still counted lit

    delete manager;
}

// Where the device GUI runs, the parts give the main control manager the
// device's graphic manager, wired with its options and display chain; where
// none runs, the stand-in.
TEST(ProgramParts, TheDeviceGuiDecidesWhichGraphicManagerIsMade) {
    for (const bool deviceGui : {true, false}) {
        SCOPED_TRACE(deviceGui);
        std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
        standins::StandInParts parts;
        parts.SetDeviceGui(deviceGui);
        auto* manager = TaggedNewObject<CMainControlSysMgr>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
        ASSERT_NE(manager, nullptr);
        manager->Init(0);
        IGraphicSysMgr* graphic = manager->GetItsIGraphicSysMgr();
        auto* device = dynamic_cast<CGraphicSysMgr*>(graphic);
        if (deviceGui) {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetStartUpKind(), 3u);
            EXPECT_EQ(device->GetItsIOptions(), manager->GetItsIOptions());
            EXPECT_NE(device->GetGraphic(), nullptr);
            device->MarkSetupChanged();
            EXPECT_TRUE(device->IsSetupChangePending());
        } else {
            EXPECT_EQ(device, nullptr);
            EXPECT_NE(dynamic_cast<standins::CGraphicSysMgr*>(graphic), nullptr);
        }
        EXPECT_EQ(parts.GraphicActivityFlag(graphic), 0);
        delete manager;
    }
}

// Sets one instance of a main control setup parameter.
void Put(CMainControlSysMgr* manager, const char* name, std::uint32_t instance, std::uint16_t value) {
    const auto* r = vt::params::SetupModule().FindByName(name);
    ASSERT_NE(r, nullptr) << name;
    std::memcpy(manager->GetSetupData() + r->offset + instance * r->width, &value, r->width);
}

TEST(ProgramParts, ADigitalInputForTheDisplayDarkensAndLightsIt) {
    platform::FrontPanel panel;
    SetHalFrontPanel(&panel);
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
    standins::StandInParts parts;
    auto* manager = TaggedNewObject<CMainControlSysMgr>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
    ASSERT_NE(manager, nullptr);
    manager->Init(0);
    auto* engine = dynamic_cast<CMeasurement*>(manager->GetItsIMeasurement());
    ASSERT_NE(engine, nullptr);
    auto* simulated = dynamic_cast<C_HAL_IOCards*>(engine->GetItsI_HAL_IOCards());
    ASSERT_NE(simulated, nullptr);
    IIOCards* cards = manager->GetItsIIOCards();
    ASSERT_NE(cards, nullptr);

    // Input 3 (instance 2) controls the display.
    constexpr std::uint16_t kInput = 2;
    Put(manager, "D_FKT", kInput, 1);
    Put(manager, "D_CTRL", kInput, 1);
    manager->ApplySetup();
    ASSERT_EQ(manager->GetSaverState().mode, 5u);
    ASSERT_EQ(manager->GetSaverState().input, kInput);

    // The engine measures the input and runs.
    TDigitalChannelSetup input;
    input.function = 1;
    ASSERT_TRUE(engine->SetupDigitalChannel(kInput, &input));
    auto* reactive = static_cast<RtReactive*>(engine);
    ASSERT_TRUE(reactive->GenerateDefaultEvent(new evMeasurementStart()));
    ASSERT_TRUE(reactive->GenerateDefaultEvent(new evAllBoardsReady()));
    ASSERT_TRUE(fwtest::Eventually([&] { return engine->GetChartState() == CMeasurement::kReady; }));
    const CDigitalCh* channel = engine->GetDigitalChannel(kInput);
    ASSERT_NE(channel, nullptr);
    // Cycles at the cards until the engine has measured the panel's check box.
    const auto measure = [&](bool checked) {
        panel.ClickDigitalInput(kInput, checked);
        return fwtest::Eventually([&] {
            simulated->RunMeasuringCycle(0);
            return (channel->GetState() != 0) == checked;
        });
    };

    std::uint32_t second = 8 * 3600;
    const auto tick = [&] { manager->OnSecond(45678.0 + second++ / 86400.0 + 1e-7); };
    ASSERT_TRUE(measure(false));
    for (int i = 0; i < 61; ++i) tick();  // the saver arms
    EXPECT_EQ(cards->IsDisplayOn(), 1);
    ASSERT_TRUE(measure(true));
    tick();
    EXPECT_EQ(cards->IsDisplayOn(), 0);
    tick();
    EXPECT_EQ(cards->IsDisplayOn(), 0);
    ASSERT_TRUE(measure(false));
    tick();
    EXPECT_EQ(cards->IsDisplayOn(), 1);

    delete manager;
    SetHalFrontPanel(nullptr);
}

// The program's parts with the measurement manager on cards whose slot 2
// holds a defective analog card. The engine is published for the test, which
// plays the boards' answer and the first cycle while the manager's thread starts.
class DefectiveCardParts : public standins::StandInParts {
public:
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        CMeasurementSysMgr::Options options;
        options.cards = &cards;
        auto* manager = TaggedNewObject<CMeasurementSysMgr>("CMainControlSysMgr::cMeasurementSysMgr", allocFlag,
                                                            sramCleared, allocFlag, nullptr, options);
        if (manager != nullptr)
            engine.store(dynamic_cast<CMeasurement*>(manager->GetItsIMeasurement()), std::memory_order_release);
        return manager;
    }
    // Runs the framework main thread until `done`; the engine's boards answer
    // at once and its first cycle comes from here.
    bool PumpUntil(const std::function<bool()>& done) {
        return fwtest::Eventually([&] {
            fwtest::PumpMainThread();
            CMeasurement* published = engine.load(std::memory_order_acquire);
            auto* reactive = static_cast<RtReactive*>(published);
            if (published != nullptr && published->GetChartState() == CMeasurement::kWaitingForBoards)
                reactive->GenerateDefaultEvent(new evAllBoardsReady());
            if (published != nullptr && published->GetChartState() == CMeasurement::kReady)
                reactive->GenerateDefaultEvent(new evMeasCycle(1, 0, 0));
            return done();
        });
    }
    meastest::FakeCards cards;
    std::atomic<CMeasurement*> engine{nullptr};
};

TEST(ProgramParts, ACardFaultPresentAtStartIsReportedOnce) {
    FakeMessageList messages;
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
    DefectiveCardParts parts;
    parts.cards.cardInfoPresent = true;
    parts.cards.cardInfo[2].type = kCardAnalog;
    const std::uint32_t defective = 1;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&parts.cards.cardInfo[2]) + 144, &defective, sizeof defective);
    auto* manager = TaggedNewObject<CMainControlSysMgr>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
    ASSERT_NE(manager, nullptr);
    // The whole start on the framework main thread, which the test runs; the
    // engine's boards answer at once and its first cycle comes from the test.
    ASSERT_TRUE(manager->StartBehaviour());
    const bool started = parts.PumpUntil([&] { return manager->IsStarted(); });
    ASSERT_TRUE(started) << "state " << manager->GetRootState();
    std::uint32_t second = 8 * 3600;
    for (int i = 0; i < 5; ++i) manager->OnSecond(45678.0 + second++ / 86400.0 + 1e-7);
    fwtest::PumpMainThread();

    std::vector<std::u16string> faults;
    for (std::size_t i = 0; i < messages.ReceivedCount(); ++i) {
        const auto* message = static_cast<const evAddDisplayMsg*>(messages.Received(i));
        if (message->IsTypeOf(evAddDisplayMsg::kId) && std::u16string(message->msg.code) == u"F309")
            faults.emplace_back(message->msg.text);
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], u"Analog card 2 out of order!");  // the factory setup's language

    delete manager;
}

// The real communication manager under the real main control manager: the
// events it takes and the ready reports it makes (one per Init without restart).
class RecordingComm final : public CCommSysMgr {
public:
    using CCommSysMgr::CCommSysMgr;
    void Init(std::uint8_t restart) override {
        (restart != 0 ? restarts : readyReports)++;
        CCommSysMgr::Init(restart);
    }
    int DispatchEvent(std::int16_t id) override {
        {
            std::lock_guard lock(mutex);
            received.push_back(id);
        }
        return CCommSysMgr::DispatchEvent(id);
    }
    std::size_t Count(std::int16_t id) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(received.begin(), received.end(), id));
    }
    std::atomic<int> readyReports{0};
    std::atomic<int> restarts{0};

private:
    std::mutex mutex;
    std::vector<std::int16_t> received;
};

class CommParts final : public DefectiveCardParts {
public:
    ICommSysMgr* NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        auto* made = TaggedNewObject<RecordingComm>("CMainControlSysMgr::cCommSysMgr", allocFlag, sramCleared,
                                                    allocFlag, nullptr, nullptr);
        comm.store(made, std::memory_order_release);
        return made;
    }
    std::atomic<RecordingComm*> comm{nullptr};
};

// Runs the failed-restart path on the manager's thread.
class evFailRestart final : public RtEvent {
public:
    static constexpr std::int16_t kId = 30002;
    evFailRestart() { SetId(kId); }
};

class FailingManager final : public CMainControlSysMgr {
public:
    using CMainControlSysMgr::CMainControlSysMgr;
    int DispatchEvent(std::int16_t id) override {
        if (id == evFailRestart::kId && IsStarted()) {
            RestartFromScratch();
            return 1;
        }
        return CMainControlSysMgr::DispatchEvent(id);
    }
};

TEST(ProgramParts, TheCommunicationManagerFollowsStartStopRestartAndARepeatedStartUp) {
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
    CommParts parts;
    auto* manager = TaggedNewObject<FailingManager>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
    ASSERT_NE(manager, nullptr);
    const auto pumpUntil = [&](const std::function<bool()>& done) { return parts.PumpUntil(done); };
    ASSERT_TRUE(manager->StartBehaviour());
    ASSERT_TRUE(pumpUntil([&] { return manager->IsStarted(); }));
    RecordingComm* comm = parts.comm.load(std::memory_order_acquire);
    ASSERT_NE(comm, nullptr);
    CInstantValue* values = comm->GetInstantValue();
    ASSERT_TRUE(pumpUntil([&] { return values->GetState() == CInstantValue::kRefreshing; }));
    EXPECT_EQ(comm->readyReports, 1);
    EXPECT_EQ(comm->GetState(), CCommSysMgr::kRunning);
    EXPECT_EQ(comm->Count(evCommStart::kId), 1u);
    // The options read the Ethernet link's state through the communication object.
    ASSERT_NE(manager->GetItsIOptions(), nullptr);
    EXPECT_EQ(manager->GetItsIOptions()->GetHardwareDigit(7), 1);
    // Interpreter 0 answers with the instant values linked.
    CCmdInterpreter* interpreter = comm->GetCommunication()->GetCCmdInterpreter(0);
    ASSERT_NE(interpreter, nullptr);
    char answer[AnswerWriter::kBufferSize];
    // The factory setup switches analog input 1 on.
    EXPECT_STREQ((interpreter->Dispatch("MANZ", 4, answer, sizeof answer), answer), "01");

    // A setup change: stop, the values stop, one report, restart without a second ready report.
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evSetupChanged()));
    ASSERT_TRUE(pumpUntil([&] { return comm->restarts == 1 && manager->IsStarted(); }));
    ASSERT_TRUE(pumpUntil([&] { return values->GetState() == CInstantValue::kRefreshing; }));
    EXPECT_EQ(comm->Count(evCommStop::kId), 1u);
    EXPECT_EQ(comm->Count(evIVValuesStopped::kId), 1u);
    EXPECT_EQ(comm->Count(evCommStopped::kId), 1u);  // its own return to running
    EXPECT_EQ(comm->Count(evCommRestart::kId), 1u);
    EXPECT_EQ(comm->readyReports, 1);
    EXPECT_EQ(comm->GetState(), CCommSysMgr::kRunning);

    // A failed restart: the whole start-up runs again and completes.
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evFailRestart()));
    ASSERT_TRUE(pumpUntil([&] { return comm->readyReports == 2 && manager->IsStarted(); }));
    EXPECT_EQ(comm->Count(evCommStart::kId), 2u);
    EXPECT_EQ(comm->GetState(), CCommSysMgr::kRunning);

    delete manager;
    fwtest::PumpMainThread();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static StillTimerFactory factory;
    if (!RtSetOSFactoryHook(&factory) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    // The storage manager keeps its files in the working folder: a fresh one,
    // so no run starts from another's saved setup.
    std::string folder = (std::filesystem::temp_directory_path() / "program_parts_XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) return 2;
    FindWorkingDirectory();
    const int result = RUN_ALL_TESTS();
    ::chdir("/");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
