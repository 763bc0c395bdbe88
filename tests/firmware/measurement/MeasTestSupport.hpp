#pragma once
// Helpers of the measurement tests: cards, relays and manager fakes, an
// in-memory persistent store, and an engine driven event by event on the test
// thread (its own thread is never started; the test ticks the timer by hand).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

class FakeCards final : public I_HAL_IOCards {
 public:
  float value[40] = {};
  std::uint8_t state[40] = {};
  std::uint32_t cardType[6] = {};
  std::uint8_t digitalState[14] = {};
  std::uint16_t digitalCount[14] = {};
  float outputCurrent[2] = {-1.0f, -1.0f};  // the last current driven on each output
  struct Pulses {
    std::uint16_t count;
    std::uint32_t period, width;
  } lastPulses[2] = {};
  bool boardsReady = true;
  int measuringActiveCalls = 0;
  std::uint8_t measuringActive = 0;
  std::vector<int> configured;

  std::uint8_t GetAnalogInput(std::uint16_t input, float* v) override {
    if (input >= 40) return 0;
    *v = value[input];
    return state[input];
  }
  void SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig*) override { configured.push_back(input); }
  void Op03() override {}
  void Op04() override {}
  bool AreAllBoardsReady() override { return boardsReady; }
  std::uint32_t Op06() override { return 0; }
  std::uint32_t Op07() override { return 0; }
  std::uint32_t Op08() override { return 0; }
  std::uint32_t Op09() override { return 0; }
  std::uint32_t Op10() override { return 0; }
  std::uint32_t Op11() override { return 0; }
  std::uint32_t Op12() override { return 0; }
  std::uint32_t Op13() override { return 0; }
  std::uint32_t Op14() override { return 0; }
  std::uint32_t Op15() override { return 0; }
  std::uint32_t Op16() override { return 0; }
  std::uint32_t Op17() override { return 0; }
  std::uint32_t Op18() override { return 0; }
  std::uint32_t Op19() override { return 0; }
  std::uint32_t Op20() override { return 0; }
  std::uint32_t Op21() override { return 0; }
  std::uint32_t Op22() override { return 0; }
  std::uint32_t Op23() override { return 0; }
  std::uint16_t Op24() override { return 1; }
  bool SetMeasuringActive(std::uint8_t on) override {
    ++measuringActiveCalls;
    measuringActive = on;
    return true;
  }
  std::uint32_t Op26() override { return 0; }
  std::uint32_t SetAnalogOutput(std::uint32_t, std::uint16_t output, float mA) override {
    if (output < 2) outputCurrent[output] = mA;
    return 0;
  }
  std::uint32_t Op28() override { return 0; }
  std::uint16_t SetPulseOutput(std::uint32_t, std::uint16_t output, std::uint16_t count, std::uint32_t period,
                               std::uint32_t width, std::uint32_t) override {
    if (output < 2) lastPulses[output] = {count, period, width};
    return 0;
  }
  std::uint32_t Op30() override { return 0; }
  std::uint8_t brightness = 0;
  std::uint32_t SetDisplayBrightness(std::uint8_t percent) override {
    brightness = percent;
    return 0;
  }
  std::uint32_t Op32() override { return 0; }
  std::uint32_t Op33() override {
    ++relayOperations;
    return 0;
  }
  std::uint32_t Op34() override { return 0; }
  std::uint32_t Op35() override { return 0; }
  std::uint32_t GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* s) override {
    if (input >= 14) return 0;
    *count = digitalCount[input];
    *s = digitalState[input];
    return 0;
  }
  void Op37() override {}
  void Op38() override {}
  void Op39() override {}
  std::uint32_t SetRelay(std::uint16_t, std::uint8_t) override { return 0; }
  std::uint32_t GetCardType(std::uint32_t slot) override { return slot < 6 ? cardType[slot] : 0; }
  std::uint32_t Op42() override { return 0; }
  std::uint32_t Op43() override { return 0; }
  // Card records of slots 0 to 5, handed out only when the test gives them.
  bool cardInfoPresent = false;
  TCardInfo cardInfo[6] = {};
  int relayOperations = 0;
  const TCardInfo* ReadCardInfo(std::uint32_t slot) override {
    return cardInfoPresent && slot < 6 ? &cardInfo[slot] : nullptr;
  }
  bool Op45() override { return true; }
  std::uint32_t Op46() override { return 0; }
  std::uint32_t ReadAllCardTypes() override { return 1; }
  void Op48() override {}
  void Op49() override {}
  void StartUpdate() override {}
  void StopUpdate() override {}
  void BeginCycle() override {}
  void UpdateRelayLamps() override {}
  void Delay(std::uint32_t) override {}
};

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

// Battery-backed memory in a vector, kept across engines by the test.
class VectorImage final : public I_HAL_SRAM_Mgr {
 public:
  explicit VectorImage(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint8_t* GetLastAddress() override { return bytes_.data() + bytes_.size() - 1; }
  std::uint8_t* GetScratchBuffer() override {
    scratch_.resize(bytes_.size());
    return scratch_.data();
  }
  std::uint32_t GetSize() override { return static_cast<std::uint32_t>(bytes_.size()); }
  std::uint8_t* GetFirstAddress() override { return bytes_.data(); }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::vector<std::uint8_t> scratch_;
};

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
