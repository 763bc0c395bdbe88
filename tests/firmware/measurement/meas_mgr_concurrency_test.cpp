// The measurement manager's commands while the engine measures on its own
// thread: a feeder thread sends the cycles, the test thread plays the
// framework main thread (the manager's) and the menus. Each command must
// leave the state it promises without a data race with the cycle.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "MeasMgrSupport.hpp"
#include "TempWorkingFolder.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ParameterTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "support/UnorderedHold.hpp"
#include "tests/framework/FrameworkTestSupport.hpp"

namespace meastest {
namespace {

class MeasMgrConcurrency : public ManagerFixture {
protected:
    MeasMgrConcurrency() : ManagerFixture(true) {}
    ~MeasMgrConcurrency() override { StopFeeder(); }

    // Pumps the manager's queue until the condition holds (the engine works on).
    template <class Pred>
    bool PumpUntil(Pred pred) {
        return fwtest::Eventually([&] {
            Pump();
            return pred();
        });
    }
    void SendCycle(std::uint8_t tick) {
        auto* event = new evMeasCycle(time, 0, tick);
        if (!engine->RtReactive::GenerateDefaultEvent(event)) delete event;
    }
    // Boot, start and the first cycle; the engine then runs.
    void BootToRunning() {
        manager->StartBehaviour();
        ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == CMeasurementSysMgr::kReady; }));
        SendToManager(new evMeasurementStart());
        ASSERT_TRUE(PumpUntil([&] { return engine->GetChartState() == CMeasurement::kWaitingForBoards; }));
        ASSERT_TRUE(PumpUntil([&] {
            ManualTick(2);
            return engine->GetChartState() == CMeasurement::kReady;
        }));
        SendCycle(0);
        ASSERT_TRUE(PumpUntil([&] { return manager->IsRunning() != 0; }));
        TakeMainEvents();
    }
    // A second thread sends cycles until StopFeeder, each once the engine has
    // taken everything queued before it, as the cycle timer never floods the
    // engine: what the test queues meets the cycles, not a backlog of them.
    void StartFeeder() {
        feeding = true;
        feeder = std::thread([this] {
            for (std::uint8_t tick = 1; feeding.load(); tick = static_cast<std::uint8_t>((tick + 1) % 10)) {
                while (feeding.load() && !engine->GetEventQueue()->IsEmpty()) std::this_thread::yield();
                SendCycle(tick);
                cyclesSent.fetch_add(1);
                std::this_thread::yield();
            }
        });
        while (cyclesSent.load() < 20) std::this_thread::yield();
    }
    void StopFeeder() {
        feeding = false;
        if (feeder.joinable()) feeder.join();
    }
    // Every event queued to the engine so far has been taken.
    void DrainEngine() {
        ASSERT_TRUE(PumpUntil([&] { return engine->GetEventQueue()->IsEmpty(); }));
    }
    // Channel 1 counts pulses: every cycle reads its input and adds its
    // quantity to the total. No pulses come in: the cycles add 0 to the
    // total, which starts where the last run left it (500).
    void CountPulsesFrom500() {
        setup.SetU16("A_SIGNAL", 0, 5);
        engine->GetAnalogChannel(0)->RestoreKindValue(meas::kKindTotal, 500.0, 0);
    }
    // The same with the engine running.
    void RunWithATotalOf500() {
        CountPulsesFrom500();
        BootToRunning();
        StartFeeder();
        EXPECT_EQ(Total(1), 500.0);
    }
    // The reset reaches the total while the cycles go on, and stays.
    void ExpectTotalResetWhileRunning() {
        // Waiting without pumping: the framework's locks would order the test
        // thread's writes before the engine's next cycle and hide a race.
        EXPECT_TRUE(fwtest::Eventually([&] { return Total(1) == 0.0; }));
        for (const int sent = cyclesSent.load(); cyclesSent.load() < sent + 20;) std::this_thread::yield();
        StopFeeder();
        DrainEngine();
        EXPECT_EQ(Total(1), 0.0);
        EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    }
    double Total(std::uint16_t number) {
        double value = 0.0;
        std::uint16_t status = 0;
        engine->GetChannel(number)->GetKindValue(meas::kKindTotal, &value, &status);
        return value;
    }

    TempWorkingFolder folder;
    std::thread feeder;
    std::atomic<bool> feeding{false};
    std::atomic<int> cyclesSent{0};
};

// The totals' reset is queued to the engine: it never races a cycle and is
// not lost to one. The storage starts again only behind it: a cycle that runs
// between the deletion and the reset (here one that the cards hold until the
// deletion has returned) must not store a record with the old totals.
TEST_F(MeasMgrConcurrency, DeleteMeasuredDataWhileCyclesRun) {
    class Memory final : public FakeMemory {
    public:
        std::function<void()> onStart;
        void StartStorage() override {
            FakeMemory::StartStorage();
            onStart();
        }
    } memory;
    FakeStorageSysMgr storage;
    storage.StoreItsIMemory(&memory);
    manager->StoreItsIStorageSysMgr(&storage);
    CountPulsesFrom500();
    std::atomic<double> totalAtStart{-1.0};
    memory.onStart = [&] { totalAtStart = Total(1); };
    std::atomic<bool> hold{false};
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    cards.onAnalogInput = [&](std::uint16_t input) {
        if (input != 0 || !hold.exchange(false)) return;
        entered.set_value();
        released.wait();
    };
    BootToRunning();
    EXPECT_EQ(Total(1), 500.0);

    hold = true;
    SendCycle(1);
    // The engine is inside that cycle while the data are deleted.
    const bool inCycle = entered.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (inCycle) manager->DeleteMeasuredData(-1, 0);
    hold = false;
    release.set_value();
    ASSERT_TRUE(inCycle) << "no cycle read channel 1";
    // The fake records the call before its hook reads the total: wait for the total itself.
    ASSERT_TRUE(fwtest::Eventually([&] { return totalAtStart.load() != -1.0; }));
    EXPECT_EQ(memory.calls.Calls(),
              (std::vector<std::string>{"StopStorage", "DeleteData(0)", "DeleteData(1)", "StartStorage"}));
    EXPECT_EQ(totalAtStart.load(), 0.0) << "the storage ran again before the totals were reset";

    StartFeeder();
    for (const int sent = cyclesSent.load(); cyclesSent.load() < sent + 20;) std::this_thread::yield();
    StopFeeder();
    DrainEngine();
    EXPECT_EQ(Total(1), 0.0);
    EXPECT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    manager->StoreItsIStorageSysMgr(nullptr);
}

// "Reset to zero" written by the service protocol while the engine cycles:
// the setup's handler queues the reset onto the engine's thread, so it
// neither races a cycle nor is lost to one. The write is made while the
// cards hold the engine inside a cycle, with nothing that orders it against
// the engine's writes before and after the hold.
TEST_F(MeasMgrConcurrency, AnalysisResetWrittenWhileCyclesRun) {
    std::vector<std::byte> savedSetup;
    manager->InitRelations();  // as the program's start does: the setup's handlers reach this measurement
    auto hold = std::make_shared<UnorderedHold>();  // the cards' hook keeps it while the engine may call it
    cards.onAnalogInput = [hold](std::uint16_t input) {
        if (input == 0) hold->Hold();
    };
    RunWithATotalOf500();
    hold->Arm();
    const bool inCycle = hold->WaitHeld();
    char analysisWritten = 0, resetWritten = 0;
    if (inCycle) {
        // The service write, as the setup controller makes it (setup lock held).
        auto lock = vt::params::LockSetup();
        vt::params::ModuleState* live = vt::params::StateOf(vt::params::SetupModule());
        CMenuFkts library(&live->format, &live->record, vt::params::SetupModule().compareLength);
        savedSetup.assign(live->record.Bytes().begin(), live->record.Bytes().end());
        analysisWritten = vt::menus::WriteParameterText(library, "ANALYSE1", "0", "17");  // a daily analysis
        resetWritten = vt::menus::WriteParameterText(library, "ANLYRSET", "0", "5");      // the totals
    }
    hold->Release();
    ASSERT_TRUE(inCycle) << "no cycle read channel 1";
    ASSERT_EQ(analysisWritten, '0');
    ASSERT_EQ(resetWritten, '0');
    ExpectTotalResetWhileRunning();
    auto lock = vt::params::LockSetup();
    std::ranges::copy(savedSetup, vt::params::StateOf(vt::params::SetupModule())->record.Bytes().begin());
}

// A set point changed under "Extras / Set points" while the engine cycles:
// the operating menu writes it into the setup in force (setup lock held) and
// the graphic manager passes evLimitsChanged on; the running engine takes the
// new level on its own thread, and the relay follows it without a restart.
TEST_F(MeasMgrConcurrency, ChangedSetPointsAreTakenUpWhileCyclesRun) {
    const auto put = [&](const char* name, std::uint16_t i, double value) {
        auto lock = vt::params::LockSetup();
        setup.SetNumber(name, i, value);
    };
    setup.SetU16("A_SIGNAL", 0, 1);
    setup.SetU16("A_SIGRNG", 0, 2);  // 0-20 mA
    setup.SetNumber("A_SCAL_L", 0, 0.0);
    setup.SetNumber("A_SCAL_H", 0, 100.0);
    setup.SetU16("GW_CH", 0, 1);
    setup.SetU16("GW_TYPE", 0, CLimit::kUpper);
    setup.SetNumber("GW_ANLG", 0, 90.0);
    setup.SetU16("GW_RELAY", 0, 3);
    cards.value[0] = 10.0f;
    BootToRunning();
    StartFeeder();
    const auto value = [&] {
        double v = 0.0;
        std::uint16_t status = 0;
        engine->GetChannel(1)->GetKindValue(meas::kKindCurrent, &v, &status);
        return v;
    };
    ASSERT_TRUE(fwtest::Eventually([&] { return value() > 0.0 && value() < 85.0; })) << value();
    const double now = value();
    // What the card's relay gets at the end of each cycle (the requests are
    // collected afresh during a cycle).
    const auto relay3 = [&] { return cards.relay[2].load(); };
    EXPECT_EQ(relay3(), 0);
    put("GW_ANLG", 0, now - 5.0);
    SendToManager(new evLimitsChanged());
    EXPECT_TRUE(PumpUntil([&] { return relay3() == 1; })) << "the relay at the new level";
    // Another change keeps the violated limit as it is; a level above the
    // value releases the relay.
    put("GW_ANLG", 0, now - 4.0);
    SendToManager(new evLimitsChanged());
    DrainEngine();
    for (const int sent = cyclesSent.load(); cyclesSent.load() < sent + 20;) std::this_thread::yield();
    EXPECT_EQ(relay3(), 1);
    put("GW_ANLG", 0, now + 20.0);
    SendToManager(new evLimitsChanged());
    EXPECT_TRUE(PumpUntil([&] { return relay3() == 0; }));
    StopFeeder();
    EXPECT_EQ(manager->GetRefusedSetupSteps(), 0u);
}

// The simulated current is driven by the engine once the stop has taken
// effect; the caller never waits for it.
TEST_F(MeasMgrConcurrency, OutputSimulationWhileCyclesRun) {
    setup.SetU16("AOSIGNAL", 0, COutput::kCurrent4To20);
    setup.SetU16("AO_CH", 0, 1);
    setup.SetNumber("AO_END", 0, 100.0);
    BootToRunning();
    StartFeeder();
    EXPECT_EQ(engine->SetOutputSimulation(0, 12.5f), 0);
    EXPECT_EQ(engine->SetOutputSimulation(1, 12.5f), 1) << "output 1 is off";
    float currents[2] = {};
    ASSERT_TRUE(PumpUntil([&] {
        engine->GetOutputCurrents(currents);
        return engine->GetChartState() == CMeasurement::kIdle && currents[0] == 12.5f;
    }));
    EXPECT_TRUE(engine->IsSimulationActive());
    // The manager learns of the stop from the engine's answer, which may still wait in its queue.
    EXPECT_TRUE(PumpUntil([&] { return manager->IsRunning() == 0; }));
    StopFeeder();
    DrainEngine();
    engine->GetOutputCurrents(currents);
    EXPECT_EQ(currents[0], 12.5f) << "no cycle drove the output after the simulation";

    engine->ResetOutputSimulation(0);
    ASSERT_TRUE(PumpUntil([&] { return engine->GetChartState() != CMeasurement::kIdle; }));
    EXPECT_FALSE(engine->IsSimulationActive());
}

// A menu reads the batch count on its own thread while the manager applies
// setups with other counts: it always reads one of the applied counts.
TEST_F(MeasMgrConcurrency, BatchCountReadWhileSetupsApply) {
    manager->StartBehaviour();
    ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == CMeasurementSysMgr::kReady; }));
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::atomic<int> strange{0};
    std::thread menu([&] {
        while (reading.load()) {
            const std::uint16_t count = static_cast<const IMeasurement*>(engine)->GetBatchCount();
            if (count != 0 && count != 2 && count != 4) strange.fetch_add(1);
            reads.fetch_add(1);
            std::this_thread::yield();
        }
    });
    const std::uint16_t stored[] = {2, 0, 9};
    for (int round = 0; round < 30 || reads.load() < 20 || round % 3 != 0; ++round) {
        setup.SetU16("BATCOUNT", 0, stored[round % 3]);
        manager->ApplyChannelSetup(0);
    }
    reading = false;
    menu.join();
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(static_cast<const IMeasurement*>(engine)->GetBatchCount(), 4);
}

// The engine is idle before the manager hears of the stop, so the setup that
// follows (math channels included) is taken, not refused.
TEST_F(MeasMgrConcurrency, StopThenSetupWithAMathChannel) {
    setup.SetU16("M_FKT", 0, 1);
    setup.SetAnsi("M_FORMEL", 0, "AI(1;1)*2");
    BootToRunning();
    StartFeeder();
    SendToManager(new evMeasurementStop());
    ASSERT_TRUE(
        PumpUntil([&] { return manager->GetState() == CMeasurementSysMgr::kIdle && manager->IsRunning() == 0; }));
    SendToManager(new evMeasurementRestart());
    StopFeeder();
    EXPECT_EQ(manager->GetRefusedSetupSteps(), 0u);
    ASSERT_NE(engine->GetMathChannel(0), nullptr);
    EXPECT_TRUE(engine->GetMathChannel(0)->HasFormula());
    ASSERT_TRUE(PumpUntil([&] { return engine->GetChartState() == CMeasurement::kWaitingForBoards; }));
}

// The formula editor compiles on the manager's editor parser while the
// engine evaluates its math channels: the two share nothing, and the editor
// writes no dump.
TEST_F(MeasMgrConcurrency, TheEditorsParserIsNotTheCyclesParser) {
    setup.SetU16("M_FKT", 0, 1);
    setup.SetAnsi("M_FORMEL", 0, "sumAI(1;1;40)/2+if(AI(1;1)>0;1;2)");
    auto* editor = dynamic_cast<CFormelParser*>(manager->GetItsIFormelParser());
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor, engine->GetFormelParser());
    EXPECT_STREQ(editor->GetDumpPath(), "");
    BootToRunning();
    ASSERT_TRUE(engine->GetMathChannel(0)->HasFormula());
    StartFeeder();
    const char* const trials[] = {"1/0", "AI(1;1)+", "MI(1;3)*2", "sumAI(1;1;1E9)", "pi()+1,5"};
    for (int n = 0; n < 2000; ++n) {
        std::uint16_t length = 0;
        std::int16_t position = 0;
        editor->SaveConstants();
        TFormulaCode code = editor->Compile(trials[n % 5], "", length, position);
        editor->Release(code);
        editor->RestoreConstants();
    }
    StopFeeder();
    DrainEngine();
    double value = 0.0;
    std::uint16_t status = 0;
    engine->GetMathChannel(0)->GetValue(&value, &status);
    EXPECT_EQ(status & 0xFF07, 0);
}

}  // namespace
}  // namespace meastest
