// Device identity: constants, description line, MAC text, hardware digits,
// serial numbers and channel index helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/core/COptions.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IGraphic.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeFrontPanel.hpp"
#include "support/FakeIOCards.hpp"
#include "support/FakeMainSysMgr.hpp"

namespace {

// Answers with a code the test can set; 1 unless changed.
class TestCommunication : public ICommunication {
public:
    std::uint8_t code = 1;
    std::uint8_t GetEthernetCode() override { return code; }
};

class TestGraphic : public IGraphic {
public:
    std::uint8_t IsReady() override { return 1; }
};

// Keeps the low byte of each unit, which is enough for the ASCII texts compared here. The text
// must not be null.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Holds the options under test together with the neighbours they read. options is declared last,
// so it is destroyed before the objects it is linked to.
struct IdentityTest : ::testing::Test {
    FakeIOCards cards;
    TestCommunication communication;
    TestGraphic graphic;
    COptions options;

    // Describes a device by its card kinds, links the neighbours and has the options read them.
    // The links and the application code must be in place before LoadIdentity.
    void Load(std::initializer_list<std::uint32_t> slots, std::uint32_t power, std::uint32_t fieldbus,
              std::uint16_t application) {
        std::uint16_t p = 0;
        // Fills positions 0 upwards. The list may hold at most five kinds, because positions 5 and
        // 6 are the power supply and the fieldbus, set just below.
        for (std::uint32_t kind : slots) cards.cardKind[p++] = kind;
        cards.cardKind[5] = power;
        cards.cardKind[6] = fieldbus;
        options.StoreItsIIOCards(&cards);
        options.StoreItsICommunication(&communication);
        options.StoreItsIGraphic(&graphic);
        options.SetApplicationCode(application);
        // ASSERT works only in a function returning void, and a failure leaves Load but not the
        // test that called it.
        ASSERT_TRUE(options.LoadIdentity(nullptr));
    }
    // Runs before the members are destroyed, so the links are cut while both ends still exist.
    ~IdentityTest() override {
        options.StoreItsIIOCards(nullptr);
        options.StoreItsICommunication(nullptr);
        options.StoreItsIGraphic(nullptr);
    }
};

TEST_F(IdentityTest, ConstantsAndDefaults) {
    EXPECT_STREQ(options.GetFirmwareId(), "QTX003A");
    EXPECT_STREQ(options.GetFirmwareVersion(), "00.01.06_BETA");
    EXPECT_EQ(Narrow(options.GetUnitName()), "Unit 1");
    // Entries are passed by address. Before LoadIdentity a card's version and serial are rows of
    // zeros.
    const std::uint32_t entry = 4;
    EXPECT_STREQ(options.GetCardVersion(&entry), "00.00.00");
    EXPECT_STREQ(options.GetCardSerial(&entry), "00000000000");
    Load({1, 1, 1, 1, 2}, 1, 1, 0);
    EXPECT_EQ(Narrow(options.GetDeviceTypeName()), "Graphic Data Recorder");
    EXPECT_EQ(Narrow(options.GetProductName()), "Varentide M");
    // Entry 0 is the device itself, so its version is the firmware version.
    const std::uint32_t device = 0;
    EXPECT_STREQ(options.GetCardVersion(&device), "00.01.06_BETA");
}

TEST_F(IdentityTest, DescriptionLineOfTheDefaultOptions) {
    Load({1, 1, 1, 1, 2}, 1, 1, 0);
    const std::string line = options.GetDescriptionLine();
    EXPECT_EQ(line, "QTX003A 4 00.01.06_BETA               1111211110000000");
    // The 54 characters are 23 for id, digit and version, two spaces, 12 for the serial number,
    // one space and the 16 digits of the hardware code. That code therefore starts at offset 38,
    // which the tests below rely on.
    EXPECT_EQ(line.size(), 54u);
}

TEST_F(IdentityTest, DescriptionLineWithEmptySlotsNoFieldbusAndApplication3) {
    // The code starts with the kinds as given: 11002 for the slots, 1 for the power supply, 0 for
    // the fieldbus. It ends with the application, 0003.
    Load({1, 1, 0, 0, 2}, 1, 0, 3);
    EXPECT_EQ(std::string(options.GetDescriptionLine()), "QTX003A 4 00.01.06_BETA               1100210110000003");
    // A slot of kind 0 is empty: position 2 is not fitted, while position 4 holds kind 2.
    EXPECT_FALSE(options.IsPositionFitted(2));
    EXPECT_TRUE(options.IsPositionFitted(4));
    // Each digit is written in hexadecimal, so 11 appears as "B".
    options.SetHardwareDigit(10, 11);
    EXPECT_EQ(std::string(options.GetDescriptionLine()).substr(38 + 10, 1), "B");
    // 16 does not fit in one hexadecimal digit; the digit becomes 0 and does not keep the 11.
    options.SetHardwareDigit(10, 16);
    EXPECT_EQ(options.GetHardwareDigit(10), 0);
}

// The simulated device's application option is the front panel's: every
// part that asks the options (math channels, batch mode, ...) sees the
// panel's choice, and the hardware code shows it.
TEST_F(IdentityTest, TheApplicationCodeIsThePanelsOption) {
    FakeFrontPanel panel;
    SimHardwareOptions hardware;
    hardware.application = 4;
    panel.SetHardwareOptions(hardware);
    SetFrontPanel(&panel);
    // Load sets application code 0, so the 4 read below can come only from the panel.
    Load({1, 1, 1, 1, 2}, 1, 1, 0);
    EXPECT_EQ(options.GetApplicationCode(), 4);
    // The application takes the last four digits, 12 to 15.
    EXPECT_EQ(std::string(options.GetDescriptionLine()).substr(38 + 12), "0004");
    hardware.application = 1;  // the options dialog changed it
    panel.SetHardwareOptions(hardware);
    // There is no second Load in between: the code is asked of the panel at each call, not kept
    // from LoadIdentity.
    EXPECT_EQ(options.GetApplicationCode(), 1);
    // Also needed because panel is a local object and the registered pointer would outlive it.
    SetFrontPanel(nullptr);
    EXPECT_EQ(options.GetApplicationCode(), 0) << "without a panel, the code set last";
}

TEST_F(IdentityTest, LongSerialNumberIsCutNeverOverflows) {
    Load({1, 1, 1, 1, 2}, 1, 1, 0);
    // The 30 digits are cut twice: the stored serial keeps 16 and the description line shows 12,
    // so the hardware code stays at its offset.
    EXPECT_TRUE(options.SetDeviceSerial("123456789012345678901234567890"));
    const std::string line = options.GetDescriptionLine();
    EXPECT_EQ(line, "QTX003A 4 00.01.06_BETA  123456789012 1111211110000000");
    EXPECT_EQ(line.size(), 54u);
    const std::uint32_t device = 0;
    EXPECT_STREQ(options.GetCardSerial(&device), "1234567890123456");
    // The shorter serial is filled up with blanks to 12 places, and nothing of the longer one
    // remains.
    EXPECT_TRUE(options.SetDeviceSerial("12345"));
    EXPECT_EQ(std::string(options.GetDescriptionLine()), "QTX003A 4 00.01.06_BETA  12345        1111211110000000");
}

TEST_F(IdentityTest, MacText) {
    char16_t buffer[32];
    EXPECT_EQ(Narrow(options.GetMacText(buffer, 32)), "00-00-00-00-00-00");
    const std::uint8_t mac[6] = {0x00, 0x1a, 0xFF, 0x10, 0x2b, 0x03};
    // The address lies at bytes 13 to 18 of the unit data. GetMacText reads it from there, so the
    // change shows without another load.
    std::memcpy(options.GetUnitData() + 13, mac, 6);
    EXPECT_EQ(Narrow(options.GetMacText(buffer, 32)), "00-1a-ff-10-2b-03");
    // The capacity counts the terminator, so 8 leaves room for seven characters.
    EXPECT_EQ(Narrow(options.GetMacText(buffer, 8)), "00-1a-f");
    buffer[0] = u'x';
    // With capacity 0 nothing is written, not even a terminator.
    options.GetMacText(buffer, 0);
    EXPECT_EQ(buffer[0], u'x');
}

TEST_F(IdentityTest, IndexesLogoSerialsAndLanguage) {
    std::uint16_t group = 9, index = 9;
    // Group 0 covers flat indexes 0 to 3 and group 1 the 36 from 4 to 39, so 39 splits into 1 and
    // 35, and 40 starts group 2.
    const std::tuple<int, int, int> split[] = {{3, 0, 3}, {4, 1, 0}, {39, 1, 35}, {40, 2, 0}};
    for (const auto& [flat, g, i] : split) {
        options.SplitChannelIndex(static_cast<std::uint16_t>(flat), &group, &index);
        EXPECT_EQ(group, g) << flat;
        EXPECT_EQ(index, i) << flat;
    }
    // The inverse of the split: 4 + 35 = 39. Group 3 is refused with -1.
    EXPECT_EQ(options.JoinChannelIndex(1, 35), 39);
    EXPECT_EQ(options.JoinChannelIndex(3, 0), -1);

    std::uint8_t header[16];
    std::int16_t x = 0, y = 0;
    EXPECT_TRUE(options.GetLogoPlacement(640, 480, header, &x, &y));
    // The logo starts 320 left of the right edge: 640 - 320 = 320 here, and 800 - 320 = 480 below.
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 418);
    EXPECT_TRUE(options.GetLogoPlacement(800, 480, header, &x, &y));
    EXPECT_EQ(x, 480);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[1], 8);

    // The power supply's serial goes to the cards' position 5, the slots'
    // cards' (entries 3 to 7) to positions 0 to 4; the others stay stored.
    options.StoreItsIIOCards(&cards);
    // The expected card call for each entry, or null where the serial is only stored.
    const char* const kReachesCard[9] = {nullptr,
                                         "ServiceCardCommand(5,SER1)",
                                         nullptr,
                                         "ServiceCardCommand(0,SER3)",
                                         "ServiceCardCommand(1,SER4)",
                                         "ServiceCardCommand(2,SER5)",
                                         "ServiceCardCommand(3,SER6)",
                                         "ServiceCardCommand(4,SER7)",
                                         nullptr};
    for (std::uint32_t e = 0; e < 9; ++e) {
        // Cleared each round, so the list below can hold only the call for this entry.
        cards.calls.Clear();
        const std::string serial = "SER" + std::to_string(e);
        // The result tells whether the serial went to a card. It is stored in both cases, as the
        // next line checks.
        EXPECT_EQ(options.SetCardSerial(&e, serial.c_str()), kReachesCard[e] != nullptr) << e;
        EXPECT_EQ(options.GetCardSerial(&e), serial);
        EXPECT_EQ(cards.calls.Calls(),
                  kReachesCard[e] != nullptr ? std::vector<std::string>{kReachesCard[e]} : std::vector<std::string>{})
            << e;
    }
    EXPECT_TRUE(options.SetUnitText("a unit text that is far longer than twenty"));
    // Cut after 20 characters, the last of which is a space.
    EXPECT_STREQ(options.GetUnitText(), "a unit text that is ");

    // A refused language gives 2, an accepted one 0.
    EXPECT_EQ(options.ApplyLanguage(3), 2);
    EXPECT_EQ(options.ApplyLanguage(8), 0);
}

}  // namespace

namespace {

// The main control manager with a setup block of its own.
class MainWithBlock : public FakeMainSysMgr {
public:
    // Gives the options a setup block that is not null to save from.
    std::uint8_t block[8] = {1, 2, 3};
    std::uint8_t* GetSetupBlock() override { return block; }
};

TEST_F(IdentityTest, AValidLanguageSavesTheSetupBeforeAnnouncingIt) {
    FakeConfigData config;
    MainWithBlock main;
    options.StoreItsIConfigData(&config);
    options.StoreItsIMainSysMgr(&main);
    // The refused language must neither save the setup nor send an event.
    EXPECT_EQ(options.ApplyLanguage(3), 2);
    EXPECT_EQ(config.calls.Count("SaveSetup(0)"), 0u);
    EXPECT_EQ(main.ReceivedCount(), 0u);
    EXPECT_EQ(options.ApplyLanguage(8), 0);
    EXPECT_EQ(config.calls.Count("SaveSetup(0)"), 1u);
    ASSERT_EQ(main.ReceivedCount(), 1u);
    EXPECT_TRUE(main.Received(0)->IsTypeOf(evSetupChanged::kId));
    // options belongs to the fixture and outlives main and config, so both links are cut before
    // these local objects end.
    options.StoreItsIMainSysMgr(nullptr);
    options.StoreItsIConfigData(nullptr);
}

}  // namespace
