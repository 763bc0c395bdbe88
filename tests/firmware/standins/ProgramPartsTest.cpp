// The program's own parts (the device parts with the real measurement and the
// stand-in managers) under the main control manager: the display saver acts
// on the I/O cards through the measurement. The framework runs with a timer
// that nobody ticks; the test plays the second ticks on its own thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IIOCards.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "framework/rtframework.hpp"
#include "support/StillTimerFactory.hpp"

namespace {

std::uint32_t NoDelay(std::uint32_t) { return 0; }

std::uint32_t Counter(IClock* clock, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, clock->GetCounters() + offset, sizeof value);
    return value;
}

TEST(ProgramParts, TheDisplaySaverDarkensTheDisplayAtTheCards) {
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024, 0);
    standins::StandInParts parts;
    auto* manager = TaggedNewObject<CMainControlSysMgr>("test", 0, 0, &parts, ImageOf(bytes), &NoDelay);
    ASSERT_NE(manager, nullptr);
    manager->Init(0);
    IIOCards* cards = manager->GetItsIIOCards();
    IClock* clock = manager->GetItsIClock();
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(cards->IsDisplayOn(), 1);  // lit once at the start

    const std::uint32_t mode = 1;  // dark after 600 idle seconds
    const auto* r = vt::params::SetupModule().FindByName("MODE_LCD");
    ASSERT_NE(r, nullptr);
    std::memcpy(manager->GetSetupData() + r->offset, &mode, r->width);
    manager->ApplySetup();

    constexpr double kDay = 45678.0;
    constexpr std::size_t kOperating = 0, kLit = 4;
    std::uint32_t second = 8 * 3600;
    const auto tick = [&] { manager->OnSecond(kDay + second++ / 86400.0 + 1e-7); };
    for (int i = 0; i < 600; ++i) tick();
    EXPECT_EQ(cards->IsDisplayOn(), 1);
    const std::uint32_t operating = Counter(clock, kOperating);
    const std::uint32_t lit = Counter(clock, kLit);
    EXPECT_EQ(lit, operating);
    tick();  // idle second 601
    EXPECT_EQ(cards->IsDisplayOn(), 0);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(Counter(clock, kOperating), operating + 6);
    EXPECT_EQ(Counter(clock, kLit), lit + 1);  // the tick that darkened it still counted lit

    delete manager;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static StillTimerFactory factory;
    if (!RtSetOSFactoryHook(&factory) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    return RUN_ALL_TESTS();
}
