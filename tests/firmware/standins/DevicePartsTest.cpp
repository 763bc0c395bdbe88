// The program's parts hand the setup model its clock and options and
// forward the main control manager's setup checks to it.

#include <gtest/gtest.h>

#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeOptions.hpp"

namespace {

TEST(DeviceParts, LinkTheSetupModelAndForwardItsChecks) {
    FakeOptions options;
    options.SetCards(0, 1, 0, 0, 0, 0, 0, 0, 0);
    DeviceParts parts;
    MainControlPartSet set;  // without a clock: LinkParts hands it the keyboard
    set.options = &options;
    parts.LinkParts(set);
    EXPECT_EQ(vt::params::OptionsObject(), &options);
    EXPECT_EQ(vt::params::ClockObject(), nullptr);

    parts.UpdateCardConfiguration(&options);
    EXPECT_TRUE(vt::params::IsAnalogChannelAvailable(4));
    EXPECT_FALSE(vt::params::IsAnalogChannelAvailable(0));

    // A slot showing channel 1 as a curve while channel 1 has no range falls
    // back to the channel's default mode.
    std::vector<std::uint8_t> setup(CMainControlSysMgr::kSetupSize);
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    std::copy(module.defaultImage, module.defaultImage + module.recordSize, setup.begin());
    std::uint16_t mode = 1;
    parts.CheckSlotMode(setup.data(), 1, &mode);
    EXPECT_EQ(mode, 0);
    mode = 3;
    parts.CheckSlotMode(setup.data(), 0, &mode);  // no channel: left alone
    EXPECT_EQ(mode, 3);

    // The options and the clock are deleted right after this.
    parts.ReleaseDevices();
    EXPECT_EQ(vt::params::OptionsObject(), nullptr);
    EXPECT_EQ(vt::params::ClockObject(), nullptr);
    vt::params::UpdateCardConfiguration();
}

}  // namespace

namespace {

TEST(DeviceParts, SavesReachTheConfigurationData) {
    DeviceParts parts;
    FakeConfigData config;
    std::vector<std::uint8_t> setup(CMainControlSysMgr::kSetupSize);
    std::vector<std::uint8_t> counters(120, 7);
    parts.SaveSetup(nullptr, setup.data());  // the stand-in's storage has none
    parts.SaveSetup(&config, setup.data());
    parts.SaveCounters(&config, counters.data());
    EXPECT_EQ(config.calls.Count("SaveSetup(0)"), 1u);
    EXPECT_EQ(config.savedCounters, counters);
}

}  // namespace

namespace {

TEST(DeviceParts, MakeARealTimeClockOnlyWhenNoSubsystemSuppliesOne) {
    C_SPI supplied;
    for (I_SPI* spi : {static_cast<I_SPI*>(&supplied), static_cast<I_SPI*>(nullptr)}) {
        DeviceParts parts;
        std::uint16_t date[3] = {};
        std::uint16_t time[3] = {};
        EXPECT_TRUE(parts.ReadRealTimeClock(spi, date, time));
        EXPECT_EQ(parts.MadeOwnRealTimeClock(), spi == nullptr);
        parts.ReleaseDevices();
    }
}

}  // namespace
