// The main menu (language, display and operation, setup, expert, user
// administration, extras), its diagnosis and simulation area, the math
// editor, the calibration menu and the context menu.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MenuFixture.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MathEditor.hpp"

namespace {

using namespace vt::params;
using params_test::MenuFixture;

// Puts a state into the fixture's fakes (options, graphic manager, clock, storage, communication,
// measurement), runs a menu line's handlers and compares what the line then shows, offers or
// sends. Pages such as device information, hardware, memory and simulation are entered before
// their lines are read, and entered again after a fake changes, since entering takes the state
// over into the module's value block. Other answers, such as line modes and the power supply text,
// follow the fakes without that step. Taking an object away with a null pointer brings out the
// fallback for a device part that is not there. Events pile up in the graphic fake until they are
// cleared, so a check on sent ids depends on what was cleared before it.
const ModuleDesc& MM = MainMenuModule();

// The global persistent block of a store over a small memory image.
struct GlobalBlock {
    // Declared before the store because members are initialised in this order: the image must
    // exist when the store is built over it, and it is destroyed after the store.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0);
    // Building the store is what makes GetGlobalSRAMVars return a block, and destroying it makes
    // that pointer null again.
    std::unique_ptr<CSRAMMgr> store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
    // Gives a reference into the block itself, so a test can both set and read the flag. It needs
    // a living store, as the pointer it indexes is null without one.
    std::uint8_t& Extras() { return GetGlobalSRAMVars()[kExtrasFlagOffset]; }
};

struct MainMenuTest : MenuFixture {
    // Takes the ids received so far and empties the list, so each call reports just the events
    // since the one before. A test that skips it carries old events into its next check.
    std::vector<std::int16_t> Sent() {
        std::vector<std::int16_t> ids = graphic.ReceivedIds();
        graphic.ClearReceived();
        return ids;
    }
    void Format(char separator) {
        // As the main control manager fills the block at the setup takeover.
        WriteValue(setup, "FMT_DEZI", 0, separator == '.' ? 1 : 0);
        // The separator is read back from the setup instead of being copied from the argument, so
        // the format block holds what the setup really stores: '.' is written as 1 and read as
        // '.', anything else as 0 and read as ','.
        MainMenuFormat().decimalSeparator = ReadValue(setup, "FMT_DEZI") == 1 ? '.' : ',';
    }
};

// --- top level ---

TEST_F(MainMenuTest, SetupExpertAndUserAdministrationFollowTheUserManagementState) {
    // One user management state and whether the user administration line shows in it. The line
    // needs active, non-external user management and either no administrator yet or one who is
    // logged in.
    struct Row {
        const char* state;
        bool active, administratorExists, administratorLoggedIn, external;
        bool userAdministration;
    };
    const Row rows[] = {
        {"absent or inactive", false, true, true, false, false},
        {"active, no administrator", true, false, false, false, true},
        {"active, administrator exists, nobody logged in", true, true, false, false, false},
        {"active, administrator logged in", true, true, true, false, true},
        {"external mode", true, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        UserState(row.active, row.administratorExists, row.administratorLoggedIn, row.external);
        // Setup, expert and MM_N17 stay editable in all five states; they are checked in each row
        // so that a condition meant for user administration cannot spread to them unnoticed.
        EXPECT_EQ(Mode(MM, "MM_SETUP"), kLineEditable);
        EXPECT_EQ(Mode(MM, "MM_EXPERT"), kLineEditable);
        EXPECT_EQ(Mode(MM, "MM_N17"), kLineEditable);
        EXPECT_EQ(Mode(MM, "MM_USRMNGR"), row.userAdministration ? kLineEditable : kLineHidden);
    }
    // Absent user management allows no administration either.
    RefreshUserAccessFlags(nullptr);
    EXPECT_EQ(Mode(MM, "MM_USRMNGR"), kLineHidden);
}

TEST_F(MainMenuTest, ExtrasFollowTheFlagOfTheGlobalBlock) {
    // The test starts from no store at all. A store left over from elsewhere would make the hidden
    // state below depend on its flag.
    ASSERT_EQ(GetGlobalSRAMVars(), nullptr);
    EXPECT_EQ(Mode(MM, "MM_EXTRAS"), kLineHidden);
    EXPECT_EQ(Mode(MM, "MM_N13"), kLineHidden);
    {
        // The inner scope ends the block's life before the last two checks, which need the store
        // gone again.
        GlobalBlock block;
        // The image is filled with zeros, so a block with flag 0 hides the line just as a missing
        // block does.
        EXPECT_EQ(Mode(MM, "MM_EXTRAS"), kLineHidden);
        // The lowest bit alone, the highest bit alone and all bits: any of them shows the line, so
        // the flag is tested against zero and not against 1 or a single bit.
        for (std::uint8_t flag : {1, 0x80, 0xFF}) {
            block.Extras() = flag;
            EXPECT_EQ(Mode(MM, "MM_EXTRAS"), kLineEditable) << int(flag);
            EXPECT_EQ(Mode(MM, "MM_N13"), kLineEditable) << int(flag);
        }
    }
    EXPECT_EQ(GetGlobalSRAMVars(), nullptr);
    EXPECT_EQ(Mode(MM, "MM_EXTRAS"), kLineHidden);
}

TEST_F(MainMenuTest, LanguageOffersTheDeviceLanguagesAndSwitchesBothMenus) {
    // The offered values are positions in the language list and have gaps, so a value must not be
    // taken for a count. English is 8, Czech 7 and German 0.
    EXPECT_EQ(Offered(MM, "MM_LANGUAGE"), (std::vector<std::uint16_t>{0, 7, 8, 10, 13}));
    char16_t buffer[32];
    const ParamHandlers& language = ParamOfModule(MM, "MM_LANGUAGE");
    // The null result means there is no text to show. The language goes into the stored value,
    // which the next line reads.
    EXPECT_EQ(language.computeValue(0, 25, buffer), nullptr);
    EXPECT_EQ(Value(MM, "MM_LANGUAGE"), 8u);
    MainMenuFormat().language = 200;  // a block without a language shows English
    language.computeValue(0, 25, buffer);
    EXPECT_EQ(Value(MM, "MM_LANGUAGE"), 8u);
    // Back to a known language, so that the Czech choice below is a real change and sends its
    // event.
    MainMenuFormat().language = kEnglish;

    EXPECT_EQ(Choose(MM, "MM_LANGUAGE", 7), 1);
    EXPECT_EQ(MainMenuFormat().language, kCzech);
    // The log language does not simply copy the display language: it reads English after Czech is
    // chosen, but German after German is chosen further down.
    EXPECT_EQ(MainMenuFormat().logLanguage, kEnglish);
    // The operating menu keeps a format block of its own, so a choice made in the main menu has to
    // reach both or the two menus would show different languages.
    EXPECT_EQ(StateOf(OperatingMenuModule())->format.language, kCzech);
    EXPECT_EQ(StateOf(OperatingMenuModule())->format.logLanguage, kEnglish);
    ASSERT_EQ(Sent(), (std::vector<std::int16_t>{evLanguageChanged::kId}));
    // The stored value is taken from the format block again before it is read, as the editor would
    // do on showing the line.
    language.computeValue(0, 25, buffer);
    EXPECT_EQ(Value(MM, "MM_LANGUAGE"), 7u);

    EXPECT_EQ(Choose(MM, "MM_LANGUAGE", 7), 1);  // the current language
    EXPECT_EQ(Choose(MM, "MM_LANGUAGE", 2), 1);  // no device language
    // Both choices returned 1 like a successful one, so the return value does not tell whether the
    // language changed; only the missing event and the format block do.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(MainMenuFormat().language, kCzech);

    EXPECT_EQ(Choose(MM, "MM_LANGUAGE", 0), 1);
    EXPECT_EQ(MainMenuFormat().logLanguage, kGerman);
    EXPECT_EQ(StateOf(OperatingMenuModule())->format.logLanguage, kGerman);
    EXPECT_EQ(graphic.Last<evLanguageChanged>()->language, 0);
}

TEST_F(MainMenuTest, LanguageChangeSendsTheNewValue) {
    Choose(MM, "MM_LANGUAGE", 7);
    const auto* sent = graphic.Last<evLanguageChanged>();
    // Stops the test here if no event came, since the next line reads through the pointer.
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->language, 7);
}

TEST_F(MainMenuTest, GroupChangeListsTheActiveGroupsByName) {
    // With a single active group there is nothing to change to, so the line is hidden.
    graphic.activeGroupMask = 0b1;
    EXPECT_EQ(Mode(MM, "MM_ACTGROUP"), kLineHidden);
    // Bits 0, 2 and 9 are set, which gives the offered entries 0, 2 and 9. Entries count from
    // zero, so entry 9 is shown as "Group 10".
    graphic.activeGroupMask = 0b1000000101;
    graphic.currentGroup = 2;
    graphic.groupNames[0] = u"Boiler";
    graphic.groupNames[2] = u"A name of exactly twenty-five";
    EXPECT_EQ(Mode(MM, "MM_ACTGROUP"), kLineEditable);
    EXPECT_EQ(Value(MM, "MM_ACTGROUP"), 2u);
    EXPECT_EQ(Offered(MM, "MM_ACTGROUP"), (std::vector<std::uint16_t>{0, 2, 9}));
    EXPECT_EQ(EntryText(MM, "MM_ACTGROUP", 0), u"Boiler");
    // The name is cut after 20 characters, in the middle of "twenty".
    EXPECT_EQ(EntryText(MM, "MM_ACTGROUP", 2), u"A name of exactly tw");
    EXPECT_EQ(EntryText(MM, "MM_ACTGROUP", 9), u"Group 10");  // no name: its number

    // This choice answers -1, unlike the language choice, which answers 1.
    EXPECT_EQ(Choose(MM, "MM_ACTGROUP", 9), -1);
    EXPECT_EQ(graphic.calls.Count("SelectGroup(9,0)"), 1u);

    SetGraphicSysMgrObject(nullptr);
    // Without the graphic manager there is no mask or name to ask for: the line stays editable,
    // all ten groups are offered and the texts fall back to numbers, as with entry 4, "Group 5".
    EXPECT_EQ(Mode(MM, "MM_ACTGROUP"), kLineEditable);
    EXPECT_EQ(Offered(MM, "MM_ACTGROUP").size(), 10u);
    EXPECT_EQ(EntryText(MM, "MM_ACTGROUP", 4), u"Group 5");
}

TEST_F(MainMenuTest, ActionLinesSendTheirEvents) {
    // A line and the id of the one event that entering it must send. Two lines may share an id, as
    // MM_EVENTS and MM_EVENTS2 do with 6623.
    struct Row {
        const char* line;
        std::int16_t id;
    };
    const Row rows[] = {
        {"MM_FULLDISP", 6639}, {"MM_LINEDISP", 6624}, {"MM_WATERFL1", 6651}, {"MM_WATERFA2", 6652},
        {"MM_KREISBL", 6653},  {"MM_BARGRAPH", 6625}, {"MM_DIGITAL", 6626},  {"MM_INSTRUM", 6654},
        {"MM_PROCZPIC", 6666}, {"MM_EVENTS", 6623},   {"MM_HELLIGKE", 6650}, {"MM_SETUP", 6612},
        {"MM_EXPERT", 6649},   {"MM_USRMNGR", 6663},  {"MM_EVENTS2", 6623},  {"MM_BOOTLOG", 6641},
        {"MM_ERRORLOG", 6642}, {"MM_DISPTEST", 6622}, {"MM_DEL_MEM", 6644},  {"MM_CALIB", 6630},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Enter(MM, row.line), 1);
        // Comparing the whole list also catches a second event sent by the same line, and reading
        // it through Sent clears it for the next row.
        EXPECT_EQ(Sent(), (std::vector<std::int16_t>{row.id}));
    }
    // Kept out of the table because the event's contents matter here too: menu 1 and no node to
    // open.
    EXPECT_EQ(Enter(MM, "MM_EXTRAS"), 1);
    const auto* extras = graphic.Last<evShowMainMenu>();
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(extras->menu, 1);
    EXPECT_EQ(extras->menuNode, nullptr);

    SetGraphicSysMgrObject(nullptr);
    // The extras event above was never taken through Sent, so it has to be cleared before the
    // check that nothing arrives.
    graphic.ClearReceived();
    for (const Row& row : rows) Enter(MM, row.line);
    Enter(MM, "MM_EXTRAS");
    // A language choice goes through another handler than the action lines and must also manage
    // without the manager.
    Choose(MM, "MM_LANGUAGE", 10);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MainMenuTest, ProcessGraphicIsNeverShownInThisSystem) {
    EXPECT_EQ(Mode(MM, "MM_PROCZPIC"), kLineHidden);
    // The line is hidden with the manager and without it, while its neighbours stay editable
    // without it, so the missing manager is not what hides it.
    SetGraphicSysMgrObject(nullptr);
    EXPECT_EQ(Mode(MM, "MM_PROCZPIC"), kLineHidden);
    EXPECT_EQ(Mode(MM, "MM_KREISBL"), kLineEditable);
    EXPECT_EQ(Mode(MM, "MM_INSTRUM"), kLineEditable);
}

// --- device information and hardware ---

TEST_F(MainMenuTest, DeviceInformationWithAndWithoutOptions) {
    options.SetSerial("00000000000");
    options.applicationCode = 3;
    options.SetOrderCode("VM-1234");
    // Seven characters are copied: the six of the name and the terminating null.
    std::memcpy(options.unitName, u"Line 4", 7 * sizeof(char16_t));
    SetClockObject(&clock);
    const std::uint32_t seconds = 7200;
    // The clock fake holds its counters as raw bytes. Two 32-bit counts of seconds lie at offsets
    // 0 and 4; 7200 s / 3600 gives the "2 hour(s)" of both run time lines.
    std::memcpy(clock.counters, &seconds, 4);
    std::memcpy(clock.counters + 4, &seconds, 4);
    EXPECT_EQ(Enter(MM, "MM_UNITINFO"), 1);
    EXPECT_EQ(Text(MM, "MM_PRGNAME"), u"QTX003A");
    EXPECT_EQ(Text(MM, "MM_SW_VERS"), u"0.01.06_BETA");
    EXPECT_EQ(Text(MM, "MM_SER_NO"), u"00000000000");
    // The application code 3 is padded with zeros to four digits.
    EXPECT_EQ(Text(MM, "MM_APPLICAT"), u"0003");
    EXPECT_EQ(Text(MM, "MM_ENP_VER"), u"2.00.00");
    EXPECT_EQ(Text(MM, "MM_ORDERCOD"), u"VM-1234");
    EXPECT_EQ(Text(MM, "MM_U_NAME"), u"Line 4");
    EXPECT_EQ(Text(MM, "MM_UNIT_RT"), u"2 hour(s)");
    EXPECT_EQ(Text(MM, "MM_LCD_RT"), u"2 hour(s)");
    for (const char* line : {"MM_SW_VERS", "MM_SER_NO", "MM_ORDERCOD", "MM_U_NAME", "MM_ENP_VER", "MM_PRGNAME",
                             "MM_APPLICAT", "MM_UNIT_RT", "MM_LCD_RT"})
        EXPECT_EQ(Mode(MM, line), 5) << line;

    SetOptionsObject(nullptr);
    SetClockObject(nullptr);
    // Entered again so that the fallbacks replace the texts filled in above. Missing strings
    // become "Unknown!", while missing numbers become zeros.
    Enter(MM, "MM_UNITINFO");
    EXPECT_EQ(Text(MM, "MM_SER_NO"), u"Unknown!");
    EXPECT_EQ(Text(MM, "MM_APPLICAT"), u"0000");
    EXPECT_EQ(Text(MM, "MM_ORDERCOD"), u"Unknown!");
    EXPECT_EQ(Text(MM, "MM_UNIT_RT"), u"0 hour(s)");
}

TEST_F(MainMenuTest, AddressLineNeedsTheCommunicationCardAndAnAddress) {
    communication.hasIpConfig = true;
    const std::uint8_t ip[4] = {192, 168, 1, 20};
    std::memcpy(communication.ipConfig[0], ip, 4);
    EXPECT_EQ(Mode(MM, "MM_IP_ADR"), kLineHidden);  // no communication card
    // Digit 7 of the options stands for the communication card. The address was already there, so
    // the card alone makes the line appear.
    options.digits[7] = 1;
    EXPECT_EQ(Mode(MM, "MM_IP_ADR"), kLineShown);
    std::uint8_t stored[4] = {};
    // The address is stored as four raw bytes in network reading order, not as text. No page is
    // entered first; asking for the line's mode is enough to have it there.
    ASSERT_TRUE(ReadBytes(Values(MM), "MM_IP_ADR", 0, std::as_writable_bytes(std::span(stored))));
    EXPECT_EQ(std::memcmp(stored, ip, 4), 0);
    // The card stays fitted from here on, so the missing address alone hides the line, and after
    // that the missing communication object.
    communication.hasIpConfig = false;
    EXPECT_EQ(Mode(MM, "MM_IP_ADR"), kLineHidden);
    SetCommunicationObject(nullptr);
    EXPECT_EQ(Mode(MM, "MM_IP_ADR"), kLineHidden);
}

TEST_F(MainMenuTest, HardwarePageShowsCardsSupplyCommunicationBusAndNavigator) {
    // The first five digits are slots 1 to 5 (1 analog, 2 digital, 0 empty), followed by the power
    // supply, the bus interface, here 2 for Modbus RTU, and the communication card.
    options.SetCards(1, 2, 0, 0, 2, 1, 2, 1, 0);
    // Versions and serials are not indexed by slot: slot 1 is at index 3, slot 2 at 4 and slot 3
    // at 5, while the power supply is at 1 and the bus interface at 8.
    std::strcpy(options.cardVersions[3], "A-1.2");
    std::strcpy(options.cardSerials[3], "S100");
    std::strcpy(options.cardVersions[4], "D-3.4");
    // Slot 3 is empty by its digit, so this leftover text must not reach the page.
    std::strcpy(options.cardVersions[5], "stale");
    std::strcpy(options.cardVersions[1], "P-1");
    std::strcpy(options.cardSerials[1], "PS9");
    std::strcpy(options.cardVersions[8], "BUS-7");
    SetClockObject(&clock);
    const std::uint32_t navigator[2] = {40, 2};
    // Two 32-bit counters lie side by side from byte 32. The page shows their sum, 40 + 2 = 42.
    std::memcpy(clock.counters + 32, navigator, sizeof navigator);

    EXPECT_EQ(NodeOf(MM, "MM_HW_INFO").needsFastRefresh(0, 0), 1);
    EXPECT_EQ(Enter(MM, "MM_HW_INFO"), 1);
    EXPECT_EQ(EntryText(MM, "MM_SLOT1", static_cast<std::uint16_t>(Value(MM, "MM_SLOT1"))), u"Analog card");
    EXPECT_EQ(EntryText(MM, "MM_SLOT2", static_cast<std::uint16_t>(Value(MM, "MM_SLOT2"))), u"Digital card");
    EXPECT_EQ(EntryText(MM, "MM_SLOT3", static_cast<std::uint16_t>(Value(MM, "MM_SLOT3"))), u"Not assigned");
    EXPECT_EQ(TitleOf(MM, "MM_SLOT3"), u"Slot 3");
    EXPECT_EQ(Text(MM, "MM_SL_1_VER"), u"A-1.2");
    EXPECT_EQ(Text(MM, "MM_SL_1_SER"), u"S100");
    EXPECT_EQ(Text(MM, "MM_SL_2_VER"), u"D-3.4");
    EXPECT_EQ(Text(MM, "MM_SL_3_VER"), u"");  // no card: no stale text
    EXPECT_EQ(Mode(MM, "MM_SL_3_VER"), kLineHidden);
    EXPECT_EQ(Mode(MM, "MM_SL_2_SER"), 5);
    EXPECT_EQ(Text(MM, "MM_POWR_VER"), u"P-1");
    EXPECT_EQ(Text(MM, "MM_POWR_SER"), u"PS9");
    EXPECT_EQ(EntryText(MM, "MM_OPT_COM", static_cast<std::uint16_t>(Value(MM, "MM_OPT_COM"))), u"available");
    EXPECT_EQ(EntryText(MM, "MM_OPT_ANYB", static_cast<std::uint16_t>(Value(MM, "MM_OPT_ANYB"))), u"Modbus RTU");
    EXPECT_EQ(Text(MM, "MM_ANYBUS_V"), u"BUS-7");
    EXPECT_EQ(Mode(MM, "MM_ANYBUS_V"), 5);
    char16_t buffer[32];
    EXPECT_EQ(ParamOfModule(MM, "MM_NAVIGATR").computeValue(0, 25, buffer), nullptr);
    std::uint64_t sum = 0;
    // The sum is read as eight bytes, because the value is stored 64 bits wide although each
    // counter has 32.
    ASSERT_TRUE(ReadBytes(Values(MM), "MM_NAVIGATR", 0, std::as_writable_bytes(std::span(&sum, 1))));
    EXPECT_EQ(sum, 42u);
}

TEST_F(MainMenuTest, BusInterfaceNamesAndTheirFallback) {
    const std::u16string names[] = {u"not available", u"Profibus DP", u"Modbus RTU", u"Modbus TCP",
                                    u"not available"};  // no entry for DeviceNet (4)
    for (std::uint8_t bus = 0; bus <= 4; ++bus) {
        // The page is entered in each pass, as the bus digit reaches the stored value only then.
        options.digits[6] = bus;
        Enter(MM, "MM_HW_INFO");
        EXPECT_EQ(EntryText(MM, "MM_OPT_ANYB", static_cast<std::uint16_t>(Value(MM, "MM_OPT_ANYB"))), names[bus])
            << int(bus);
    }
    options.digits[7] = 0;
    Enter(MM, "MM_HW_INFO");
    EXPECT_EQ(EntryText(MM, "MM_OPT_COM", 0), u"not available");
}

TEST_F(MainMenuTest, PowerSupplyLineCountsTheDigitalInputsOfItsHardware) {
    // The simulator always reports power supply 1; the one-input supply is
    // reached only through the options fake.
    options.digits[5] = 1;
    // The same entry 0 gives two different texts, because the count of inputs comes from options
    // digit 5 at the time of asking and not from the entry: 1 gives six inputs, 0 gives one.
    EXPECT_EQ(EntryText(MM, "MM_POWRSPLY", 0), u"6 digital, 6 relay");
    options.digits[5] = 0;
    EXPECT_EQ(EntryText(MM, "MM_POWRSPLY", 0), u"1 digital, 6 relay");
}

TEST_F(MainMenuTest, HardwareWithoutOptionsIsEmpty) {
    options.SetCards(1, 1, 1, 1, 2, 1, 1, 1, 0);
    std::strcpy(options.cardVersions[3], "A");
    // Fills the value block with card data first. The second entry, without options, must then
    // wipe it; without this step the empty results would prove nothing.
    Enter(MM, "MM_HW_INFO");
    SetOptionsObject(nullptr);
    Enter(MM, "MM_HW_INFO");
    for (const char* slot : {"MM_SLOT1", "MM_SLOT5", "MM_OPT_COM", "MM_OPT_ANYB"}) EXPECT_EQ(Value(MM, slot), 0u);
    EXPECT_EQ(Text(MM, "MM_SL_1_VER"), u"");
    EXPECT_EQ(Mode(MM, "MM_SL_1_VER"), kLineHidden);
    EXPECT_EQ(Mode(MM, "MM_ANYBUS_V"), kLineHidden);
}

// --- simulation ---

struct SimulationTest : MainMenuTest {
    // As large as a setup record, so that the offsets of the parameter descriptions can be used on
    // it directly. The menu reads this buffer itself, so later writes to it take effect.
    std::vector<std::uint8_t> active = std::vector<std::uint8_t>(SetupModule().recordSize, 0);

    void SetUp() override {
        MainMenuTest::SetUp();
        // Slot 5 gets a digital card, which the analog outputs and relays 7 to 12 depend on. The
        // base class runs first, as the options fake is part of its setup.
        options.SetCards(1, 0, 0, 0, 2, 1, 0, 0, 0);
        SetActiveSetupRecord(active.data());
    }
    // Writes the signal types of both analog outputs into the active setup, the second one r.width
    // bytes after the first, and then enters the simulation pages from the outside in, so that the
    // output entries are built for these types.
    void Signals(std::uint16_t first, std::uint16_t second) {
        const Record& r = Param("AOSIGNAL");
        std::memcpy(&active[r.offset], &first, 2);
        std::memcpy(&active[r.offset + r.width], &second, 2);
        Enter(MM, "MM_SIMU");
        Enter(MM, "MM_M_OUTPUT");
    }
    // Collects the texts in the order in which the entries are offered, so a test compares both
    // the choice and the order.
    std::vector<std::u16string> Texts(std::uint16_t output) {
        std::vector<std::u16string> texts;
        for (std::uint16_t v : Offered(MM, "MM_AOUT", output)) texts.push_back(EntryText(MM, "MM_AOUT", v, output));
        return texts;
    }
};

TEST_F(SimulationTest, OutputEntriesAndTextsFollowTheSignalAndTheSeparator) {
    struct Row {
        std::uint16_t signal;
        char separator;
        std::vector<std::u16string> texts;
    };
    // Signal 1 offers "Off" and eight currents from 3.6 mA, signal 2 adds 0.0 and 2.0 mA below
    // them, and signal 3 offers frequencies. Among the frequencies the separator shows only in 0.1
    // Hz, the one value with a decimal place.
    const std::vector<Row> rows = {
        {1, ',', {u"Off", u"3,6 mA", u"4,0 mA", u"8,0 mA", u"12,0 mA", u"16,0 mA", u"20,0 mA", u"20,5 mA", u"21,0 mA"}},
        {2,
         ',',
         {u"Off", u"0,0 mA", u"2,0 mA", u"3,6 mA", u"4,0 mA", u"8,0 mA", u"12,0 mA", u"16,0 mA", u"20,0 mA", u"20,5 mA",
          u"21,0 mA"}},
        {3,
         ',',
         {u"Off", u"0,1 Hz", u"1 Hz", u"5 Hz", u"10 Hz", u"50 Hz", u"100 Hz", u"200 Hz", u"500 Hz", u"1 kHz",
          u"2 kHz"}},
        {1, '.', {u"Off", u"3.6 mA", u"4.0 mA", u"8.0 mA", u"12.0 mA", u"16.0 mA", u"20.0 mA", u"20.5 mA", u"21.0 mA"}},
        {3,
         '.',
         {u"Off", u"0.1 Hz", u"1 Hz", u"5 Hz", u"10 Hz", u"50 Hz", u"100 Hz", u"200 Hz", u"500 Hz", u"1 kHz",
          u"2 kHz"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "signal " << row.signal << " separator " << row.separator);
        Format(row.separator);
        // The signal is given to the second output and the first is off, so entries built for the
        // wrong output would show at once.
        Signals(0, row.signal);
        EXPECT_EQ(Texts(1), row.texts);
    }
}

TEST_F(SimulationTest, ChoicesSimulateAndLeavingStopsEveryOutput) {
    Signals(1, 3);
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineEditable);
    EXPECT_EQ(TitleOf(MM, "MM_M_AOUTX", 1), u"Analog output 2");
    EXPECT_EQ(Enter(MM, "MM_M_AOUT"), 1);
    // Values are positions in the full list of a signal family, not in the offered one. Signal 1
    // leaves out 1 (0.0 mA) and 2 (2.0 mA), so 6 is 12.0 mA, although it is only the fifth offered
    // entry. For the frequency output, 9 is 1 kHz, passed on as 1000.0.
    Choose(MM, "MM_AOUT", 6, 0);
    Choose(MM, "MM_AOUT", 9, 1);
    // Value 0 stops this output alone. Leaving the page then sends a single stop with 65535 in
    // place of an output number.
    Choose(MM, "MM_AOUT", 0, 0);
    EXPECT_EQ(Leave(MM, "MM_M_AOUT"), 1);
    EXPECT_EQ(measurement.simulations,
              (std::vector<std::string>{"output 0 12.0", "output 1 1000.0", "stop output 0", "stop output 65535"}));
    // Output 1 was never set back by a choice, so its "Off" comes from leaving the page.
    EXPECT_EQ(Value(MM, "MM_AOUT", 1), 0u);
    EXPECT_EQ(EntryText(MM, "MM_AOUT", 0, 1), u"Off");

    SetHandlerMeasurement(nullptr);
    Choose(MM, "MM_AOUT", 3, 0);
    EXPECT_EQ(Leave(MM, "MM_M_AOUT"), 1);
    // Still the four calls from before: without a measurement object the choice and the leaving
    // are accepted but reach nothing.
    EXPECT_EQ(measurement.simulations.size(), 4u);
}

TEST_F(SimulationTest, AnalogOutputPageNeedsTheDigitalCardAndASignal) {
    Signals(0, 0);
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineHidden);
    // One output with a signal is enough to show the page, but the line of the output without one
    // stays hidden.
    Signals(0, 2);
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineEditable);
    EXPECT_EQ(Mode(MM, "MM_M_AOUTX", 0), kLineHidden);
    EXPECT_EQ(Mode(MM, "MM_M_AOUTX", 1), kLineEditable);
    // Stored signal types past the list count as off: no bare "%s" entry.
    Signals(4, 255);
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineHidden);
    for (std::uint16_t v = 1; v <= 10; ++v) EXPECT_EQ(EntryText(MM, "MM_AOUT", v, 0).find(u'%'), std::u16string::npos);
    // Slot 5 with an analog card.
    options.digits[4] = 1;
    // Both outputs have a valid signal here, so the card in slot 5 is the only reason for the page
    // to be hidden.
    Signals(1, 1);
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineHidden);
    // Without the setup in force or the graphic manager the table is empty.
    options.digits[4] = 2;
    // Slot 5 holds a digital card again and the signals are still in the buffer, so only the
    // missing setup can hide the page. The pages are entered by hand to rebuild the table from
    // that state.
    SetActiveSetupRecord(nullptr);
    Enter(MM, "MM_SIMU");
    Enter(MM, "MM_M_OUTPUT");
    EXPECT_EQ(Mode(MM, "MM_M_AOUT"), kLineHidden);
}

TEST_F(SimulationTest, RelaySimulationAndItsEnd) {
    Enter(MM, "MM_SIMU");
    EXPECT_EQ(Offered(MM, "MM_S_RELAY"), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(EntryText(MM, "MM_S_RELAY", 1), u"opened");
    EXPECT_EQ(EntryText(MM, "MM_S_RELAY", 2), u"closed");
    EXPECT_EQ(TitleOf(MM, "MM_M_RELAYX", 11), u"Relay 12");
    EXPECT_EQ(Mode(MM, "MM_M_RELAYX", 11), kLineEditable);
    // The entry is one more than the state passed on: 2 (closed) is sent as 1 and 1 (opened) as 0,
    // which leaves entry 0 free for stopping the simulation. Relay 7 goes through both steps.
    Choose(MM, "MM_S_RELAY", 2, 2);
    Choose(MM, "MM_S_RELAY", 1, 7);
    Choose(MM, "MM_S_RELAY", 0, 7);
    EXPECT_EQ(Leave(MM, "MM_M_RELAYS"), 1);
    EXPECT_EQ(measurement.simulations,
              (std::vector<std::string>{"relay 2 1", "relay 7 0", "stop relay 7", "stop relay 65535"}));
    EXPECT_EQ(Value(MM, "MM_S_RELAY", 2), 0u);  // shows "Off" on return

    options.digits[4] = 1;  // slot 5 analog
    // The relays are taken over on entering. With no digital card in slot 5 only the first six
    // remain, so index 5 is the last one shown and 6 the first one hidden.
    Enter(MM, "MM_SIMU");
    EXPECT_EQ(Mode(MM, "MM_M_RELAYX", 5), kLineEditable);
    EXPECT_EQ(Mode(MM, "MM_M_RELAYX", 6), kLineHidden);
}

TEST_F(MainMenuTest, DiagnosisLinesAndTheAdministratorCondition) {
    EXPECT_EQ(Mode(MM, "MM_AKT_MSG"), kLineShown);
    EXPECT_EQ(Mode(MM, "MM_LAST_MSG"), kLineShown);
    for (const char* hidden : {"MM_TESTTELE", "MM_ACTVALUE", "MM_DIAGLIST"}) EXPECT_EQ(Mode(MM, hidden), 0) << hidden;
    for (const char* shown : {"MM_PROTOCOL", "MM_BOOTLOG", "MM_ERRORLOG", "MM_DISPTEST"})
        EXPECT_EQ(Mode(MM, shown), kLineEditable) << shown;

    // These lines are hidden only while an existing administrator is not logged in. With user
    // management inactive they are open, unlike the user administration line, which is hidden
    // then.
    const char* guarded[] = {"MM_SIMU", "MM_DEL_MEM", "MM_CALIB"};
    UserState(true, true, false, false, u"anna");
    for (const char* line : guarded) EXPECT_EQ(Mode(MM, line), kLineHidden) << line;
    EXPECT_EQ(Mode(MM, "MM_N9"), kLineHidden);
    UserState(true, true, true);
    for (const char* line : guarded) EXPECT_EQ(Mode(MM, line), kLineEditable) << line;
    EXPECT_EQ(Mode(MM, "MM_N9"), 5);
    UserState(false, false, false);
    for (const char* line : guarded) EXPECT_EQ(Mode(MM, line), kLineEditable) << line;
}

TEST_F(MainMenuTest, TelealarmTestAndMeasuredValuesStayAsBuilt) {
    // Here the entry is the alarm number itself, because 0 is taken by "No"; the group lists count
    // from zero instead.
    EXPECT_EQ(EntryText(MM, "MM_TST_TELE", 7), u"Alarm 7");
    EXPECT_EQ(EntryText(MM, "MM_TST_TELE", 0), u"No");
    EXPECT_EQ(Choose(MM, "MM_TST_TELE", 7), 1);
    // The choice is accepted, but the line shows "No" again afterwards.
    EXPECT_EQ(Value(MM, "MM_TST_TELE"), 0u);

    EXPECT_EQ(Enter(MM, "MM_ACTVALUE"), 1);
    EXPECT_EQ(Mode(MM, "MM_IV_A05"), kLineHidden);
    // A hidden line still has its title, with the number written without the leading zero of its
    // name.
    EXPECT_EQ(TitleOf(MM, "MM_IV_A05"), u"Analog input 5");
    EXPECT_EQ(TitleOf(MM, "MM_IV_D14"), u"Digital input 14");
    // Set by hand so that leaving the page has something to reset.
    WriteValue(Values(MM), "MM_RAWVALUE", 0, 1);
    EXPECT_EQ(Leave(MM, "MM_ACTVALUE"), 1);
    EXPECT_EQ(Value(MM, "MM_RAWVALUE"), 0u);
}

// --- memory information ---

TEST_F(MainMenuTest, MemorySizesAndStorageTimes) {
    struct Row {
        std::uint64_t bytes;
        const char16_t* text;
    };
    // Sizes count in powers of ten and are cut, not rounded: 999999999 bytes give 999 MB, and one
    // byte more gives 1 GB.
    const Row rows[] = {{2000000000ull, u"2 GB"},
                        {512000000ull, u"512 MB"},
                        {999999999ull, u"999 MB"},
                        {1000000000ull, u"1 GB"},
                        {64000000000ull, u"64 GB"}};
    for (const Row& row : rows) {
        memory.sizes[0] = row.bytes;
        Enter(MM, "MM_MEMINFO");
        EXPECT_EQ(EntryText(MM, "MM_SI_INT_S", 1), row.text) << row.bytes;
    }
    memory.sizes[0] = 512000000ull;
    memory.sizes[1] = 0;  // no SD card
    memory.storageTimes[0][0] = 3;
    // The card has a storage time but no size. The size decides, so its time lines stay hidden.
    memory.storageTimes[1][0] = 5;
    Enter(MM, "MM_MEMINFO");
    // The value picks between two entries: 1 shows the size, 0 the dashes for a medium without
    // one.
    EXPECT_EQ(Value(MM, "MM_SI_INT_S"), 1u);
    EXPECT_EQ(Value(MM, "MM_SI_EXT_S"), 0u);
    EXPECT_EQ(EntryText(MM, "MM_SI_EXT_S", 0), u"- - - - -");
    for (const char* line : {"MM_SI_INT_W", "MM_SI_INT_D", "MM_SI_INT_H"}) EXPECT_EQ(Mode(MM, line), 5) << line;
    for (const char* line : {"MM_SI_EXT_W", "MM_SI_EXT_D", "MM_SI_EXT_H"})
        EXPECT_EQ(Mode(MM, line), kLineHidden) << line;
    EXPECT_EQ(Mode(MM, "MM_SI_DMMYI"), kLineHidden);
    // A medium with negative weeks left counts as without a size.
    memory.storageTimes[0][0] = -1;
    Enter(MM, "MM_MEMINFO");
    EXPECT_EQ(Value(MM, "MM_SI_INT_S"), 0u);

    EXPECT_EQ(Mode(MM, "MM_MEMINFO"), kLineEditable);
    ParamStorageObject(nullptr);
    EXPECT_EQ(Mode(MM, "MM_MEMINFO"), kLineHidden);
    // Entering still answers 1 without a storage object, although the line itself is hidden.
    EXPECT_EQ(Enter(MM, "MM_MEMINFO"), 1);
}

// --- math editor ---

struct MathEditorTest : MenuFixture {
    const ModuleDesc& ME = MathEditorModule();
    // The result is 1 for an accepted number, otherwise the id of the text to show.
    // kUsageBufferTextId stands for a message put together in the usage buffer, other ids for
    // fixed texts.
    std::uint16_t Check(const char* line, double number) {  // as the numeric editor offers it
        return ParamOfModule(ME, line).validateInput(0, &number);
    }
    // Copies the message up to its null, so a later check that writes the buffer again does not
    // change it.
    std::u16string Usage() { return std::u16string(UsageBuffer().data()); }
};

TEST_F(MathEditorTest, ElementCodesDecideLinesAndValueKinds) {
    struct Row {
        std::uint16_t code;
        std::vector<std::uint16_t> kinds;
        bool single, range;
    };
    // Codes 27 to 29 take a single channel, 30 and 33 a range from one channel to another. 26 lies
    // just below them, and 0 and 255 are the ends of a byte; these three offer no value kind.
    const Row rows[] = {
        {27, {0, 2}, true, false}, {28, {1, 2}, true, false}, {29, {0, 1, 2}, true, false}, {30, {0, 2}, false, true},
        {33, {0, 2}, false, true}, {26, {}, false, false},    {0, {}, false, false},        {255, {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        SetMathEditorKind(row.code);
        EXPECT_EQ(Offered(ME, "ME_CHTYP"), row.kinds);
        // This line stays editable even for a code that offers no kinds, so an empty list does not
        // hide it.
        EXPECT_EQ(Mode(ME, "ME_CHTYP"), kLineEditable);
        EXPECT_EQ(Mode(ME, "ME_CHNO"), row.single ? kLineEditable : kLineHidden);
        EXPECT_EQ(Mode(ME, "ME_CHKIND"), row.range ? kLineEditable : kLineHidden);
        EXPECT_EQ(Mode(ME, "ME_CHNOFRM"), row.range ? kLineEditable : kLineHidden);
        EXPECT_EQ(Mode(ME, "ME_CHNOTO"), row.range ? kLineEditable : kLineHidden);
        if (row.kinds.empty()) {
            // A code without an element gives an empty string, which a caller can tell from a
            // finished text.
            EXPECT_EQ(BuildMathElement(), "");
        }
    }
}

TEST_F(MathEditorTest, ChannelNumbersStayWithinTheirKind) {
    SetMathEditorKind(31);
    // Kind 1 selects the digital inputs, which sets the upper bound of 14 for the range.
    WriteValue(Values(ME), "ME_CHKIND", 0, 1);
    EXPECT_EQ(Check("ME_CHNOTO", 15), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be <= 14.");
    EXPECT_EQ(Check("ME_CHNOTO", 14), 1);
    // Zero is refused with a fixed text on all three lines, not with a message about the bound.
    for (const char* line : {"ME_CHNO", "ME_CHNOFRM", "ME_CHNOTO"}) EXPECT_EQ(Check(line, 0), 173) << line;
    EXPECT_EQ(GuiText(kEnglish, 173), u"Value must be unequal to Null");

    // A single channel is checked against its code's own kind, whatever
    // kind a range chose last.
    SetMathEditorKind(27);
    // ME_CHKIND still holds 1 from the range above. Taking its bound of 14 here would refuse 40,
    // which is accepted two lines further down.
    EXPECT_EQ(Check("ME_CHNO", 41), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be <= 40.");
    EXPECT_EQ(Check("ME_CHNO", 40), 1);
    SetMathEditorKind(28);
    // Code 28 has the bound of the digital inputs, so 15 is one too many; code 29 below is limited
    // to 8.
    EXPECT_EQ(Check("ME_CHNO", 15), kUsageBufferTextId);
    SetMathEditorKind(29);
    EXPECT_EQ(Check("ME_CHNO", 9), kUsageBufferTextId);
    EXPECT_EQ(Check("ME_CHNO", 8), 1);

    SetOptionsObject(nullptr);  // no bound without the options
    EXPECT_EQ(Check("ME_CHNO", 99), 1);
}

TEST_F(MathEditorTest, ElementTextsAndTheRangeSwap) {
    ValueRecord& me = Values(ME);
    SetMathEditorKind(30);
    WriteValue(me, "ME_CHKIND", 0, 1);
    WriteValue(me, "ME_CHTYP", 0, 2);
    WriteValue(me, "ME_CHNOFRM", 0, 5);
    WriteValue(me, "ME_CHNOTO", 0, 2);
    // Code 30 gives "sum" and kind 1 "DI". The first number is the value kind plus one, 2 + 1 = 3,
    // and the channels 5 and 2 are put in ascending order.
    EXPECT_EQ(BuildMathElement(), "sumDI(3;2;5)");
    // The swap is written back to the stored values, so the editor lines show the order used in
    // the text.
    EXPECT_EQ(Value(ME, "ME_CHNOFRM"), 2u);
    EXPECT_EQ(Value(ME, "ME_CHNOTO"), 5u);

    SetMathEditorKind(27);
    WriteValue(me, "ME_CHTYP", 0, 0);
    WriteValue(me, "ME_CHNO", 0, 7);
    EXPECT_EQ(BuildMathElement(), "AI(1;7)");
    SetMathEditorKind(33);
    WriteValue(me, "ME_CHKIND", 0, 2);
    // The channels are still 2 and 5 from the swap above and the value kind is 0 from the single
    // channel, which gives the 1;2;5.
    EXPECT_EQ(BuildMathElement(), "avgMI(1;2;5)");
    WriteValue(me, "ME_CHKIND", 0, 9);  // past the list: the first kind
    EXPECT_EQ(BuildMathElement(), "avgAI(1;2;5)");
}

// --- calibration and context menu ---

struct CalibrationTest : MenuFixture {
    const ModuleDesc& CL = CalibrationModule();
    std::vector<std::uint8_t> active = std::vector<std::uint8_t>(SetupModule().recordSize, 0);
    // Input counts from zero. The name is cut to one character less than the field holds, so a
    // null always ends it, and the whole field is copied, so nothing of a longer earlier name
    // remains.
    void Name(std::uint16_t input, std::u16string_view name) {
        const Record& r = Param("A_CHNAME");
        std::vector<char16_t> text(r.width / 2, 0);
        name.copy(text.data(), std::min<std::size_t>(name.size(), text.size() - 1));
        std::memcpy(&active[r.offset + r.width * input], text.data(), r.width);
    }
};

TEST_F(CalibrationTest, ChannelsOfTheAnalogCardsWithTheirNames) {
    // Slots 1 and 3 hold analog cards with four channels each, slot 2 a digital one. That leaves
    // channels 1 to 4 and 9 to 12; 5 to 8 are skipped but keep their numbers.
    options.SetCards(1, 2, 1, 0, 0, 0, 0, 0, 0);
    // Values other than zero, so that the reset below has something to clear.
    WriteValue(Values(CL), "CL_CHANNEL", 0, 3);
    WriteValue(Values(CL), "CL_RANGE", 0, 4);
    ResetCalibrationSelection();
    EXPECT_EQ(Value(CL, "CL_CHANNEL"), 0u);
    EXPECT_EQ(Value(CL, "CL_RANGE"), 0u);
    EXPECT_EQ(Offered(CL, "CL_CHANNEL"), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 9, 10, 11, 12}));
    EXPECT_EQ(EntryText(CL, "CL_CHANNEL", 0), u"-----");

    EXPECT_EQ(EntryText(CL, "CL_CHANNEL", 5), u"Analog input 5");  // no setup in force
    SetActiveSetupRecord(active.data());
    // Channel 5 of the list is input 4 of the setup, because entry 0 of the list means no channel.
    Name(4, u"Flow in the main line");
    EXPECT_EQ(EntryText(CL, "CL_CHANNEL", 5), u"Flow in the main");  // 16 characters
    EXPECT_EQ(EntryText(CL, "CL_CHANNEL", 6), u"Analog input 6");    // an empty name

    EXPECT_EQ(Mode(CL, "CL_START_AI"), kLineHidden);
    WriteValue(Values(CL), "CL_CHANNEL", 0, 9);
    EXPECT_EQ(Mode(CL, "CL_START_AI"), kLineEditable);
    // Starting answers 100, where the other lines entered in these tests answer 1.
    EXPECT_EQ(Enter(CL, "CL_START_AI"), 100);
    WriteValue(Values(CL), "CL_CHANNEL", 0, 99);  // a stored value past the list
    EXPECT_EQ(Mode(CL, "CL_START_AI"), kLineEditable);
    // The bad stored value does not change the offer: no channel and the eight of the two analog
    // cards.
    EXPECT_EQ(Offered(CL, "CL_CHANNEL").size(), 9u);
}

TEST_F(MenuFixture, ContextMenuShowsOnlyExtras) {
    const ModuleDesc& CM = ContextMenuModule();
    EXPECT_EQ(Mode(CM, "CM_EXTRAS"), kLineEditable);
    EXPECT_EQ(Mode(CM, "CM_LOCK"), kLineHidden);
    EXPECT_EQ(Mode(CM, "CM_UNLOCK"), kLineHidden);
    EXPECT_EQ(Enter(CM, "CM_EXTRAS"), 1);
    const auto* sent = graphic.Last<evShowMainMenu>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->menu, 1);
    EXPECT_EQ(sent->menuNode, nullptr);
    // Both lines are hidden, yet entering them still sends their events, 6669 and 6670, after the
    // 6619 of the extras line.
    Enter(CM, "CM_LOCK");
    Enter(CM, "CM_UNLOCK");
    EXPECT_EQ(graphic.ReceivedIds(), (std::vector<std::int16_t>{6619, 6669, 6670}));
    graphic.keyboardLocked = true;
    EXPECT_EQ(Mode(CM, "CM_EXTRAS"), kLineHidden);
    // The fake still says locked, but with no manager to ask, the line counts as not locked.
    SetGraphicSysMgrObject(nullptr);
    EXPECT_EQ(Mode(CM, "CM_EXTRAS"), kLineEditable);
}

}  // namespace
