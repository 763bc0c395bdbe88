// The format block that the main control manager hands out, read by other
// threads without the setup lock (as the clock and the measurement's cycle
// do) while the manager fills it again under the lock.

#include <atomic>
#include <cstring>
#include <thread>

#include "firmware/core/FormatFields.hpp"
#include "firmware/core/MainControlFixture.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

namespace params = vt::params;

class FormatConcurrencyTest : public MainControlTest {
protected:
    void SetUp() override {
        MainControlTest::SetUp();
        Construct();
        manager->Init(0);  // on the test's thread: no chart runs
        std::memset(manager->GetSetupData(), 0, CMainControlSysMgr::kSetupSize);
    }
    void Put(const char* name, std::uint16_t value) {
        const params::Record* r = params::SetupModule().FindByName(name);
        ASSERT_NE(r, nullptr) << name;
        std::memcpy(manager->GetSetupData() + r->offset, &value, sizeof value);
    }
};

TEST_F(FormatConcurrencyTest, ReadersWithoutTheLockSeeOneSettingOrTheOther) {
    const std::uint8_t* block = manager->Parts().formatBlock;
    ASSERT_NE(block, nullptr);
    const params::ModuleFormat* format = reinterpret_cast<const params::ModuleFormat*>(block);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    // The measurement's and the clock's reads: never the setup lock.
    std::thread reader([&] {
        while (!stop.load()) {
            const auto language = vt::format::Load(block[1]);
            const char separator = vt::format::Load(format->decimalSeparator);
            if (language != 0 && language != 2) ++odd;
            if (separator != ',' && separator != '.') ++odd;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        Put("LANGUAGE", round % 2 ? 8 : 0);  // English or German
        Put("FMT_DEZI", static_cast<std::uint16_t>(round % 2));
        manager->SetFormatGlobals();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(vt::format::Load(block[1]), 2) << "the last round: English";
}

}  // namespace
