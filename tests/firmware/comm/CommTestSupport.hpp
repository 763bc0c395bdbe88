#pragma once
// The communication manager on a setup record of the test's own, with a fake
// main control manager (options, clock) and a measurement that answers from
// a table. Runs in the manual-tick process: the test thread is the framework
// main thread and moves framework time itself.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/comm/CCommunication.hpp"
#include "firmware/comm/CInstantValue.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeOptions.hpp"
#include "support/SRAMImage.hpp"
#include "tests/framework/FrameworkTestSupport.hpp"

namespace commtest {

// Answers GetActValue from the fake's table keyed by kind, index and
// selector; any other value reads 0 with status 0. Thread-safe.
class TableMeasurement : public FakeMeasurement {
public:
    void Set(std::uint32_t kind, std::uint16_t index, std::uint32_t selector, double value, std::uint16_t status) {
        SetActValue(kind, index, selector, value, status);
    }
};

// Framework time: ticks of 100 ms, each followed by the main thread's queue.
inline void Advance(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 100) {
        fwtest::ManualTick(1);
        fwtest::PumpMainThread();
    }
}

class CommFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetShutdownPending();
        setup.LoadDefaults();
        options.SetSerial("SN01234567");
        main.StoreItsIOptions(&options);
        main.StoreItsIClock(&clock);
        clock.now = 45678.5;
    }
    void TearDown() override {
        delete manager;
        manager = nullptr;
        fwtest::PumpMainThread();
    }

    // The manager on the record; linked to the fake main control manager
    // and the measurement when `linked`.
    CCommSysMgr* Make(bool linked = true) {
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        manager = new CCommSysMgr(0, 0, nullptr, store.get());
        manager->SetPVar(record);
        if (linked) {
            manager->LinkItsIMainSysMgr(&main);
            measurementManagerLinks();
        }
        manager->InitRelations();
        return manager;
    }
    // Hands the measurement to the instant values (the measurement manager's part).
    void measurementManagerLinks() { manager->GetInstantValue()->StoreItsIMeasurement(&measurement); }

    void Set(const char* name, std::uint16_t instance, double value) {
        // Numbers as they are stored; list values and integers as their entry.
        const bool set =
            setup.SetNumber(name, instance, value) || setup.SetU16(name, instance, static_cast<std::uint16_t>(value));
        ASSERT_TRUE(set) << name;
    }
    void SetText(const char* name, std::uint16_t instance, std::u16string_view text) {
        ASSERT_TRUE(setup.SetText(name, instance, text)) << name;
    }
    // An analog channel (from 0) switched on with a 4-20 mA signal.
    void AnalogOn(std::uint16_t channel) {
        Set("A_SIGNAL", channel, 1);
        Set("A_SIGRNG", channel, 1);
    }

    // A request to interpreter 0, as the service socket hands it over.
    std::string Ask(const std::string& request, std::uint8_t interpreter = 0) {
        CCmdInterpreter* cmd = manager->GetCommunication()->GetCCmdInterpreter(interpreter);
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = cmd->Dispatch(request.c_str(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        CInstantValueItem item;
        for (std::uint16_t i = 0; manager->GetInstantValue()->GetItem(i, item); ++i) ids.emplace_back(item.id);
        return ids;
    }

    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024);
    std::unique_ptr<CSRAMMgr> store;
    alignas(8) std::uint8_t record[56576] = {};
    SetupRecordAccess setup{record};
    FakeMainSysMgr main;
    FakeOptions options;
    FakeClock clock;
    TableMeasurement measurement;
    CCommSysMgr* manager = nullptr;
};

}  // namespace commtest
