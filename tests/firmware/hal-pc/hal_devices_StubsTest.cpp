// Simulated devices that answer with fixed values.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firmware/core/CKeyboard.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/hal-pc/C_HAL_Anybus.hpp"
#include "firmware/hal-pc/C_HAL_Clock.hpp"
#include "firmware/hal-pc/C_HAL_Ethernet.hpp"
#include "firmware/hal-pc/C_HAL_Serial.hpp"
#include "firmware/hal-pc/C_HAL_USB.hpp"
#include "support/FakeFrontPanel.hpp"

namespace {

TEST(DeviceStubs, FieldbusModuleFollowsTheHardwareOption) {
    FakeFrontPanel panel;
    SetFrontPanel(&panel);
    C_HAL_Anybus anybus;
    // Options 1 to 4 each give their own module id. Option 0 and option 5, one past the last
    // mapped one, both give 0.
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {{0, 0}, {1, 5}, {2, 69}, {3, 53}, {4, 37}, {5, 0}};
    for (const auto& [option, id] : cases) {
        SimHardwareOptions options;
        options.anybus = option;
        panel.SetHardwareOptions(options);
        EXPECT_EQ(anybus.GetModuleId(), id) << int(option);
    }
    const std::uint8_t* record = nullptr;
    EXPECT_EQ(anybus.GetModuleRecord(0, &record), 0u);
    ASSERT_NE(record, nullptr);
    // The length 0 and the pointer are separate answers: the call still hands out a record with 36
    // readable zero bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(record, record + 36), std::vector<std::uint8_t>(36, 0));
    // The panel is a local object, so it is unregistered before it goes out of scope. The next
    // line then shows that id 0 is also the answer with no panel.
    SetFrontPanel(nullptr);
    EXPECT_EQ(anybus.GetModuleId(), 0);
}

TEST(DeviceStubs, FixedAnswers) {
    CKeyboard keyboard;
    char keys[9];
    // The fill shows how far the call writes: seven '1' and the end mark take keys[0] to keys[7],
    // so keys[8] must still hold 'x'.
    std::memset(keys, 'x', sizeof keys);
    keyboard.GetKeyStates(keys);
    EXPECT_STREQ(keys, "1111111");
    EXPECT_EQ(keys[8], 'x');
    EXPECT_EQ(keyboard.Start(), 0u);
    EXPECT_EQ(keyboard.SetLed(1), 0u);

    C_HAL_Ethernet ethernet;
    // Address and gateway start at 9 because zeros are expected back; zeros there from the start
    // would prove nothing.
    std::uint8_t address[4] = {9, 9, 9, 9}, mask[4] = {}, gateway[4] = {9, 9, 9, 9};
    EXPECT_EQ(ethernet.GetIpConfiguration(address, mask, gateway), 0u);
    EXPECT_EQ(std::vector<int>(address, address + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{255, 255, 255, 0}));
    EXPECT_EQ(std::vector<int>(gateway, gateway + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(ethernet.IsLinkUp());
    EXPECT_EQ(ethernet.Configure(0, TEthernetSettings{}), 0u);

    C_HAL_Clock clock;
    EXPECT_TRUE(clock.CheckClock());
    C_HAL_Serial serial;
    EXPECT_TRUE(serial.Op2());
    EXPECT_EQ(serial.Configure(TSerialLinkSettings{}), 0u);
    C_HAL_USB usb;
    EXPECT_EQ(usb.Configure(0, TUsbLinkSettings{}), 0u);
}

}  // namespace
