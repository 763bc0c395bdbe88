/*
 * Checks the emulated input and output cards, which turn the front panel's sliders, boxes and
 * options into measuring cycles and write relays and outputs back to it. The test plays the
 * framework's main thread: it advances time with ManualTick and handles queued events with
 * PumpMainThread, where the cards react. Each cycle goes as an event to a fake measurement on its
 * own thread, which records the event and what it reads from the cards meanwhile. Since that
 * thread runs freely, tests wait for its counts with Eventually. Test data, its slices and
 * concurrent readers follow, and a multi-thread run ends the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../../framework/FrameworkTestSupport.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "framework/rtframework.hpp"
#include "platform/FrontPanel.hpp"
#include "support/FakeClock.hpp"

// The program needs exactly one definition of this static member, which the test support header
// can only declare.
std::atomic<int> fwtest::CountedEvent::live{0};

// The factory is built at the first call and lives until the process ends, so the framework and
// the tests share the same manual ticks.
fwtest::ManualTickFactory& fwtest::TickFactory() {
    static ManualTickFactory factory;
    return factory;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The hook must be set before RtInit, which otherwise would start with its own time source.
    // The || chain keeps this order and skips RtInit if the hook is refused.
    if (!RtSetOSFactoryHook(&fwtest::TickFactory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    return RUN_ALL_TESTS();
}

namespace {

using fwtest::Eventually;
using fwtest::ManualTick;
using fwtest::PumpMainThread;

// The cards ask for the tenths to number a cycle. The value is atomic so that a test can change it
// while another thread reads.
class TenthsClock : public FakeClock {
public:
    std::atomic<std::uint8_t> tenths{0};
    std::uint8_t GetTenths() override { return tenths.load(); }
};

// The first three fields come from the event, the last two are read from the cards while that
// event is being handled.
struct Cycle {
    std::uint64_t time;
    std::uint8_t repeatedHour, tick;
    float value0;
    std::uint8_t digital0;
};

// The measurement on a thread of its own: records every cycle with what it
// reads of the cards while it handles the cycle.
class FakeMeasurement : public RtReactive, public IIOCardsMeasurement {
public:
    // Binding the object to `thread` makes DispatchEvent run there and not on the thread of the
    // test.
    FakeMeasurement(RtThread* thread, C_HAL_IOCards& cards) : RtReactive(thread), cards(cards) {}
    int DispatchEvent(std::int16_t id) override {
        std::lock_guard lock(mutex);
        if (id == evMeasCycle::kId) {
            // The cast is valid only because the id has just been compared. The event is the one
            // now being handled, so its data is copied and no pointer is kept.
            const auto* event = static_cast<const evMeasCycle*>(GetCurrentEvent());
            Cycle cycle{event->time, event->repeatedHour, event->tick, 0.0f, 0};
            // Reading here, inside the handler, is the point of the fake: during test data the
            // cards then give the inputs stored with this event, not the live ones.
            cards.GetAnalogInput(0, &cycle.value0);
            std::uint16_t count = 0;
            cards.GetDigitalInput(0, &count, &cycle.digital0);
            cycles.push_back(cycle);
        } else if (id == evMeasurementRestart::kId) {
            ++restarts;
        }
        return 1;
    }
    RtReactive* GetMeasurementReactive() override { return this; }
    // Only counts the request. The recorded cycles stay, so a test that looks at indexes must know
    // what was recorded earlier.
    void DeleteAllMeasuredData() override { ++deletes; }

    std::size_t Count() {
        std::lock_guard lock(mutex);
        return cycles.size();
    }
    // Returns a copy made under the lock, so the test can walk through it while further cycles
    // arrive.
    std::vector<Cycle> Cycles() {
        std::lock_guard lock(mutex);
        return cycles;
    }

    C_HAL_IOCards& cards;
    std::mutex mutex;
    std::vector<Cycle> cycles;
    // Atomic because the tests read them without taking the mutex.
    std::atomic<int> restarts{0}, deletes{0};
};

// Steps slider 0 one unit towards 100 % per step, as a recognisable input.
class StepSimulation : public IInputSimulation {
public:
    explicit StepSimulation(platform::FrontPanel& panel) : panel(panel) {}
    // Position 1000 is 0 % of the range, so every run starts from the same known inputs.
    void StopInputSimulation() override {
        calls.push_back("stop");
        for (std::size_t i = 0; i < platform::kAnalogInputCount; ++i) panel.SetSliderPosition(i, 1000);
    }
    void StepInputSimulation() override {
        // One unit is 0.1 % of the range. Over 0 to 1000 that is exactly 1.0, so the analog value
        // equals the number of steps taken. The digital input flips with each step.
        panel.SetSliderPosition(0, *panel.SliderPosition(0) - 1);
        panel.ClickDigitalInput(0, !*panel.DigitalInput(0));
    }
    void StartInputSimulation() override { calls.push_back("start"); }
    platform::FrontPanel& panel;
    std::vector<std::string> calls;
};

TAnalogInputConfig Range(float start, float end) {
    TAnalogInputConfig config{};
    config.rangeStart = start;
    config.rangeEnd = end;
    return config;
}

class IOCardsTest : public ::testing::Test {
protected:
    // The panel is set first, as the cards work on it. The measurement is linked only after its
    // thread has been started, so no cycle can go to a thread that is not running.
    void SetUp() override {
        SetHalFrontPanel(&panel);
        measurementThread = new RtThread("thrMeasurement");
        measurement = std::make_unique<FakeMeasurement>(measurementThread, cards);
        measurementThread->Start(false);
        cards.StoreItsIClock(&clock);
        cards.LinkMeasurement(measurement.get());
        clock.now = 45000.5;  // 2023-03-15 12:00:00
        PumpMainThread();
    }
    // The order matters: unlinking stops new cycles, ending the thread stops their handling, and
    // only then may the measurement and its thread be destroyed. The final pump handles what is
    // left in the main queue, so the next test does not inherit it.
    void TearDown() override {
        cards.LinkMeasurement(nullptr);
        measurementThread->EndThread();
        measurement.reset();
        delete measurementThread;
        SetHalFrontPanel(nullptr);
        SetHalInputSimulation(nullptr);
        PumpMainThread();
    }
    // Test data of at most `seconds`, its inputs stepped by `simulation`;
    // analog input 0 over 0 to 1000.
    void PrepareTestData(IInputSimulation& simulation, std::uint32_t seconds) {
        // The HAL keeps only a pointer to the simulation, so it must outlive the test data run.
        // TearDown clears the pointer.
        SetHalInputSimulation(&simulation);
        const TAnalogInputConfig config = Range(0.0f, 1000.0f);
        cards.SetAnalogInputConfig(0, &config);
        cards.SetTestDataLimits({seconds, 3});
    }
    // The fake clock stands still unless a test moves it, so this value can be compared exactly
    // with the times in the cycles.
    std::uint64_t Now() {
        std::uint64_t seconds = 0;
        clock.GetSeconds(seconds);
        return seconds;
    }

    platform::FrontPanel panel;
    TenthsClock clock;
    C_HAL_IOCards cards;
    RtThread* measurementThread = nullptr;
    std::unique_ptr<FakeMeasurement> measurement;
};

TEST_F(IOCardsTest, OneCycleEveryTickUntilStopUpdate) {
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::Stopped);
    // Ticks alone must not start anything: cycles need StartUpdate first.
    ManualTick(3);
    PumpMainThread();
    EXPECT_EQ(measurement->Count(), 0u) << "no cycles before StartUpdate";

    cards.StartUpdate();
    PumpMainThread();
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::Updating);
    clock.repeatedHour = 1;
    // Waits for each cycle before the next tick, so the cycle for tick n is at index n - 1. The
    // third cycle, checked below, therefore carries tick 3.
    for (std::uint8_t tick = 1; tick <= 5; ++tick) {
        clock.tenths = tick;
        ManualTick();
        PumpMainThread();
        ASSERT_TRUE(Eventually([&] { return measurement->Count() == tick; })) << int(tick);
    }
    const std::vector<Cycle> cycles = measurement->Cycles();
    EXPECT_EQ(cycles[2].time, Now());
    EXPECT_EQ(cycles[2].repeatedHour, 1);
    EXPECT_EQ(cycles[2].tick, 3);

    cards.StopUpdate();
    PumpMainThread();
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::Stopped);
    ManualTick(5);
    PumpMainThread();
    // The queue keeps its order, so a cycle wrongly sent by the five ticks would stand before the
    // marker and the count would pass 5 + 1 = 6. The call also works while the cards are stopped.
    cards.RunMeasuringCycle(77);  // a marker through the same queue
    ASSERT_TRUE(Eventually([&] { return measurement->Count() == 6; }));
    EXPECT_EQ(measurement->Cycles().back().time, 77u);
}

TEST_F(IOCardsTest, SlidersGiveFractionsOfTheRangeWithTheirStates) {
    for (std::uint16_t k = 0; k < 20; ++k) {
        const TAnalogInputConfig config = Range(0.0f, 100.0f);
        cards.SetAnalogInputConfig(k, &config);
    }
    // The scale runs downwards: percent = (1000 - position) / 10, so 1000 is 0 % and 0 is 100 %.
    // The value is held between -10 % and 110 %, as -5000 shows. State 1 begins at -2.5 % and
    // state 4 at 106.3 %, while -2.4 % and 106.2 % are still 0.
    const struct {
        std::int32_t position;
        float value;
        std::uint8_t state;
    } cases[] = {
        {1000, 0.0f, 0},  {0, 100.0f, 0},   {-62, 106.2f, 0},  {-63, 106.3f, 4},   {-100, 110.0f, 4},
        {1024, -2.4f, 0}, {1025, -2.5f, 1}, {1100, -10.0f, 1}, {-5000, 110.0f, 4}, {500, 50.0f, 0},
    };
    for (const auto& c : cases) {
        panel.SetSliderPosition(7, c.position);
        // Moving a slider does not change the reading by itself. The cycle takes the picture of
        // the panel that GetAnalogInput then returns.
        cards.RunMeasuringCycle(1);
        float value = -1;
        EXPECT_EQ(cards.GetAnalogInput(7, &value), c.state) << c.position;
        EXPECT_NEAR(value, c.value, 1e-4) << c.position;
    }
    // An input without its range reads 0.0; inputs 20 to 39 are 0.0, state 0.
    const TAnalogInputConfig none{};
    cards.SetAnalogInputConfig(7, &none);
    cards.RunMeasuringCycle(1);
    float value = -1;
    EXPECT_EQ(cards.GetAnalogInput(7, &value), 0);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(cards.GetAnalogInput(25, &value), 0);
    EXPECT_EQ(value, 0.0f);
    // Ten table rows and the cycle after them make 11 events, all of which must reach the
    // measurement.
    ASSERT_TRUE(Eventually([&] { return measurement->Count() == 11; }));
}

TEST_F(IOCardsTest, DigitalCountsOnlyGrow) {
    // Only switching on counts: on, off, on gives 2. The later switch-off changes the state to 0
    // and leaves the count at 2.
    panel.ClickDigitalInput(13, true);
    panel.ClickDigitalInput(13, false);
    panel.ClickDigitalInput(13, true);
    cards.RunMeasuringCycle(1);
    std::uint16_t count = 0;
    std::uint8_t state = 0;
    EXPECT_EQ(cards.GetDigitalInput(13, &count, &state), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(state, 1);
    panel.ClickDigitalInput(13, false);
    cards.RunMeasuringCycle(1);
    cards.GetDigitalInput(13, &count, &state);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(state, 0);
    ASSERT_TRUE(Eventually([&] { return measurement->Count() == 2; }));
}

TEST_F(IOCardsTest, CardTypesComeFromTheOptions) {
    EXPECT_EQ(cards.GetCardType(3), 4u) << "not yet read";
    // The power supply option gives the type of slot 0: 1 becomes 3, and 0 stays 0. The five slot
    // options give slots 1 to 5. In the first four, the non-zero values 1, 2 and 7 all become type
    // 1. The last one tells 1 from 2 and turns 3 into 0.
    const struct {
        std::array<std::int32_t, 5> slots;
        std::int32_t powerSupply;
        std::array<std::uint32_t, 6> types;
    } cases[] = {
        {{1, 1, 1, 1, 2}, 1, {3, 1, 1, 1, 1, 2}},
        {{0, 7, 2, 0, 1}, 0, {0, 0, 1, 1, 0, 1}},
        {{1, 0, 0, 0, 3}, 1, {3, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        platform::HardwareOptions options;
        options.slot = c.slots;
        options.powerSupply = c.powerSupply;
        panel.SetOptions(options);
        // Changed options take effect only when the cards are read again.
        EXPECT_EQ(cards.ReadAllCardTypes(), 1u);
        for (std::uint32_t slot = 0; slot < 6; ++slot) EXPECT_EQ(cards.GetCardType(slot), c.types[slot]) << slot;
        const TCardInfo* info = cards.ReadCardInfo(5);
        EXPECT_TRUE(std::all_of(info->rest, info->rest + sizeof info->rest, [](std::uint8_t b) { return b == 0; }));
    }
    // A slot out of range still gives a valid pointer, to an entry of type 0, so callers need no
    // null check.
    EXPECT_EQ(cards.ReadCardInfo(6)->type, 0u);
    EXPECT_EQ(cards.GetCardType(6), 0u);
}

TEST_F(IOCardsTest, OutputsRelaysAndDisplay) {
    // Only the output named by the second argument changes. The other keeps its initial text,
    // which has another format than a written value.
    EXPECT_EQ(cards.SetAnalogOutput(9, 1, 12.0f), 0u);
    EXPECT_EQ(panel.AnalogOutText(1).value(), "   12.00 mA");
    EXPECT_EQ(panel.AnalogOutText(0).value(), "0.0 mA");

    // SetRelay only stores the state, and UpdateRelayLamps brings it to the panel. The change
    // count is taken in between: relay 4 was off already, so only lamp 3 counts as a change.
    cards.SetRelay(3, 1);
    cards.SetRelay(4, 0);
    std::uint64_t before = panel.ChangeCount();
    cards.UpdateRelayLamps();
    EXPECT_TRUE(panel.RelayLamp(3).value());
    EXPECT_FALSE(panel.RelayLamp(4).value());
    EXPECT_EQ(panel.ChangeCount(), before + 1);
    before = panel.ChangeCount();
    cards.UpdateRelayLamps();  // nothing changed, nothing written
    EXPECT_EQ(panel.ChangeCount(), before);

    // Any brightness is reduced to on or off here: 50 reads as on, 0 as off.
    cards.SetDisplayBrightness(50);
    EXPECT_EQ(cards.IsDisplayOn(), 1);
    cards.SetDisplayBrightness(0);
    EXPECT_EQ(cards.IsDisplayOn(), 0);
}

// The relay test and the relay simulation switch relays by card and mask
// (card 0 relays 1 to 6, card 5 relays 7 to 12); the lamps follow at once.
TEST_F(IOCardsTest, RelaysSwitchedByCardAndMaskLightTheirLamps) {
    // The second argument selects relays by bit, the third gives their new states. Mask 0x05 picks
    // bits 0 and 2, and 0x01 switches the first on and the other off.
    EXPECT_EQ(cards.Op33(0, 0x05, 0x01), 0u);
    EXPECT_TRUE(panel.RelayLamp(0).value());
    EXPECT_FALSE(panel.RelayLamp(2).value());
    // Card 5 begins at relay index 6, so bits 4 and 5 of mask 0x30 are indexes 10 and 11. The
    // value 0x20 has only bit 5 set, which lights lamp 11.
    EXPECT_EQ(cards.Op33(5, 0x30, 0x20), 0u);
    EXPECT_FALSE(panel.RelayLamp(10).value());
    EXPECT_TRUE(panel.RelayLamp(11).value());
    EXPECT_EQ(cards.Op33(3, 0x3F, 0x3F), 0u);  // no card with relays: nothing
    for (std::size_t r = 0; r < 12; ++r) EXPECT_EQ(panel.RelayLamp(r).value(), r == 0 || r == 11) << r;
    EXPECT_EQ(cards.Op33(0, 0x01, 0x00), 0u);
    EXPECT_FALSE(panel.RelayLamp(0).value());
}

TEST_F(IOCardsTest, IndexesOutOfRangeAreIgnoredOrGiveNoValue) {
    const TAnalogInputConfig config = Range(5.0f, 6.0f);
    // 20 and 39 are analog inputs that exist but take no range: they read 0.0 with state 0. From
    // 40 on there is no input, and the state is 4.
    for (std::uint16_t index : {20, 39, 40, 41, 1000, 65535}) {
        cards.SetAnalogInputConfig(index, &config);
        float value = -1;
        const std::uint8_t state = cards.GetAnalogInput(index, &value);
        EXPECT_EQ(value, 0.0f) << index;
        EXPECT_EQ(state, index < 40 ? 0 : 4) << index;
        std::uint16_t count = 7;
        std::uint8_t digital = 7;
        // There are 14 digital inputs, 0 to 13, so 20 - 6 = 14 is the first index beyond them. A
        // refusal gives 1 and clears both outputs.
        EXPECT_EQ(cards.GetDigitalInput(index < 40 ? index - 6 : index, &count, &digital), 1u) << index;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(digital, 0);
        // Likewise 20 - 8 = 12 is the first index after the 12 relays. The return value is 0 even
        // then, so only the dark lamps at the end prove that nothing was switched.
        EXPECT_EQ(cards.SetRelay(index - 8, 1), 0u);
        EXPECT_EQ(cards.SetAnalogOutput(0, index, 1.0f), 0u);
        EXPECT_EQ(cards.GetCardType(index), 0u);
    }
    // Null is accepted for the configuration and for every output pointer. The state is still
    // returned.
    cards.SetAnalogInputConfig(0, nullptr);
    EXPECT_EQ(cards.GetAnalogInput(0, nullptr), 0);
    EXPECT_EQ(cards.GetDigitalInput(0, nullptr, nullptr), 0u);
    cards.UpdateRelayLamps();
    for (std::size_t r = 0; r < 12; ++r) EXPECT_FALSE(panel.RelayLamp(r).value()) << r;
}

TEST_F(IOCardsTest, TestDataMeasuresEachStepsOwnInputs) {
    constexpr std::uint32_t kSeconds = 30;
    StepSimulation simulation(panel);
    PrepareTestData(simulation, kSeconds);
    // Set to 70 % so that a first cycle with value 0 proves that the simulation was stopped and
    // reset before the inputs were measured.
    panel.SetSliderPosition(0, 300);
    // The clock stands at 7 tenths, while the generated cycles must count their own ticks from 0
    // to 9.
    clock.tenths = 7;

    cards.StartUpdate();
    PumpMainThread();
    // One second too many is enough to be refused, and a refused request must not delete the
    // measured data.
    auto* request = new evTestData(kSeconds + 1);  // above the bound: refused
    ASSERT_TRUE(cards.GenerateEvent(request, RtOSEventGenerationParams()));
    testing::internal::CaptureStderr();
    PumpMainThread();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    EXPECT_EQ(measurement->deletes.load(), 0);

    ASSERT_TRUE(cards.GenerateEvent(new evTestData(kSeconds), RtOSEventGenerationParams()));
    PumpMainThread();
    // The restart event comes behind the generated cycles in the same queue, so once it is counted
    // all of them have been recorded.
    ASSERT_TRUE(Eventually([&] { return measurement->restarts.load() == 1; }));
    EXPECT_EQ(measurement->deletes.load(), 1);
    EXPECT_EQ(simulation.calls, (std::vector<std::string>{"stop", "start"}));
    const std::vector<Cycle> cycles = measurement->Cycles();
    // Ten cycles for each second, 300 in all. They end just before now: the last one, j = 299, has
    // the time Now() - 30 + 29 = Now() - 1 and tick 9.
    ASSERT_EQ(cycles.size(), 10 * kSeconds);
    for (std::size_t j = 0; j < cycles.size(); ++j) {
        EXPECT_EQ(cycles[j].time, Now() - kSeconds + j / 10) << j;
        EXPECT_EQ(cycles[j].tick, j % 10) << j;
        EXPECT_NEAR(cycles[j].value0, static_cast<float>(j), 1e-3) << j;  // the picture before step j+1
        EXPECT_EQ(cycles[j].digital0, j % 2) << j;
    }
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::Updating);
    ManualTick();
    PumpMainThread();
    // The next regular tick sends cycle 301. The slider has done 300 steps and stands at 700,
    // which is 30 % or 300.0.
    ASSERT_TRUE(Eventually([&] { return measurement->Count() == 10 * kSeconds + 1; }));
    EXPECT_NEAR(measurement->Cycles().back().value0, static_cast<float>(10 * kSeconds), 1e-3)
        << "the live picture again";
    cards.StopUpdate();
    PumpMainThread();
}

// A reader on another thread (the test probe reads the cards every 100 ms)
// while test data is generated: it reads the live picture, never the event
// the measurement is handling and may end at any moment; each generated
// cycle still measures its own picture.
TEST_F(IOCardsTest, AReaderOnAnotherThreadReadsTheLivePictureWhileTestDataRuns) {
    // Long enough to overlap with the reader: 3000 cycles. The slider goes from 1000 to its end at
    // -100, so the value grows for 1100 steps and then stays at 1100.
    constexpr std::uint32_t kSeconds = 300;
    StepSimulation simulation(panel);
    PrepareTestData(simulation, kSeconds);
    cards.StartUpdate();
    PumpMainThread();
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> reads{0};
    // The values are thrown away, because the live picture changes during the run. What matters is
    // that reading at the same time neither disturbs the run nor touches an event that is being
    // freed.
    std::thread probe([&] {
        while (!stop.load()) {
            float value = 0.0f;
            std::uint16_t count = 0;
            std::uint8_t state = 0;
            cards.GetAnalogInput(0, &value);
            cards.GetDigitalInput(0, &count, &state);
            reads.fetch_add(1);
        }
    });
    ASSERT_TRUE(cards.GenerateEvent(new evTestData(kSeconds), RtOSEventGenerationParams()));
    PumpMainThread();
    // The outcome is stored and asserted only after the join. Leaving the test with a running
    // std::thread object would end the whole process.
    const bool ended = Eventually([&] { return measurement->restarts.load() == 1; });
    stop = true;
    probe.join();
    ASSERT_TRUE(ended);
    EXPECT_GT(reads.load(), 0u);
    const std::vector<Cycle> cycles = measurement->Cycles();
    ASSERT_EQ(cycles.size(), 10 * kSeconds);
    // The slider stops at its end (1100 steps); the picture of each step before.
    for (std::size_t j = 0; j < cycles.size(); ++j)
        EXPECT_NEAR(cycles[j].value0, static_cast<float>(std::min<std::size_t>(j, 1100)), 1e-3) << j;
    cards.StopUpdate();
    PumpMainThread();
}

// The front panel's own input simulation: held, stepped and released as the
// shell does it on the panel model.
class PanelSimulation : public IInputSimulation {
public:
    explicit PanelSimulation(platform::FrontPanel& panel) : panel(panel) {}
    // Turns the timer off and locks the box first, so nothing else moves the sliders during the
    // run. The tag is 1 only around ApplySimulationBox.
    void StopInputSimulation() override {
        panel.SetSimulationTimer(false);
        panel.SetSimulationBoxEnabled(false);
        panel.SetSimulationBoxTag(1);
        panel.SetSimulationBoxChecked(true);
        panel.ApplySimulationBox();
        panel.SetSimulationBoxTag(0);
        panel.SetSlidersToStartValues();
        // Keeps the state of the panel during the hold, because the restart has changed it again
        // by the time the test can look.
        held = panel.Simulation();
    }
    void StepInputSimulation() override { panel.StepSimulation(); }
    // Leaves the tick in the box as it is, so the simulation stays selected and goes on with the
    // timer.
    void StartInputSimulation() override {
        panel.SetSimulationTimer(true);
        panel.SetSimulationBoxEnabled(true);
    }
    platform::FrontPanel& panel;
    platform::SimulationView held;
};

TEST_F(IOCardsTest, TestDataMeasuresTheWaveformStepByStep) {
    constexpr std::uint32_t kSeconds = 20;
    PanelSimulation simulation(panel);
    SetHalInputSimulation(&simulation);
    const TAnalogInputConfig config = Range(0.0f, 1000.0f);
    for (std::uint16_t input : {0, 1, 4}) cards.SetAnalogInputConfig(input, &config);
    cards.SetTestDataLimits({kSeconds, 3});
    panel.SetSliderPosition(0, 300);  // the hold starts every input at 0 %
    cards.StartUpdate();
    PumpMainThread();
    ASSERT_TRUE(cards.GenerateEvent(new evTestData(kSeconds), RtOSEventGenerationParams()));
    PumpMainThread();
    ASSERT_TRUE(Eventually([&] { return measurement->restarts.load() == 1; }));
    EXPECT_TRUE(simulation.held.boxChecked);
    EXPECT_FALSE(simulation.held.boxEnabled);
    EXPECT_FALSE(simulation.held.timerOn);
    EXPECT_FALSE(simulation.held.slidersEnabled);
    const std::vector<Cycle> cycles = measurement->Cycles();
    ASSERT_EQ(cycles.size(), 10 * kSeconds);
    // 0.2 % of 1000 is 2.0 per step, so the last cycle, j = 199, reads 398.0. The first one is
    // taken before any step and reads 0.
    for (std::size_t j = 0; j < cycles.size(); ++j) {
        // Cycle j measures the sliders after j steps: Analog 1 rises 0.2 % a step.
        EXPECT_NEAR(cycles[j].value0, 2.0f * static_cast<float>(j), 1e-3) << j;
    }
    const platform::SimulationView after = panel.Simulation();
    EXPECT_TRUE(after.boxChecked);
    EXPECT_TRUE(after.boxEnabled);
    EXPECT_TRUE(after.timerOn) << "the simulation runs on";
    cards.StopUpdate();
    PumpMainThread();
}

// Dispatches the first event of the framework main thread's queue; false when it is empty.
bool PumpOneMainEvent() {
    RtMainThread* main = RtMainThread::Instance(false);
    RtEvent* event = main->GetEventQueue()->Get();
    if (event == nullptr) return false;
    main->Dispatch(event);
    return true;
}

TEST_F(IOCardsTest, TestDataOfZeroSecondsGivesTenCyclesAtNow) {
    cards.StartUpdate();
    PumpMainThread();
    // A length of 0 is not refused and still gives one second's worth of cycles. All of them carry
    // the time Now(), with ticks from 0 to 9.
    ASSERT_TRUE(cards.GenerateEvent(new evTestData(0), RtOSEventGenerationParams()));
    PumpMainThread();
    ASSERT_TRUE(Eventually([&] { return measurement->restarts.load() == 1; }));
    const std::vector<Cycle> cycles = measurement->Cycles();
    ASSERT_EQ(cycles.size(), 10u);
    for (std::size_t j = 0; j < cycles.size(); ++j) {
        EXPECT_EQ(cycles[j].time, Now()) << j;
        EXPECT_EQ(cycles[j].tick, j) << j;
    }
    EXPECT_EQ(measurement->deletes.load(), 1);
    cards.StopUpdate();
    PumpMainThread();
}

// A long run is generated in slices: between them the main thread handles
// its other events (here a timeout of another object, as the clock's tick),
// the regular cycle sends nothing, and a shutdown ends the run.
TEST_F(IOCardsTest, TestDataRunsInSlicesAndEndsAtShutdown) {
    // A full day is 86400 seconds or 864000 cycles, far more than the few slices handled here can
    // produce.
    cards.SetTestDataLimits({24 * 3600, 3, 2});
    cards.StartUpdate();
    PumpMainThread();
    ASSERT_TRUE(cards.GenerateEvent(new evTestData(24 * 3600), RtOSEventGenerationParams()));
    // Handles the request itself, after which the cards must report that they are generating and
    // not have finished the run in one go.
    ASSERT_TRUE(PumpOneMainEvent());
    ASSERT_EQ(cards.GetState(), C_HAL_IOCards::State::GeneratingTestData);

    fwtest::Recorder ticker(RtMainThread::Instance(false));
    ticker.StartBehaviour();
    // Becomes due with the next tick. It has to find its way through the main queue between the
    // slices.
    RtMainThread::Instance(false)->ScheduleTimeout(100, 7, &ticker);
    ManualTick();
    std::size_t ticks = 0;
    // The loop ends as soon as the timeout arrives. The limit of 50 events turns a starved queue
    // into a failure instead of an endless loop.
    for (int n = 0; n < 50 && ticks == 0; ++n) {
        ASSERT_TRUE(PumpOneMainEvent());
        ticks += ticker.Take().size();
    }
    EXPECT_EQ(ticks, 1u) << "the main thread went on while test data was generated";
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::GeneratingTestData);
    ASSERT_TRUE(Eventually([&] { return measurement->Count() > 0; }));
    const std::size_t generated = measurement->Count();
    // Less than one hour's worth, 36000 cycles, which shows that the day was not generated in one
    // piece.
    EXPECT_LT(generated, 10u * 3600) << "a slice is short";

    FireNotification();  // the alive flag is cleared: the run ends at its next slice
    PumpMainThread();
    SetShutdownPending();
    EXPECT_EQ(cards.GetState(), C_HAL_IOCards::State::Stopped);
    ManualTick();
    PumpMainThread();
    // A run cut short by the shutdown sends no restart to the measurement, unlike one that reaches
    // its end.
    EXPECT_EQ(measurement->restarts.load(), 0);
    // The margin of 100 allows for cycles that were on their way to the measurement thread when
    // the count was taken.
    EXPECT_LT(measurement->Count(), generated + 100) << "no further slices, no regular cycle";
}

// Moves the panel, switches outputs and runs cycles from three threads at once, while the
// measurement reads on a fourth. No clock is linked, as RunMeasuringCycle is given its time.
TEST(IOCardsConcurrency, PanelMovesWhileCyclesReadAndLampsSwitch) {
    platform::FrontPanel panel;
    SetHalFrontPanel(&panel);
    C_HAL_IOCards cards;
    auto* thread = new RtThread("thrMeasurement");
    auto measurement = std::make_unique<FakeMeasurement>(thread, cards);
    cards.LinkMeasurement(measurement.get());
    thread->Start(false);
    PumpMainThread();
    std::atomic<bool> stop{false};
    std::thread user([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Runs through positions -100 to 1099 on all 20 sliders, so values beyond both limits
            // of the normal range occur as well.
            panel.SetSliderPosition(static_cast<std::size_t>(i % 20), i % 1200 - 100);
            panel.ClickDigitalInput(static_cast<std::size_t>(i % 14), i % 3 == 0);
        }
    });
    std::thread relays([&] {
        for (int i = 0; !stop.load(); ++i) {
            cards.SetRelay(static_cast<std::uint16_t>(i % 12), static_cast<std::uint8_t>(i & 1));
            cards.UpdateRelayLamps();
            cards.SetAnalogOutput(0, static_cast<std::uint16_t>(i & 1), static_cast<float>(i % 20));
        }
    });
    constexpr int kCycles = 2000;
    for (int i = 0; i < kCycles; ++i) cards.RunMeasuringCycle(static_cast<std::uint64_t>(i + 1));
    // Every cycle must arrive exactly once. EXPECT is used because an ASSERT would return here and
    // leave both threads unjoined.
    EXPECT_TRUE(Eventually([&] { return measurement->Count() == kCycles; }));
    stop = true;
    user.join();
    relays.join();
    // The same order as in the fixture: unlink, end the thread, and only then free the measurement
    // and the thread object.
    cards.LinkMeasurement(nullptr);
    thread->EndThread();
    SetHalFrontPanel(nullptr);
    measurement.reset();
    delete thread;
}

}  // namespace
