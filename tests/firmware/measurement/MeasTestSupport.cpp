/*
 * Sets up the framework with a hand-driven timer and runs a measurement engine on the test thread.
 * Events go into the engine's queue through Send and are consumed by Pump before it returns.
 * Timeouts advance only through ManualTick, and what they queue waits for the next Pump.
 * InitFramework has to succeed before an engine is made.
 */
#include "MeasTestSupport.hpp"

#include "firmware/core/DateTime.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/rtframework.hpp"

namespace meastest {

fwtest::ManualTickFactory& Factory() {
    static fwtest::ManualTickFactory factory;
    return factory;
}

namespace {

// Copies at most 40 characters and then the terminator, so out needs room for 41.
void Copy(char16_t* out, const char16_t* text) {
    int i = 0;
    for (; text[i] != 0 && i < 40; ++i) out[i] = text[i];
    out[i] = 0;
}

}  // namespace

// The hook goes in before RtInit, so that the framework takes its timer from this factory.
bool InitFramework() { return RtSetOSFactoryHook(&Factory()) && RtInit(0, 0, 0, 0, 100, 100, true); }

void ManualTick(int ticks) {
    for (int i = 0; i < ticks; ++i) Factory().GetTimer()->Fire();
}

TAnalogChannelSetup CurrentChannel(std::uint32_t errorBehaviour, std::int16_t errorRelay) {
    TAnalogChannelSetup s;
    s.signalType = 1;
    s.rangeType = 1;
    s.rangeStart = 0.0f;
    s.rangeEnd = 100.0f;
    s.errorBehaviour = errorBehaviour;
    s.errorRelay = errorRelay;
    Copy(s.eventText[kTextOpenCircuit], u"Open circuit!");
    Copy(s.eventText[kTextUnderRange], u"Under range!");
    Copy(s.eventText[kTextOverrange], u"Overrange!");
    Copy(s.eventText[kTextInvalidValue], u"Invalid value!");
    return s;
}

EngineFixture::EngineFixture() { MakeEngine(); }

EngineFixture::~EngineFixture() { DropEngine(); }

void EngineFixture::MakeEngine(bool simulatedCards) {
    store = std::make_unique<CSRAMMgr>(std::make_unique<VectorMemory>(image));
    SetSRAMMgr(store.get());
    // Without cards passed in, the engine creates simulated ones.
    engine = new CMeasurement(0, nullptr, 0, simulatedCards ? nullptr : &cards);
    engine->StoreItsIMeasurementSysMgr(&manager);
    engine->StoreItsIMemory(&memory);
    engine->LinkItsIMemory();
    engine->SetItsIRelais(&relais);
    engine->RtReactive::StartBehaviour();
}

void EngineFixture::DropEngine() {
    if (engine == nullptr) return;
    // Consume what is still queued (a pending poll timeout) before the engine goes.
    engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
    while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
    delete engine;
    engine = nullptr;
    SetSRAMMgr(nullptr);
    store.reset();
}

void EngineFixture::Pump() {
    while (RtEvent* event = engine->GetEventQueue()->Get()) engine->Dispatch(event);
}

void EngineFixture::Send(RtEvent* event) {
    ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(event));
    Pump();
}

void EngineFixture::StartRunning(std::uint64_t time) {
    Send(new evMeasurementStart());
    // Lets the poll timeout expire; the cycle may follow only once Pump has delivered it.
    ManualTick(2);
    Pump();
    Send(new evMeasCycle(time, 0, 0));
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kRunning);
}

void EngineFixture::Cycle(std::uint64_t time, std::uint8_t tick) { Send(new evMeasCycle(time, 0, tick)); }

// Time is advanced for the caller: 2 seconds from 100 send 20 cycles and leave 102, ready for the
// next call.
void EngineFixture::RunSeconds(std::uint64_t& time, int seconds) {
    for (int s = 0; s < seconds; ++s, ++time) {
        for (std::uint8_t tick = 0; tick < 10; ++tick) Cycle(time, tick);
    }
}

}  // namespace meastest

#ifndef MEAS_NO_TEST_MAIN
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Exit code 2 tells a failed framework start from failed tests.
    if (!meastest::InitFramework()) return 2;
    return RUN_ALL_TESTS();
}
#endif
