// Memory and PHY diagnostics, the serial mode and the firmware update mode
// over the service interpreter.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/IBootLoader.hpp"
#include "firmware/core/I_HAL_Ethernet.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "support/CallRecorder.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/SRAMImage.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// Sends request strings to the interpreter and compares the answers, which start with a status
// digit and may carry data behind it; 9 marks a refusal. The fakes stand in for the hardware the
// interpreter reaches through its stored interface pointers. They record PHY writes, serial modes
// and boot resets, so a test can tell a refused request from one that had an effect. The fixture
// stores just the communication part, and tests add the memory store, boot loader or managers they
// need.
class PhyLink : public I_HAL_Ethernet {
public:
    std::uint16_t registers[32] = {};
    std::vector<std::string> writes;
    std::uint32_t Op1() override { return 0; }
    std::uint32_t GetIpConfiguration(std::uint8_t*, std::uint8_t*, std::uint8_t*) override { return 0; }
    std::uint32_t Configure(std::uint8_t, const TEthernetSettings&) override { return 0; }
    bool IsLinkUp() override { return true; }
    void Op5() override {}
    std::uint16_t ReadPhyRegister(std::uint8_t reg) override { return registers[reg & 31]; }
    // Logs the register in decimal and the value as four hex digits, so 0x01E1 written to register
    // 4 reads "4=01E1". The log takes the number as passed, while the array index is masked to
    // 0..31.
    void WritePhyRegister(std::uint8_t reg, std::uint16_t value) override {
        char text[16];
        std::snprintf(text, sizeof text, "%u=%04X", static_cast<unsigned>(reg), static_cast<unsigned>(value));
        writes.push_back(text);
        registers[reg & 31] = value;
    }
};

class Links : public FakeCommunication {
public:
    PhyLink phy;
    bool hasPhy = true;
    std::vector<int> serialModes;
    I_HAL_Ethernet* GetEthernetLink(std::uint8_t index) const override {
        return index == 0 && hasPhy ? const_cast<PhyLink*>(&phy) : nullptr;
    }
    void SetSerialMode(std::uint8_t mode) override { serialModes.push_back(mode); }
};

class CountingBootLoader : public IBootLoader {
public:
    int updateModes = 0;
    void ResetBootMode() override { ++updateModes; }
};

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override { interpreter.itsICommunication.Store(&links); }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }

    // Members are destroyed in reverse order, so the interpreter goes before the links and the
    // format it was given pointers to.
    Links links;
    vt::params::ModuleFormat format;
    CCmdInterpreter interpreter{&format};
};

TEST_F(Diagnostics, MemorySummaryBlocksAndDump) {
    std::vector<std::uint8_t> bytes(4096);
    CSRAMMgr store(std::make_unique<SRAMImage>(bytes));
    interpreter.SetSRAMStore(&store);
    EXPECT_EQ(Ask("SRAMINFO3;1"), "9");  // no dump started

    std::uint32_t freeBytes = 0, good = 0, bad = 0;
    store.ScanSRAM(&freeBytes, &good, &bad);
    EXPECT_EQ(freeBytes + good + bad, 4096u);
    EXPECT_EQ(Ask("SRAMINFO"),
              "0Free:" + std::to_string(freeBytes) + " Good:" + std::to_string(good) + " Bad:" + std::to_string(bad));
    const std::uint32_t blocks = store.GetBlockCount();
    ASSERT_GE(blocks, 1u);
    EXPECT_EQ(Ask("SRAMINFO0"), "0" + std::to_string(blocks));

    std::uint32_t key = 0, size = 0;
    std::uint8_t* header = nullptr;
    ASSERT_TRUE(store.GetBlockInfo(0, &key, &size, &header));
    // The answer shows the block's position in the memory image, not a host address, so the start
    // of the vector is subtracted from the header pointer.
    const auto offset = static_cast<unsigned>(header - bytes.data());
    char info[64];
    std::snprintf(info, sizeof info, "0CLID:%08X Size:%u Ptr:%08X", static_cast<unsigned>(key), size, offset);
    EXPECT_EQ(Ask("SRAMINFO1"), info);
    // Requests number the blocks from 1 while GetBlockInfo counts from 0, so blocks + 1 is the
    // first number past the end.
    EXPECT_EQ(Ask("SRAMINFO" + std::to_string(blocks + 1)), "9");

    // A dump walks the block 32 bytes per request and then ends.
    std::uint32_t shown = 0;
    for (std::uint32_t portion = 0; shown < size; ++portion) {
        const std::string answer = Ask(portion == 0 ? "SRAMINFO1;0" : "SRAMINFO1;1");
        // The last portion may be shorter: a block of 70 bytes comes as 32, 32 and 6.
        const std::uint32_t bytesHere = size - shown < 32 ? size - shown : 32;
        char start[16];
        std::snprintf(start, sizeof start, "0%08X: ", offset + shown);
        ASSERT_EQ(answer.substr(0, 11), start);
        // The 11 leading characters are the status digit, eight hex digits of offset and ": ".
        // Each byte adds three more, so a full portion has 107.
        ASSERT_EQ(answer.size(), 11 + 3 * bytesHere);
        shown += bytesHere;
    }
    EXPECT_EQ(Ask("SRAMINFO1;1"), "9");
    Expect({{"SRAMINFO0;0", "9"}, {"SRAMINFO1;2;3", "9"}, {"SRAMINFOx", "9"}, {"SRAMINFO-1", "9"}});
}

// Register 0 carries over from row to row, because the fake keeps what was written and just the
// log is cleared. PHYRESET sets 0x8000 in 0x1140 and gives 0x9140; the power-down request then
// adds 0x0800 and the power-on request takes it away. The speed requests write twice: first
// without 0x1000, then with 0x2000 set for 100 or cleared for 10. Reordering these rows would
// change the expected values.
TEST_F(Diagnostics, PhyRegistersOfLinkZero) {
    links.phy.registers[0] = 0x1140;
    links.phy.registers[2] = 0x0022;
    const struct {
        const char* request;
        const char* answer;
        std::vector<std::string> writes;
    } cases[] = {
        {"PHYREAD2", "00022: ", {}},
        {"PHYREAD", "0", {}},
        {"PHYREAD32", "0", {}},
        {"PHYWRITE4;01E1", "0", {"4=01E1"}},
        {"PHYWRITE4", "0", {}},
        {"PHYWRITE4;xyz", "0", {}},
        {"PHYRESET", "0", {"0=9140"}},
        {"PHYPOWERDOWN", "0", {"0=9940"}},
        {"PHYPOWERON", "0", {"0=9140"}},
        {"PHY100MBIT", "0", {"0=8140", "0=A140"}},
        {"PHY10MBIT", "0", {"0=A140", "0=8140"}},
        {"PHYFAST", "9", {}},
        {"PHY", "9", {}},
    };
    for (const auto& c : cases) {
        links.phy.writes.clear();
        EXPECT_EQ(Ask(c.request), c.answer) << c.request;
        EXPECT_EQ(links.phy.writes, c.writes) << c.request;
    }
    links.hasPhy = false;
    EXPECT_EQ(Ask("PHYREAD0"), "9");
}

TEST_F(Diagnostics, SerialModeBelowThree) {
    Expect({{"KRS0", "0"}, {"KRS2", "0"}, {"KRS3", "9"}, {"KRS", "9"}, {"KRSx", "9"}, {"KRS1;1", "9"}});
    EXPECT_EQ(links.serialModes, (std::vector<int>{0, 2}));
    interpreter.itsICommunication.Store(nullptr);
    EXPECT_EQ(Ask("KRS1"), "9");
}

TEST_F(Diagnostics, UpdateModeNeedsItsCodeAndNeverComesOverEthernet) {
    CountingBootLoader bootLoader;
    FakeMainSysMgr main;
    FakeGraphicSysMgr graphic;
    EXPECT_EQ(Ask("PX"), "9");  // no boot loader
    interpreter.itsIBootLoader.Store(&bootLoader);
    interpreter.itsIMainSysMgr.Store(&main);
    interpreter.itsIGraphicSysMgr.Store(&graphic);
    format.releaseCode = 4711;
    Expect({{"PX", "9"}, {"PX4712", "9"}, {"PX66275", "9"}, {"PXabc", "9"}, {"PX4711;1", "9"}});
    EXPECT_EQ(bootLoader.updateModes, 0);
    EXPECT_EQ(Ask("PX4711"), "0");
    EXPECT_EQ(bootLoader.updateModes, 1);
    EXPECT_NE(graphic.Last<evFirmwareupdate>(), nullptr);

    // The code that worked a moment ago is now refused, and the count staying at 1 shows that no
    // second reset took place.
    interpreter.SetLinkType(1);  // the Ethernet interpreter
    EXPECT_EQ(Ask("PX4711"), "9");
    EXPECT_EQ(bootLoader.updateModes, 1);
}

}  // namespace
