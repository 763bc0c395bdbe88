// Limits, digital channels, outputs and relays inside the measuring cycle of
// the engine: control inputs that switch limits off, the relay at the cards,
// confirmation of a limit message, the output following its channel, and
// pulses counted into the totals.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "MeasLimitFakes.hpp"
#include "MeasPostings.hpp"
#include "MeasTestSupport.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

using namespace meastest;

namespace {

constexpr std::uint16_t kAnalog1 = 1;    // channel number of analog channel 0
constexpr std::uint16_t kDigital1 = 41;  // channel number of digital channel 0

class EngineLimitTest : public ::testing::Test {
protected:
    EngineLimitTest() {
        engine = new CMeasurement(0, &format, 0, &cards);
        TAnalogChannelSetup analog = CurrentChannel();
        engine->SetupAnalogChannel(0, &analog);
        TLimitSetup limit;
        limit.type = CLimit::kUpper;
        limit.setPoint = 50.0f;
        limit.hysteresisKind = 1;
        limit.relayNumber = 3;
        limit.saveEvent = 1;
        limit.acknowledge = 1;
        limit.relayAfterAcknowledge = 1;
        limit.channelName = u"Boiler";
        limit.channelUnit = u"bar";
        limit.decimals = 1;
        EXPECT_TRUE(engine->SetupLimit(0, limit, kAnalog1));
        EXPECT_TRUE(engine->SetupLimit(12, limit, kAnalog1));
        EXPECT_FALSE(engine->SetupLimit(100, limit, kAnalog1));
    }
    ~EngineLimitTest() override {
        engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
        while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
        delete engine;
        SetSRAMMgr(nullptr);
    }
    // Through the chart: start, the first poll and the first cycle.
    void StartRunning() {
        engine->RtReactive::StartBehaviour();
        Send(new evMeasurementStart());
        ManualTick(2);
        Pump();
        Cycle(cards.value[0]);
        ASSERT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    }
    void Send(RtEvent* event) {
        ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(event));
        Pump();
    }
    void Pump() {
        while (RtEvent* event = engine->GetEventQueue()->Get()) engine->Dispatch(event);
    }
    void Control(std::uint16_t digital, std::uint32_t action, std::int16_t limit = -1) {
        TDigitalChannelSetup setup;
        setup.function = TDigitalChannelSetup::kControlInput;
        setup.controlAction = action;
        setup.limit = limit;
        EXPECT_TRUE(engine->SetupDigitalChannel(digital, &setup));
    }
    void Cycle(float value) {
        cards.value[0] = value;
        if (engine->GetChartState() == CMeasurement::kNoState)
            engine->MeasureCycle(time, 0, tick);
        else
            Send(new evMeasCycle(time, 0, tick));
        if (++tick == 10) {
            tick = 0;
            ++time;
        }
    }
    std::uint8_t LimitFlag() const {
        std::uint8_t fault = 0, spare = 0, limit = 0;
        engine->GetFlags(&fault, &spare, &limit);
        return limit;
    }

    StoreOverVector storage;
    vt::params::ModuleFormat format = [] {
        vt::params::ModuleFormat f;
        f.language = vt::params::kGerman;
        f.logLanguage = vt::params::kEnglish;
        f.decimalSeparator = '.';
        return f;
    }();
    FakeCards cards;
    Postings posts;
    CMeasurement* engine = nullptr;
    std::uint64_t time = 3'918'000'000;
    std::uint8_t tick = 0;
};

TEST_F(EngineLimitTest, ViolationSwitchesTheRelayAtTheCards) {
    Cycle(40.0f);
    EXPECT_EQ(cards.relay[2], 0);
    EXPECT_EQ(LimitFlag(), 0);
    Cycle(60.0f);
    EXPECT_EQ(cards.relay[2], 1);
    EXPECT_EQ(LimitFlag(), 1);
    EXPECT_EQ(engine->GetRelais()->GetRelay(2), 1);
    ASSERT_EQ(posts.Entries().size(), 2u);  // limits 0 and 12
    EXPECT_EQ(Narrow(posts.Entries()[0]->text), "Boiler >  50.0 bar");
    EXPECT_EQ(posts.Messages()[1]->limit, 12);
    // The channel shows the upper set point in the next publication.
    Cycle(60.0f);
    double v = 0;
    std::uint16_t status = 0;
    static_cast<IChannel*>(engine->GetChannel(kAnalog1))->GetValue(&v, &status);
    EXPECT_EQ(status & 0x10, 0x10);
}

TEST_F(EngineLimitTest, ControlInputsSwitchLimitsOff) {
    Control(0, TDigitalChannelSetup::kSingleLimit, 12);
    cards.digitalState[0] = 1;
    Cycle(60.0f);
    EXPECT_EQ(posts.Entries().size(), 2u);
    cards.digitalState[0] = 0;  // limit 12 off: its OFF entry, limit 0 stays
    Cycle(60.0f);
    ASSERT_EQ(posts.Entries().size(), 3u);
    EXPECT_EQ(posts.Entries()[2]->detail, 2u);
    EXPECT_EQ(LimitFlag(), 1);

    Control(1, TDigitalChannelSetup::kLimitMonitoring);
    cards.digitalState[1] = 0;
    Cycle(60.0f);
    EXPECT_EQ(LimitFlag(), 0);
    EXPECT_EQ(posts.Entries().size(), 4u);  // limit 0 switched off too
    cards.digitalState[1] = 1;
    Cycle(60.0f);
    EXPECT_EQ(LimitFlag(), 1);
}

TEST_F(EngineLimitTest, ConfirmedMessageReleasesTheHeldRelay) {
    StartRunning();
    Cycle(60.0f);
    Cycle(40.0f);
    EXPECT_EQ(cards.relay[2], 1);           // held for the acknowledgement
    Send(new evLimitMsgConfirmed(0x0100));  // only the low byte counts: limit 0
    Cycle(40.0f);
    EXPECT_EQ(cards.relay[2], 1);        // limit 12 still waits
    Send(new evLimitMsgConfirmed(100));  // no such limit
    Send(new evLimitMsgConfirmed(12));
    Cycle(40.0f);
    EXPECT_EQ(cards.relay[2], 0);
}

// Clearing the unconfirmed message is safe in every state: a confirmation
// while the measurement is stopped (a restart, a calibration) is not lost.
TEST_F(EngineLimitTest, AConfirmationWhileStoppedIsKept) {
    StartRunning();
    Cycle(60.0f);
    Cycle(40.0f);
    ASSERT_EQ(cards.relay[2], 1);
    Send(new evMeasurementStop());
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kIdle);
    Send(new evLimitMsgConfirmed(0));
    Send(new evLimitMsgConfirmed(12));
    Send(new evMeasurementStart());
    ManualTick(2);
    Pump();
    for (int n = 0; n < 10 && engine->GetChartState() != CMeasurement::kRunning; ++n) Cycle(40.0f);
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    Cycle(40.0f);
    EXPECT_EQ(cards.relay[2], 0);
}

TEST_F(EngineLimitTest, OutputsFollowTheirChannel) {
    EXPECT_TRUE(engine->SetupOutput(0, COutput::kCurrent4To20, kAnalog1, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(engine->SetupOutput(2, COutput::kCurrent4To20, kAnalog1, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0));
    cards.log.clear();
    Cycle(50.0f);
    EXPECT_EQ(cards.log, (std::vector<std::string>{"I5 0 12.00", "P5 1 0 0 0"}));  // output 1 is off
    TDigitalChannelSetup pulses;
    pulses.function = TDigitalChannelSetup::kPulseCounter;
    pulses.pulseWeight = 0.5f;
    engine->SetupDigitalChannel(2, &pulses);
    EXPECT_TRUE(engine->SetupPulseOutput(1, COutput::kPulses, kDigital1 + 2, 1.0f, 1, 0));
    cards.digitalCount[2] = 100;
    Cycle(50.0f);
    cards.digitalCount[2] = 130;
    Cycle(50.0f);
    double total = 0;
    std::uint16_t status = 0;
    engine->GetChannel(kDigital1 + 2)->GetKindValue(9, &total, &status);
    EXPECT_DOUBLE_EQ(total, 15.0);
    // The output takes the quantity of the last cycle in the cycle after it was counted.
    Cycle(50.0f);
    EXPECT_NE(std::find(cards.log.begin(), cards.log.end(), "P5 1 15 6000 3000"), cards.log.end());
}

// The queries the setup handlers and screens ask: which control action has a
// high input (as of the last cycle), the state and hardware of one input.
TEST_F(EngineLimitTest, ControlInputQueries) {
    struct Case {
        const char* what;
        std::uint32_t function;
        std::uint32_t action;
        std::uint8_t state;
        std::uint8_t blockSetup, screensaver, blockKeys;
    } cases[] = {
        {"block set up, high", TDigitalChannelSetup::kControlInput, TDigitalChannelSetup::kBlockSetup, 1, 1, 0, 0},
        {"block set up, low", TDigitalChannelSetup::kControlInput, TDigitalChannelSetup::kBlockSetup, 0, 0, 0, 0},
        {"screensaver, high", TDigitalChannelSetup::kControlInput, TDigitalChannelSetup::kScreensaverOn, 1, 0, 1, 0},
        {"block keys, high", TDigitalChannelSetup::kControlInput, TDigitalChannelSetup::kBlockKeyboard, 1, 0, 0, 1},
        {"another action, high", TDigitalChannelSetup::kControlInput, TDigitalChannelSetup::kTimeSynchronization, 1, 0,
         0, 0},
        // The action of an input that is no control input is left over from an earlier setup.
        {"no control input, high", TDigitalChannelSetup::kOnOffEvent, TDigitalChannelSetup::kBlockSetup, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TDigitalChannelSetup setup;
        setup.function = c.function;
        setup.controlAction = c.action;
        ASSERT_TRUE(engine->SetupDigitalChannel(13, &setup));
        cards.digitalState[13] = c.state;
        Cycle(40.0f);
        EXPECT_EQ(engine->IsBlockSetupInputHigh(), c.blockSetup) << c.what;
        EXPECT_EQ(engine->IsScreensaverInputHigh(), c.screensaver) << c.what;
        EXPECT_EQ(engine->IsBlockKeysInputHigh(), c.blockKeys) << c.what;
        EXPECT_EQ(engine->GetDigitalState(13), c.state) << c.what;
    }
    // One high input of two with the same action is enough.
    Control(0, TDigitalChannelSetup::kBlockSetup);
    Control(1, TDigitalChannelSetup::kBlockSetup);
    cards.digitalState[0] = 0;
    cards.digitalState[1] = 1;
    Cycle(40.0f);
    EXPECT_EQ(engine->IsBlockSetupInputHigh(), 1);
    EXPECT_EQ(engine->GetDigitalState(0), 0);
    EXPECT_EQ(engine->GetDigitalState(1), 1);
    EXPECT_EQ(engine->GetDigitalState(14), 0) << "no such input";
    EXPECT_EQ(engine->GetDigitalState(255), 0) << "no such input";

    // Hardware: the six inputs of the power supply, and the eight of a digital card in slot 5.
    cards.cardType[0] = 3;
    cards.cardType[5] = 2;
    engine->MarkAvailableChannels();
    EXPECT_EQ(engine->IsDigitalHardwarePresent(0), 1);
    EXPECT_EQ(engine->IsDigitalHardwarePresent(13), 1);
    EXPECT_EQ(engine->IsDigitalHardwarePresent(14), 0);
    EXPECT_EQ(engine->IsDigitalHardwarePresent(0xFFFF), 0);
}

TEST_F(EngineLimitTest, BatchTextsAreCutToTwentyUnitsAndSurviveARestart) {
    char16_t text[IMeasurement::kBatchTextCapacity];
    engine->SetBatchText1(0, u"Batch name");
    engine->SetBatchText2(3, u"123456789012345678901234");  // 24 units: the last 4 are cut
    engine->SetBatchText3(3, u"Line 2");
    engine->SetBatchText1(4, u"no such batch");
    engine->SetBatchText3(0, nullptr);
    engine->GetBatchText1(0, text);
    EXPECT_EQ(std::u16string(text), u"Batch name");
    engine->GetBatchText2(3, text);
    EXPECT_EQ(std::u16string(text), u"12345678901234567890");
    engine->GetBatchText3(3, text);
    EXPECT_EQ(std::u16string(text), u"Line 2");
    engine->GetBatchText2(0, text);
    EXPECT_EQ(std::u16string(text), u"");
    text[0] = u'x';
    engine->GetBatchText1(4, text);
    EXPECT_EQ(std::u16string(text), u"") << "another batch reads an empty text";
    // A shorter text replaces a longer one whole.
    engine->SetBatchText2(3, u"short");
    engine->GetBatchText2(3, text);
    EXPECT_EQ(std::u16string(text), u"short");

    // The engine built again over the same persistent memory finds them.
    engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
    delete engine;
    engine = new CMeasurement(0, &format, 0, &cards);
    engine->GetBatchText1(0, text);
    EXPECT_EQ(std::u16string(text), u"Batch name");
    engine->GetBatchText2(3, text);
    EXPECT_EQ(std::u16string(text), u"short");
}

// The totaliser setting of a digital input reaches the running counter of
// all four analyses on the engine's thread, never in the middle of a cycle.
TEST_F(EngineLimitTest, DigitalCounterIsSetOnTheEnginesThread) {
    StartRunning();
    const auto counterB = [&](std::uint16_t channel, std::int16_t analysis) {
        const std::uint8_t* entry = engine->GetAnalysisData()->GetDigitalEntry(channel, analysis, 0);
        return entry != nullptr ? meas::LoadField<double>(entry + CDigitalCh::kEntryCounterB) : -1.0;
    };
    engine->SetDigitalCounter(5, 1234.5);
    EXPECT_EQ(counterB(5, 0), 0.0) << "queued, not yet taken";
    engine->SetDigitalCounter(14, 99.0);  // no such input: nothing queued
    Pump();
    for (std::int16_t a = 0; a < 4; ++a) {
        EXPECT_EQ(counterB(5, a), 1234.5) << a;
        EXPECT_EQ(counterB(4, a), 0.0) << a;
    }
    EXPECT_EQ(engine->GetEventQueue()->Get(), nullptr);
}

// A menu thread asks the control inputs and the batch texts and sets the
// totaliser while the cycles run on the engine's thread and another thread
// writes the batch texts: it sees whole answers, and the last totaliser
// setting is the one that stays.
TEST_F(EngineLimitTest, MenuThreadQueriesWhileCyclesRun) {
    Control(0, TDigitalChannelSetup::kBlockSetup);
    const std::u16string texts[2] = {u"first batch name", u"second name here!!!!"};
    engine->SetBatchText1(2, texts[0].c_str());
    StartRunning();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    double lastCounter = 0.0;
    std::thread menu([&] {
        char16_t text[IMeasurement::kBatchTextCapacity];
        for (int n = 0; !done.load() || n < 100; ++n) {
            EXPECT_LE(engine->IsBlockSetupInputHigh(), 1);
            EXPECT_LE(engine->GetDigitalState(0), 1);
            EXPECT_EQ(engine->IsDigitalHardwarePresent(0), 0);
            engine->GetBatchText1(2, text);
            EXPECT_TRUE(text == texts[0] || text == texts[1]) << "a torn batch text";
            engine->SetBatchText1(2, texts[n % 2].c_str());
            lastCounter = n;
            engine->SetDigitalCounter(0, lastCounter);
            reads.fetch_add(1);
        }
    });
    while (reads.load() == 0) std::this_thread::yield();
    for (int c = 0; c < 300; ++c) {
        cards.digitalState[0] = static_cast<std::uint8_t>(c % 2);
        Cycle(40.0f);
        engine->SetBatchText1(2, texts[(c + 1) % 2].c_str());  // a service command writes too
    }
    done = true;
    menu.join();
    Pump();
    const std::uint8_t* entry = engine->GetAnalysisData()->GetDigitalEntry(0, 3, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(meas::LoadField<double>(entry + CDigitalCh::kEntryCounterB), lastCounter);
}

}  // namespace
