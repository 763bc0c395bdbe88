#pragma once
// Helpers of the measurement tests: cards, relays and manager fakes, an
// in-memory persistent store, and an engine driven event by event on the test
// thread (its own thread is never started; the test ticks the timer by hand).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeasFakeHardware.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "firmware/measurement/CAnalogCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeSysMgr.hpp"
#include "support/RecordingReceiver.hpp"
#include "tests/framework/ManualTick.hpp"

namespace meastest {

// Framework with a timer that only ManualTick advances.
bool InitFramework();
void ManualTick(int ticks = 1);
// The timer factory that makes ManualTick work; hand it to RtSetOSFactoryHook.
fwtest::ManualTickFactory& Factory();

class FakeRelais final : public IRelais {
public:
    bool request[12] = {};
    bool relay[12] = {};
    std::vector<std::string> calls;
    void UpdateRelays() override {
        for (int r = 0; r < 12; ++r) relay[r] = request[r];
    }
    void SwitchRelay(std::uint8_t r, std::uint8_t on) override {
        calls.push_back("SwitchRelay(" + std::to_string(r) + "," + std::to_string(on) + ")");
        if (r < 12) request[r] = on != 0;
    }
    void Reset() {
        for (bool& r : request) r = false;
        for (bool& r : relay) r = false;
        calls.clear();
    }
    void ClearRelays() override {
        for (bool& r : request) r = false;
    }
    std::uint8_t GetRelay(std::uint8_t r) override { return r < 12 && request[r] ? 1 : 0; }
    std::uint32_t GetRelayMode(std::uint8_t r) override { return r < 12 ? 0 : 2; }
    void SetupRelay(std::uint8_t, const std::uint32_t*, std::uint8_t) override {}
};

class FakeManager final : public FakeSysMgr<IMeasurementSysMgr> {};

// A 4-20 mA channel scaled 0 to 100 with the four event texts.
TAnalogChannelSetup CurrentChannel(std::uint32_t errorBehaviour = 0, std::int16_t errorRelay = 2);

// The engine with a store over `image`, fake cards, relays, manager and memory.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    // simulatedCards: the engine creates its own simulated cards instead of
    // taking the fake ones.
    void MakeEngine(bool simulatedCards = false);
    void DropEngine();
    // Queues an event to the engine and consumes every queued event.
    void Send(RtEvent* event);
    void Pump();
    // Start, the first poll, and the first cycle at `time` (tick 0).
    void StartRunning(std::uint64_t time);
    // Cycles from time (tick 0) for `seconds` whole seconds.
    void RunSeconds(std::uint64_t& time, int seconds);
    void Cycle(std::uint64_t time, std::uint8_t tick);
    CAnalogCh& Channel(int i) { return *engine->GetAnalogChannel(static_cast<std::uint16_t>(i)); }
    template <class Event>
    std::vector<const Event*> MemoryEvents() const {
        std::vector<const Event*> out;
        for (std::size_t i = 0; i < memory.ReceivedCount(); ++i) {
            const RtEvent* e = memory.Received(i);
            if (e->IsTypeOf(Event::kId)) out.push_back(static_cast<const Event*>(e));
        }
        return out;
    }

    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024);
    std::unique_ptr<CSRAMMgr> store;
    FakeCards cards;
    FakeRelais relais;
    FakeManager manager;
    FakeMemory memory;
    CMeasurement* engine = nullptr;
};

}  // namespace meastest
