// Writes by name, a scripted edit session and factory setups with change
// scans on three threads over the live model: every access goes through the
// setup lock, so ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeOptions.hpp"

namespace {

using namespace vt::params;

// Atomic because the poster may be called from whichever thread runs a scan. Relaxed order is
// enough: the load at the end comes after the joins, which already order the additions before it.
std::atomic<int> gPosted{0};
void CountPost(double, std::uint8_t, std::uint32_t, const char16_t*, const char16_t*, const char16_t*, std::uint8_t,
               const char16_t*, std::uint32_t) {
    gPosted.fetch_add(1, std::memory_order_relaxed);
}

TEST(ParamsHandlersConcurrency, WritesEditsAndFactorySetupsShareTheModel) {
    FakeOptions options;
    options.SetCards(1, 1, 0, 0, 2, 0, 0, 1, 3);
    FakeClock clock;
    SetOptionsObject(&options);
    SetClockObject(&clock);
    SetScanPoster(&CountPost);
    constexpr int kRounds = 200;

    std::thread writer([] {
        for (int i = 0; i < kRounds; ++i) {
            // The lock is held from fetching the live record to the last write. The indices wrap
            // to 0..39 for the channel names and 0..99 for the set points, so they stay in range
            // over all 200 rounds.
            auto lock = LockSetup();
            ValueRecord& setup = LiveSetup();
            const Record* r = ParamOf(setup, "A_CHNAME");
            setup.WriteText(*r, static_cast<std::uint32_t>(i % 40), i % 2 ? u"Even" : u"Odd");
            WriteValue(setup, "GW_ANLG", static_cast<std::uint32_t>(i % 100), static_cast<std::uint32_t>(i));
        }
    });
    std::thread editor([] {
        for (int i = 0; i < kRounds; ++i) {
            auto lock = LockSetup();
            ValueRecord& setup = LiveSetup();
            const ParamHandlers* tag = ParamHandlersOf(SetupModule(), *ParamOf(setup, "UNIT_TAG"));
            // Check, write and reaction run under one lock hold, so no other thread can replace
            // the text between them.
            if (tag->validateInput(0, u"Tag") == 1) {
                setup.WriteText(*ParamOf(setup, "UNIT_TAG"), 0, u"Tag");
                tag->onChanged(0);
            }
            PresetValue(setup, "UNIT_RT", 0, 1);
            ParamHandlersOf(SetupModule(), *ParamOf(setup, "UNIT_RT"))->onChanged(0);
            PrepareSetupForEdit(setup);
        }
    });
    std::thread factory([] {
        for (int i = 0; i < kRounds / 10; ++i) {
            {
                // The inner scope drops the lock before the scan, which lets the writer and the
                // editor get in between the factory setup and the scan.
                auto lock = LockSetup();
                LoadFactorySetup(LiveSetup(), kEnglish, i % 2 == 0);
                RaiseFactoryResetFlag();
            }
            LogSetupChanges();
            UpdateCardConfiguration();
            (void)IsAnalogChannelAvailable(3);
        }
    });
    writer.join();
    editor.join();
    factory.join();
    LogSetupChanges();
    // How many entries are posted depends on how the threads interleave, so the test asks for more
    // than none instead of an exact count.
    EXPECT_GT(gPosted.load(), 0);

    // The fakes are locals of this test, so the links are cleared before they go out of scope.
    SetScanPoster(nullptr);
    SetClockObject(nullptr);
    SetOptionsObject(nullptr);
}

}  // namespace
