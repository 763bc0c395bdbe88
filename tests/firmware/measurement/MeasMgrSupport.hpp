#pragma once
// The measurement manager with its engine on fake cards, a setup record at
// the setup module's defaults, and fakes of the main control manager, the
// storage side and the memory-deletion window. Both the manager's queue
// (the framework main thread's) and the engine's are pumped by the test,
// unless the engine runs on its own thread (then only the manager's is).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MeasTestSupport.hpp"
#include "firmware/core/IDeleteMemory.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace meastest {

class FakeDeleteMemory final : public IDeleteMemory, public RecordingReceiver {};

class ManagerFixture : public ::testing::Test {
protected:
    ManagerFixture();
    // engineThread: the engine consumes its events on its own thread.
    explicit ManagerFixture(bool engineThread);
    ~ManagerFixture() override;

    // Consumes every event queued to the manager and (without its own thread)
    // the engine.
    void Pump();
    void SendToManager(RtEvent* event);
    // From the ready report on: start, boards, first cycle; the main control
    // manager has evMeasurementRunning.
    void StartToRunning();
    void Cycle(std::uint8_t tick = 0);
    // The event ids the main control manager received since the last call.
    std::vector<std::int16_t> TakeMainEvents();
    void MakeManager();
    void DropManager();

    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024);
    std::unique_ptr<CSRAMMgr> store;
    alignas(8) std::uint8_t record[56576] = {};
    SetupRecordAccess setup{record};
    FakeCards cards;
    FakeMainSysMgr main;
    FakeClock clock;
    CMeasurementSysMgr* manager = nullptr;
    CMeasurement* engine = nullptr;
    std::uint64_t time = 3'900'000'000ull;
    bool engineThread = false;
};

}  // namespace meastest
