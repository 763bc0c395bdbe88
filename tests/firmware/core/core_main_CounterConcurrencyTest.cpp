// The operating-time counters: the main control manager's second tick adds
// to them on its thread while the setup resets one ("UNIT_RT", "LCD_RT") and
// the main menu's device information reads them on another, holding the
// setup lock as the menus and the service writes do. The tick and a reset
// never lose each other's write, and none of them races another.

#include <atomic>
#include <cstring>
#include <thread>

#include "firmware/core/MainControlFixture.hpp"
#include "firmware/core/OperatingCounters.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "support/UnorderedHold.hpp"

namespace {

namespace params = vt::params;

class CounterConcurrencyTest : public MainControlTest {
protected:
    void SetUp() override {
        MainControlTest::SetUp();
        Construct();
        manager->Init(0);  // on the test's thread: a thread of the test plays the second ticks
        params::SetClockObject(parts.clock);
    }
    void TearDown() override {
        params::SetClockObject(nullptr);
        MainControlTest::TearDown();
    }
    // The reset as the setup makes it: the line set to "Yes", then its change handler.
    static void Reset(const char* name) {
        auto lock = params::LockSetup();
        params::ValueRecord& setup = params::LiveSetup();
        params::WriteValue(setup, name, 0, 1);
        params::ParamHandlersOf(params::SetupModule(), *params::ParamOf(setup, name))->onChanged(0);
    }
    // The main menu's device information opened, as the menu opens it (setup lock held).
    static void ShowDeviceInformation() {
        auto lock = params::LockSetup();
        const params::ModuleDesc& menu = params::MainMenuModule();
        for (const params::Record& record : menu.records)
            if (record.Name() == "MM_UNITINFO") params::NodeHandlersOf(menu, record)->onEnter(0);
    }
    static constexpr double kDay = 45678.0;
};

TEST_F(CounterConcurrencyTest, AResetMeetsTheSecondTick) {
    std::uint8_t* counters = parts.clock->GetCounters();
    constexpr int kSeconds = 2000;
    std::atomic<int> ready{0};
    const auto together = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
    };
    std::thread tick([&] {
        together();
        for (int s = 0; s < kSeconds; ++s) manager->OnSecond(kDay + (8 * 3600 + s) / 86400.0 + 1e-7);
    });
    together();
    for (int r = 0; r < kSeconds; ++r) Reset(r % 2 == 0 ? "UNIT_RT" : "LCD_RT");
    tick.join();
    // After the last reset no second was lost: one more reset and a tick count one.
    Reset("UNIT_RT");
    manager->OnSecond(kDay + 0.5);
    EXPECT_EQ(vt::core::LoadCounter(counters, 0), 1u);
    EXPECT_LE(vt::core::LoadCounter(counters, 1), static_cast<std::uint32_t>(kSeconds + 1));

    // A tick has just counted its second and is held before it goes on:
    // nothing orders what the menus do meanwhile after that count. The device
    // information shows both counters, both are reset, and the next tick
    // counts from the reset.
    UnorderedHold hold;
    parts.onSecondCounted = [&hold] { hold.Hold(); };
    hold.Arm();
    std::thread twoSeconds([&] {
        for (int s = 0; s < 2; ++s) manager->OnSecond(kDay + (9 * 3600 + s) / 86400.0 + 1e-7);
    });
    const bool held = hold.WaitHeld();
    if (held) {
        ShowDeviceInformation();
        Reset("UNIT_RT");
        Reset("LCD_RT");
    }
    hold.Release();
    twoSeconds.join();
    parts.onSecondCounted = nullptr;
    ASSERT_TRUE(held) << "no second tick counted";
    EXPECT_EQ(vt::core::LoadCounter(counters, 0), 1u);
    EXPECT_EQ(vt::core::LoadCounter(counters, 1), 1u);
}

}  // namespace
