// The "Outputs" branch of the setup (the analog/pulse outputs on the digital
// card, the relays), the fieldbus settings and value slots, and the
// "Application" branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "platform/Utf.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Checks how setup lines behave for a given set of cards and stored values: whether a line is
// hidden, shown, editable or masked, how it is titled, which list entries it offers and how it
// answers an entered value. The fixture installs a card set, holds the setup lock for the whole
// test and wraps these queries. Tests write stored values directly, so a parameter's change
// handler runs only where a test calls it. In the validation checks 1 stands for an accepted
// value, and other numbers tell the refusals apart.
constexpr std::uint8_t kDigital = 2;
constexpr std::uint16_t kPulseOutput = 3;

// Base of the tests here. The lock is a member so that it lives from SetUp to TearDown, across the
// whole body of a test.
struct OutputFixture : HandlerFixture {
    SetupLock lock;

    // The lock comes last: the base fixture and the first card set are in place before it is
    // taken. Later Cards calls in the tests run with it held.
    void SetUp() override {
        HandlerFixture::SetUp();
        Cards(kDigital, 0);
        lock = LockSetup();
    }
    // Mirrors SetUp in reverse: the lock is released first, so the base fixture is torn down
    // without it.
    void TearDown() override {
        lock.unlock();
        HandlerFixture::TearDown();
    }
    // Replaces the whole card set, not just the arguments named. Fieldbus and comm fall back to 0
    // when left out, so Cards(kDigital, 0) after Cards(kDigital, 0, 3) also takes the fieldbus
    // module away. The update follows at once, so that the next query is answered for the new
    // cards.
    void Cards(std::uint8_t slot5, std::uint16_t application, std::uint8_t fieldbus = 0, std::uint8_t comm = 0) {
        options.SetCards(1, 1, 0, 0, slot5, 0, fieldbus, comm, application);
        UpdateCardConfiguration();
    }
    // ASSERT leaves only this helper, not the calling test: a refused write is reported with the
    // parameter's name and the test runs on. No change handler is called, so values that depend on
    // this one stay as they were.
    void Set(const char* name, std::uint32_t value, std::uint32_t instance = 0) {
        ASSERT_EQ(setup.WriteUnsigned(Param(name), instance, value), ParamStatus::Ok) << name;
    }
    // Stores a number that later checks compare against. A value such as 3.5f is exact in binary,
    // so it equals the double 3.5 that Check offers.
    void SetNumber(const char* name, float value, std::uint32_t instance = 0) {
        PresetNumberValue(setup, name, instance, PresetNumber{value, 1});
    }
    // The check of an entered number, offered as f64 as the numeric editor does.
    std::uint16_t Check(const char* name, double value, std::uint16_t instance = 0) {
        // The handler receives a bare address and cannot tell what lies behind it. The caller must
        // pass the form the parameter expects: a double for numbers, four bytes for the subnet
        // mask, a terminated char16_t array for texts.
        return Handlers(name).validateInput(instance, &value);
    }
    // Searches all records of the module by name, so it finds menu nodes such as M_AOUT as well as
    // values. An unknown name is recorded as a failure, and the first record is returned only
    // because a reference is needed.
    const Record& Any(const char* name) {
        for (const Record& r : SetupModule().records)
            if (r.Name() == name) return r;
        ADD_FAILURE() << name;
        return SetupModule().records[0];
    }
    // Asks with default access grants, so the answer depends on cards and stored values alone. The
    // query can have an effect of its own: asking for AO_DIM also refreshes its text.
    std::uint16_t Mode(const char* name, std::uint16_t instance = 0) {
        return LineMode(SetupModule(), {&Any(name), instance, 0}, 2, AccessGrants{});
    }
    // The title is copied into a string before returning, because it may have been composed in the
    // local buffer.
    std::u16string TitleOf(const char* name, std::uint16_t instance) {
        char16_t buffer[64] = {};
        return std::u16string(LineTitle(SetupModule(), {&Any(name), instance, 0}, SetupLanguage(), buffer));
    }
    // Returns, in list order, the entries whose handler answers exactly 1. A parameter without a
    // list gives an empty result. The handler is called without a null test, so this cannot be
    // used for a parameter that has no entry check, such as FBUS_OUT.
    std::vector<std::uint16_t> Offered(const char* name, std::uint16_t instance) {
        const ListDesc* list = SetupModule().ListOf(Param(name));
        std::vector<std::uint16_t> offered;
        for (std::uint16_t p = 0; list != nullptr && p < list->count; ++p)
            if (Handlers(name).isEntryAllowed(instance, list->values[p]) == 1) offered.push_back(list->values[p]);
        return offered;
    }
};

TEST_F(OutputFixture, OutputsNeedTheDigitalCardAndTheirTitleShowsASignal) {
    EXPECT_EQ(Mode("M_AOUT"), kLineEditable);
    EXPECT_EQ(TitleOf("M_AOUTX", 0), u"Analog output 1");
    Set("AOSIGNAL", 1, 1);
    // Instance numbers count from 0 and titles from 1, so the signal stored for instance 1 marks
    // output 2.
    EXPECT_EQ(TitleOf("M_AOUTX", 1), u"Analog output 2 (active)");
    Set("AOSIGNAL", 8, 0);  // a stored value past the list counts as off
    EXPECT_EQ(TitleOf("M_AOUTX", 0), u"Analog output 1");
    // Output 1 counts as off, so its channel line is hidden although output 2 has a signal.
    EXPECT_EQ(Mode("AO_CH"), kLineHidden);

    Cards(1, 0);
    EXPECT_EQ(Mode("M_AOUT"), kLineHidden);
}

// The channels on offer depend on the signal: a current output may refer to an analog input that
// has only a range, a pulse output may not. A channel kept across the change could therefore be
// one the new signal does not allow, so the handler resets it to 0.
TEST_F(OutputFixture, ChangingTheSignalClearsTheReferenceChannel) {
    Set("AOSIGNAL", 1);
    Set("AO_CH", 3);
    Set("AOSIGNAL", kPulseOutput);
    // Set only stores the new signal; the clearing is done by this explicit call, which answers 1.
    EXPECT_EQ(Handlers("AOSIGNAL").onChanged(0), 1);
    EXPECT_EQ(ReadValue(setup, "AO_CH", 0), 0u);
    EXPECT_TRUE(setup.Changed(Param("AO_CH"), 0));
}

// Analog input 1 has a range only, 2 counts pulses, 3 totalises, 4 has no
// range; digital input 1 has a function, 2 none; maths 1 is on, 2 on and
// totalising, 3 off.
TEST_F(OutputFixture, ReferenceChannelsOfferedByOutputKind) {
    // Application 1 brings the maths channels; the last part of the test goes back to 0 to see
    // them disappear.
    Cards(kDigital, 1);
    for (std::uint16_t a : {0, 1, 2}) Set("A_SIGRNG", 1, a);
    Set("A_SIGNAL", 5, 1);
    Set("A_INTEGR", 1, 2);
    Set("D_FKT", 1, 0);
    Set("M_FKT", 1, 0);
    Set("M_FKT", 1, 1);
    Set("M_INTEGR", 1, 1);
    // Keeps only the channels this test has prepared, so the expected lists stay short. The
    // numbering is 0 for none, analog input n as n, digital input n as 40 + n and maths n as 54 +
    // n; maths 2 is therefore 56.
    auto within = [](std::vector<std::uint16_t> all) {
        std::vector<std::uint16_t> out;
        for (std::uint16_t v : all)
            if (v <= 4 || (v >= 41 && v <= 42) || (v >= 55 && v <= 57)) out.push_back(v);
        return out;
    };
    struct Case {
        std::uint32_t signal;
        // For signals 1 and 2 a range or a switched-on maths channel is enough. A pulse output
        // needs something countable: input 2 counts pulses, 3 totalises, 41 has a function and 56
        // totalises, while 1 and 55 drop out.
        std::vector<std::uint16_t> offered;
    } const cases[] = {
        {1, {0, 1, 2, 3, 55, 56}},
        {2, {0, 1, 2, 3, 55, 56}},
        {kPulseOutput, {0, 2, 3, 41, 56}},
    };
    for (const Case& c : cases) {
        Set("AOSIGNAL", c.signal);
        EXPECT_EQ(within(Offered("AO_CH", 0)), c.offered) << c.signal;
    }
    // Without maths on the device no maths channel is offered.
    Cards(kDigital, 0);
    // The loop ended on the pulse output, so the signal is set back before the analog channels are
    // compared. The maths settings are still stored; only the card set has changed.
    Set("AOSIGNAL", 1);
    EXPECT_EQ(within(Offered("AO_CH", 0)), (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

// Channel 3 is analog input 3, whose unit is stored at instance 2. AO_DIM stays hidden, yet its
// text follows the unit of the chosen channel.
TEST_F(OutputFixture, UnitMirrorsTheReferenceOfACurrentOutputOnly) {
    PresetTextValue(setup, "A_DIM", 2, u"m3/h");
    Set("A_SIGRNG", 1, 2);
    Set("AOSIGNAL", 1);
    Set("AO_CH", 3);
    // This query comes before the text is read because it is what brings the mirrored unit up to
    // date.
    EXPECT_EQ(Mode("AO_DIM"), kLineHidden);
    EXPECT_EQ(Text("AO_DIM"), u"m3/h");
    // The copied unit is derived, not entered, so it must not count as a change to the setup.
    EXPECT_FALSE(setup.Changed(Param("AO_DIM"), 0));
    EXPECT_EQ(Mode("AO_NAMUR"), kLineEditable);

    Set("AOSIGNAL", 2);
    EXPECT_EQ(Mode("AO_NAMUR"), kLineHidden);
    Set("AOSIGNAL", kPulseOutput);
    // Called for its effect alone: with a pulse output the refresh empties the unit.
    Mode("AO_DIM");
    EXPECT_EQ(Text("AO_DIM"), u"");
}

TEST_F(OutputFixture, LineVisibilityBySignalReferenceAndModes) {
    // The flags follow from the four stored values. Current lines need signal 1 or 2 and a
    // channel, pulse lines need signal 3 and a channel, and the pulse width value also needs width
    // 0. The error value needs signal 1 or 2 and error mode 5 but no channel, as the second row
    // shows. Signal 8 behaves like 0.
    struct Case {
        std::uint32_t signal, channel, width, error;
        bool current, pulse, userWidth, errorValue;
    } const cases[] = {
        {0, 1, 0, 5, false, false, false, false},  //
        {1, 0, 0, 5, false, false, false, true},   //
        {1, 1, 0, 1, true, false, false, false},   //
        {2, 1, 0, 5, true, false, false, true},    //
        {3, 0, 0, 1, false, false, false, false},  //
        {3, 1, 0, 1, false, true, true, false},    //
        {3, 1, 1, 1, false, true, false, false},   //
        {8, 1, 0, 5, false, false, false, false},  //
    };
    for (const Case& c : cases) {
        Set("AOSIGNAL", c.signal);
        Set("AO_CH", c.channel);
        Set("AOIWIDTH", c.width);
        Set("AO_ERROR", c.error);
        const auto shown = [](bool b) { return b ? kLineEditable : kLineHidden; };
        SCOPED_TRACE(testing::Message() << c.signal << " " << c.channel << " " << c.width << " " << c.error);
        for (const char* name : {"M_AO_OFF", "M_AO_ERR", "AO_START", "AO_END", "AOFILTER"})
            EXPECT_EQ(Mode(name), shown(c.current)) << name;
        for (const char* name : {"AO_IWERT", "AOIWIDTH"}) EXPECT_EQ(Mode(name), shown(c.pulse)) << name;
        EXPECT_EQ(Mode("AOIVALUE"), shown(c.userWidth));
        EXPECT_EQ(Mode("AOEVALUE"), shown(c.errorValue));
        // The channel name serves both kinds of output, so it depends on a valid signal and a
        // channel but not on the group the signal belongs to.
        EXPECT_EQ(Mode("AOCHNAME"), shown(c.signal >= 1 && c.signal <= 3 && c.channel != 0));
    }
}

TEST_F(OutputFixture, EnteredValuesAreChecked) {
    SetNumber("AO_START", 4);
    SetNumber("AO_END", 20);
    // The rows sit on both sides of each limit. AOIVALUE takes 0.5 but not 0.4, and 999.9 but not
    // 1000; AOEVALUE takes 0 and 21.9 but neither -0.1 nor 22. The scale ends are compared with
    // each other: with 4 and 20 stored, a start of 20 or an end of 4 would leave a scale without
    // length and gets 172.
    struct Case {
        const char* name;
        float value;
        std::uint16_t answer;
    } const cases[] = {
        {"AOIVALUE", 0.5f, 1},  {"AOIVALUE", 0.4f, 324},  {"AOIVALUE", 1000.0f, 324}, {"AOIVALUE", 999.9f, 1},
        {"AOEVALUE", 21.9f, 1}, {"AOEVALUE", 22.0f, 325}, {"AOEVALUE", -0.1f, 325},   {"AOEVALUE", 0.0f, 1},
        {"AO_START", 4.0f, 1},  {"AO_START", 20.0f, 172}, {"AO_END", 4.0f, 172},      {"AO_END", 21.0f, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.name, c.value), c.answer) << c.name << " " << c.value;
}

TEST_F(OutputFixture, CorrectionTargetsLieOnTheScaleAndDiffer) {
    SetNumber("AO_START", 0);
    SetNumber("AO_END", 100);
    // Both targets start at 0: the upper one is set first.
    EXPECT_EQ(Check("AO_USOLL", 0), 178);
    // Check only asks and stores nothing. The accepted 100 has to be written separately before the
    // lower target can be 0.
    EXPECT_EQ(Check("AO_OSOLL", 100), 1);
    SetNumber("AO_OSOLL", 100);
    EXPECT_EQ(Check("AO_USOLL", 0), 1);
    SetNumber("AO_OSOLL", 0);
    // Answer 178 means that the two targets coincide, here both at 0; 179 below means that the
    // value lies off the scale of 0 to 100.
    EXPECT_EQ(Check("AO_OSOLL", 0), 178);
    EXPECT_EQ(Check("AO_OSOLL", 120), 179);
    EXPECT_EQ(Check("AO_USOLL", -1), 179);
    // A falling scale bounds the targets just as well.
    SetNumber("AO_START", 100, 1);
    // Output 2 runs from 100 down to 0, so the bounds have to be taken as the smaller and the
    // larger end: 50 lies between them, 101 does not.
    SetNumber("AO_END", 0, 1);
    EXPECT_EQ(Check("AO_OSOLL", 50, 1), 1);
    EXPECT_EQ(Check("AO_OSOLL", 101, 1), 179);
    // The actual values only have to differ.
    SetNumber("AO_UIST", 3.5f);
    EXPECT_EQ(Check("AO_OIST", 3.5f), 178);
    // 500 is far off the 0 to 100 scale and is still accepted, since an actual value is compared
    // only with its partner.
    EXPECT_EQ(Check("AO_OIST", 500), 1);
    EXPECT_EQ(Check("AO_UIST", 0), 178);  // AO_OIST holds its default 0
}

TEST_F(OutputFixture, RelaysOfTheDigitalCardAndRemoteControl) {
    EXPECT_EQ(TitleOf("M_RELAYX", 2), u"Relay 3");
    PresetTextValue(setup, "R_CHNAME", 2, u"Pump");
    // The channel name does not replace the numbered title.
    EXPECT_EQ(TitleOf("M_RELAYX", 2), u"Relay 3");
    EXPECT_EQ(Mode("M_RELAYX", 11), kLineEditable);

    // Runs without the digital card, which shows that the remote control line depends on the
    // application package alone.
    for (std::uint16_t application = 0; application <= 6; ++application) {
        Cards(1, application);
        const bool teleAlarm = application == 2 || application == 4 || application == 6;
        EXPECT_EQ(Mode("R_FERNST", 0), teleAlarm ? kLineEditable : kLineHidden) << application;
    }
    // The loop above left the card set without the digital card, so only relays 1 to 6 remain;
    // with it relay 12 was editable.
    for (std::uint16_t relay = 0; relay < 12; ++relay)
        EXPECT_EQ(Mode("M_RELAYX", relay), relay < 6 ? kLineEditable : kLineHidden) << relay;

    // Both arrays have the full size of an entered text and are filled with zeros, so the handler
    // finds a terminator even for the empty one.
    const char16_t empty[kEnteredTextUnits] = {};
    const char16_t name[kEnteredTextUnits] = u"Alarm horn";
    EXPECT_EQ(Handlers("R_CHNAME").validateInput(0, empty), 174);
    EXPECT_EQ(Handlers("R_CHNAME").validateInput(0, name), 1);
}

// One row of expectations for a fieldbus module type. The slot titles are null when the type has
// no slots, and must not be compared then.
struct FieldbusCase {
    std::uint8_t type;
    const char16_t* title;  // null: the nodes are hidden
    std::vector<const char*> lines;
    std::uint16_t slots;
    const char16_t* firstSlot;
    const char16_t* lastSlot;
};

TEST_F(OutputFixture, FieldbusNodesLinesAndSlotsByModuleType) {
    // Slot titles are computed from the slot index. Type 1 spans five addresses per slot, so index
    // 47 starts at 47 * 5 = 235. Types 2 and 3 span three registers, so index 35 starts at 105.
    // Type 4 simply counts from 1. Type 9 has no texts of its own: it gets the general title, the
    // common lines and no slots.
    const FieldbusCase cases[] = {
        {0, nullptr, {}, 0, nullptr, nullptr},
        {1, u"Profibus DP", {"FB_ADR", "FB_TOUT"}, 48, u"Address 000..004", u"Address 235..239"},
        {2, u"Modbus", {"FB_ADR", "FB_BAUD", "FB_TOUT"}, 36, u"Register 000..002", u"Register 105..107"},
        {3,
         u"Modbus",
         {"FB_ADR", "FB_DHCP", "FB_IP", "FB_SUB", "FB_GATE", "FB_TOUT"},
         36,
         u"Register 000..002",
         u"Register 105..107"},
        {4, u"DeviceNet", {"FB_ADR", "FB_TOUT"}, 48, u"Value 1", u"Value 48"},
        {9, u"Fieldbus", {"FB_ADR", "FB_TOUT"}, 0, nullptr, nullptr},
    };
    const char* const allLines[] = {"FB_ADR", "FB_BAUD", "FB_DHCP", "FB_IP", "FB_SUB", "FB_GATE", "FB_TOUT"};
    for (const FieldbusCase& c : cases) {
        SCOPED_TRACE(int{c.type});
        Cards(kDigital, 0, c.type);
        ASSERT_EQ(CurrentCards().fieldbusType, c.type);
        for (const char* node : {"FIELDBUS", "FBUS_SDN", "FBUS_RCV"}) {
            EXPECT_EQ(Mode(node), c.title != nullptr ? kLineEditable : kLineHidden) << node;
            if (c.title != nullptr) {
                EXPECT_EQ(TitleOf(node, 0), c.title) << node;
            }
        }
        // With no module the nodes themselves are hidden, so there is nothing below them to
        // compare.
        if (c.title == nullptr) continue;
        for (const char* line : allLines) {
            // The names are compared as text, because equal string literals need not share one
            // address.
            const bool listed = std::find_if(c.lines.begin(), c.lines.end(), [&](const char* l) {
                                    return std::string_view(l) == line;
                                }) != c.lines.end();
            EXPECT_EQ(Mode(line) != kLineHidden, listed) << line;
        }
        EXPECT_EQ(TitleOf("FB_ADR", 0), c.type == 1 ? u"Slave address" : u"Unit address");
        for (const char* node : {"FBUS_CHO", "FBUS_CHI"}) {
            std::uint16_t shown = 0;
            // Asks for all 48 slots even where a type has fewer, so slots past its number have to
            // come back hidden for the count to match.
            for (std::uint16_t slot = 0; slot < 48; ++slot) shown += Mode(node, slot) != kLineHidden;
            EXPECT_EQ(shown, c.slots) << node;
            // Must come before the title checks: the expected titles are null here, and comparing
            // a string with a null pointer is undefined.
            if (c.slots == 0) continue;
            EXPECT_EQ(TitleOf(node, 0), c.firstSlot);
            EXPECT_EQ(TitleOf(node, c.slots - 1u), c.lastSlot);
        }
    }
    // With DHCP the Ethernet addresses are shown read-only.
    Cards(kDigital, 0, 3);
    Set("FB_DHCP", 1);
    for (const char* line : {"FB_IP", "FB_SUB", "FB_GATE"}) EXPECT_EQ(Mode(line), kLineShown) << line;
}

TEST_F(OutputFixture, FieldbusChecksAndChannelChoices) {
    const double zero = 0, one = 1, most = 99;
    EXPECT_EQ(Handlers("FB_TOUT").validateInput(0, &zero), 173);
    EXPECT_EQ(Handlers("FB_TOUT").validateInput(0, &one), 1);
    EXPECT_EQ(Handlers("FB_TOUT").validateInput(0, &most), 1);
    const std::uint8_t badMask[4] = {255, 0, 255, 0}, goodMask[4] = {255, 255, 252, 0};
    EXPECT_EQ(Handlers("FB_SUB").validateInput(0, badMask), 184);
    EXPECT_EQ(Handlers("FB_SUB").validateInput(0, goodMask), 1);

    // The declared address limits follow the type; the u8 value bounds it anyway.
    const std::pair<std::uint8_t, double> limits[] = {{1, 247.0}, {2, 99.0}, {4, 99.0}, {0, 255.0}, {9, 255.0}};
    for (const auto& [type, upper] : limits) {
        // The limit is asked for anew after each card change, since it is worked out from the
        // installed module and is not a constant of the parameter.
        Cards(kDigital, 0, type);
        EXPECT_EQ(Handlers("FB_ADR").lowerLimit(), 1.0);
        EXPECT_EQ(Handlers("FB_ADR").upperLimit(), upper) << int{type};
    }

    // The bus feeds analog and digital inputs; any channel may be sent.
    const std::vector<std::uint16_t> fed = Offered("FBUS_IN", 5);
    EXPECT_EQ(fed.size(), 55u);
    EXPECT_EQ(fed.back(), 54);
    // A null entry check means that no entry is filtered out.
    EXPECT_EQ(Handlers("FBUS_OUT").isEntryAllowed, nullptr);
    // Instance 1 is maths 2, which is channel 56 in the list, so the entry text has to show this
    // stored name.
    PresetTextValue(setup, "M_CHNAME", 1, u"Flow sum");
    char16_t buffer[kEntryTextCapacity] = {};
    EXPECT_EQ(std::u16string(Handlers("FBUS_OUT").getEntryText(0, 56, kEntryTextCapacity, buffer)), u"Flow sum");
}

TEST_F(OutputFixture, BranchesOfTheApplicationPackages) {
    for (std::uint16_t application = 0; application <= 6; ++application) {
        Cards(kDigital, application);
        const bool tele = application == 2 || application == 4 || application == 6;
        const bool wastewater = application == 5 || application == 6;
        EXPECT_EQ(Mode("M_TELE"), tele ? kLineEditable : kLineHidden) << application;
        EXPECT_EQ(Mode("M_ABWAS"), wastewater ? kLineEditable : kLineHidden) << application;
    }
    // The line is hidden but its value can still be read, so hiding does not remove the stored
    // setting.
    EXPECT_EQ(Mode("GRP_CYCL"), kLineHidden);
    EXPECT_EQ(ReadValue(setup, "GRP_CYCL"), 11u);
    EXPECT_EQ(Mode("M_FTP"), kLineHidden);
    EXPECT_EQ(Mode("M_WEB"), kLineHidden);
    // The web server branch depends on the comm argument, not on the application package.
    Cards(kDigital, 0, 0, 1);
    EXPECT_EQ(Mode("M_WEB"), kLineEditable);
    EXPECT_EQ(TitleOf("APPTXT01", 0), u"Text 1");
    EXPECT_EQ(TitleOf("APPTXT30", 0), u"Text 30");
    EXPECT_EQ(TitleOf("APP_SK3", 0), u"Softkey 3");
    // Switches the language the titles are taken from. For the soft key only the digit is looked
    // for, so the check does not depend on the German wording.
    StateOf(SetupModule())->format.language = kGerman;
    EXPECT_EQ(TitleOf("APPTXT07", 0), u"Text 7");
    EXPECT_NE(TitleOf("APP_SK2", 0).find(u'2'), std::u16string::npos);
}

// The soft-key choices, which the setup validation applies to stored keys.
TEST_F(OutputFixture, SoftKeyFunctionsOffered) {
    // Entries 0, 1, 4, 5 and 8 to 11 appear in each row. Entries 2 and 3 come with applications 3
    // and 4, 6 and 7 in the rows with guard 2, and 12 as soon as one of the four analyses is on.
    struct Case {
        std::uint16_t application;
        std::uint32_t guard;
        const char* analysis;  // switched on, or null
        std::vector<std::uint16_t> offered;
    } const cases[] = {
        {0, 0, nullptr, {0, 1, 4, 5, 8, 9, 10, 11}},
        {3, 0, nullptr, {0, 1, 2, 3, 4, 5, 8, 9, 10, 11}},
        {4, 2, nullptr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, 1, "ANALYSE4", {0, 1, 4, 5, 8, 9, 10, 11, 12}},
        {2, 2, "ANALYSE1", {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application);
        Cards(kDigital, c.application);
        Set("SC_GUARD", c.guard);
        // All four are cleared for each row. Otherwise ANALYSE4 from the fourth row would still be
        // on in the fifth, and entry 12 would no longer prove that ANALYSE1 is enough.
        for (const char* name : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) Set(name, 0);
        if (c.analysis != nullptr) Set(c.analysis, 1);
        for (const char* key : {"APP_SK1", "APP_SK2", "APP_SK3"}) EXPECT_EQ(Offered(key, 0), c.offered) << key;
    }
}

TEST_F(OutputFixture, WebServerLinesNeedAccessProtectionAndMaskThePassword) {
    Cards(kDigital, 0, 0, 1);
    const char* const lines[] = {"WEB_USER", "WEBCHARG", "WEB_MSG", "WEBLOGIN", "WEBRELAI"};
    EXPECT_EQ(Mode("WEB_ACC"), kLineHidden);
    Set("WEB_ON", 1);
    for (const char* line : lines) EXPECT_EQ(Mode(line), kLineHidden) << line;
    EXPECT_EQ(Mode("WEB_PASS"), kLineHidden);
    // Written directly, since the line for it is hidden. The other lines need both this and
    // WEB_ON.
    Set("WEB_ACC", 1);
    for (const char* line : lines) EXPECT_EQ(Mode(line), kLineEditable) << line;
    EXPECT_EQ(Mode("WEB_PASS"), 3);  // shown as one '*' per mask character, empty or not
    EXPECT_EQ(Mode("WEB_ACC"), kLineHidden);
    // WEB_ACC is still 1 here, so switching the server off is enough to hide the password line.
    Set("WEB_ON", 0);
    EXPECT_EQ(Mode("WEB_PASS"), kLineHidden);
}

TEST_F(OutputFixture, ChangesBelowTheApplicationPostOneEntry) {
    // Application 6 has both the telealarm and the wastewater branch, so parameters from different
    // parts of the application menu can be touched together. The five touches must be gathered
    // into a single log text.
    Cards(kDigital, 6);
    for (const auto& [name, instance] : std::vector<std::pair<const char*, std::uint32_t>>{
             {"APPTXT05", 0}, {"APP_SK2", 0}, {"GW_CHANG", 0}, {"WEB_USER", 0}, {"ABWGMM02", 0}})
        Touch(name, instance);
    LogSetupChanges();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Setup: Application sett. changed."});
}

// Analog 1 totalises with a range, 2 totalises without one, 3 has a range
// only; digital inputs 1-4 have functions 3, 5, 6, 1; maths 1-4 have results
// 0 with totalising, 0 without, 2, 3.
TEST_F(OutputFixture, WastewaterCountingChannelsInfiltrationTimesAndBasins) {
    Cards(kDigital, 5);
    EXPECT_EQ(Mode("M_ABWAS"), kLineEditable);
    Set("A_SIGRNG", 1, 0);
    Set("A_INTEGR", 1, 0);
    Set("A_INTEGR", 1, 1);
    Set("A_SIGRNG", 1, 2);
    const std::uint32_t functions[] = {3, 5, 6, 1};
    for (std::uint32_t d = 0; d < 4; ++d) Set("D_FKT", functions[d], d);
    const std::uint32_t results[] = {0, 0, 2, 3};
    for (std::uint32_t m = 0; m < 4; ++m) Set("M_RESULT", results[m], m);
    Set("M_INTEGR", 1, 0);
    // Keeps the prepared channels only: analog 1 to 3, digital 1 to 4 as 41 to 44 and maths 1 to 4
    // as 55 to 58.
    auto within = [](std::vector<std::uint16_t> all) {
        std::vector<std::uint16_t> out;
        for (std::uint16_t v : all)
            if (v <= 3 || (v >= 41 && v <= 44) || (v >= 55 && v <= 58)) out.push_back(v);
        return out;
    };
    // Analog 1 qualifies because it has both a range and totalising. Of the digital functions 3
    // and 6 count, 5 and 1 do not. Maths 1 qualifies through totalising and maths 3 through result
    // 2.
    for (const char* name : {"ABWGMM01", "ABWGMM03", "ABWFRM02"})
        EXPECT_EQ(within(Offered(name, 0)), (std::vector<std::uint16_t>{0, 1, 41, 43, 55, 57})) << name;

    EXPECT_EQ(TitleOf("ABWGMM01", 0), u"Floating min/max 1");
    EXPECT_EQ(TitleOf("ABWFRM02", 0), u"Infiltration water 2");
    EXPECT_EQ(TitleOf("ABWRUB04", 0), u"RSB 4");

    // Sized from the parameter's declared width; bytes after the first two stay zero. The pattern
    // differs from an empty value, so a loss would be noticed below.
    std::vector<std::byte> start(Param("ABWFWS").width);
    start[0] = std::byte{6};
    start[1] = std::byte{30};
    WriteBytes(setup, "ABWFWS", 0, start);
    EXPECT_EQ(Mode("ABWFWS"), kLineHidden);
    EXPECT_EQ(Mode("ABWFWE"), kLineHidden);
    Set("ABWFRM03", 1);
    EXPECT_EQ(Mode("ABWFWS"), kLineEditable);
    // Removing the last infiltration channel must leave the stored bytes alone, so that they are
    // there again when a channel is chosen later.
    Set("ABWFRM03", 0);
    std::vector<std::byte> kept(start.size());
    ASSERT_TRUE(ReadBytes(setup, "ABWFWS", 0, kept));
    EXPECT_EQ(kept, start);

    // Instance 6 is set point 7, and list entries carry the set point's number. Only a set point
    // with a channel is offered as a basin, hence 0 and 7.
    Set("GW_CH", 5, 6);  // set point 7 watches a channel
    const std::vector<std::uint16_t> basins = Offered("ABWRUB02", 0);
    EXPECT_EQ(basins, (std::vector<std::uint16_t>{0, 7}));
    char16_t buffer[kEntryTextCapacity] = {};
    EXPECT_EQ(std::u16string(Handlers("ABWRUB02").getEntryText(0, 7, kEntryTextCapacity, buffer)), u"Set point 7");

    Cards(kDigital, 2);
    EXPECT_EQ(Mode("M_ABWAS"), kLineHidden);
}

// Adds application 2, which opens the telealarm branch, and two helpers for entry texts and edited
// texts.
struct TeleAlarmFixture : OutputFixture {
    void SetUp() override {
        OutputFixture::SetUp();
        Cards(kDigital, 2);
    }
    // A handler may return null for an entry it does not know. That becomes a visible marker,
    // because a string cannot be built from a null pointer.
    std::u16string EntryText(const char* name, std::uint16_t entry, std::uint16_t instance = 0) {
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* text = Handlers(name).getEntryText(instance, entry, kEntryTextCapacity, buffer);
        return text != nullptr ? std::u16string(text) : u"<none>";
    }
    // Unlike Set, this also runs the change handler, which trims the stored text and releases
    // recipients. The input check is not called, so a text it would refuse, such as an empty
    // address, can be stored. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    std::int16_t EditText(const char* name, std::u16string_view text) {
        EXPECT_EQ(setup.WriteText(Param(name), 0, text), ParamStatus::Ok);
        return Handlers(name).onChanged(0);
    }
};

TEST_F(TeleAlarmFixture, LinesByActivationModemConfirmationAndAuthentication) {
    // Bit-like choice of senders: 1 shows the SMS lines, 2 the e-mail lines, 3 both. Among the SMS
    // lines modem 2 swaps TA_AMT and TA_SMS for the PIN and the confirmation, whose time needs
    // confirm 1 as well. The password needs e-mail and auth 1. Stored values of a sender that is
    // off have no effect, as the first and fifth rows show.
    struct Case {
        std::uint32_t active, modem, confirm, auth;
        std::vector<const char*> shown;
        std::vector<const char*> masked;
    } const cases[] = {
        {0, 0, 1, 1, {}, {}},
        {1,
         0,
         0,
         0,
         {"N01", "T_SMS", "TA_VERNR", "TA_PAUSE", "TA_MODEM", "TA_AMT", "TA_SMS", "N03", "TARELAIS", "M_TELNR",
          "M_ALARMX"},
         {}},
        {1,
         2,
         1,
         0,
         {"N01", "T_SMS", "TA_VERNR", "TA_PAUSE", "TA_MODEM", "TA_CNFRM", "TA_CFRMT", "N03", "TARELAIS", "M_TELNR",
          "M_ALARMX"},
         {"TA_PIN"}},
        {1,
         2,
         0,
         0,
         {"N01", "T_SMS", "TA_VERNR", "TA_PAUSE", "TA_MODEM", "TA_CNFRM", "N03", "TARELAIS", "M_TELNR", "M_ALARMX"},
         {"TA_PIN"}},
        {2,
         2,
         1,
         0,
         {"N02", "T_EMAIL", "TA_SMTP", "TA_PORT", "TA_SEND", "TA_USER", "TA_AUTH", "N03", "TARELAIS", "M_EMAIL",
          "M_ALARMX"},
         {}},
        {3,
         1,
         0,
         1,
         {"N01", "T_SMS", "TA_VERNR", "TA_PAUSE", "TA_MODEM", "TA_AMT", "TA_SMS", "N02", "T_EMAIL", "TA_SMTP",
          "TA_PORT", "TA_SEND", "TA_USER", "TA_AUTH", "N03", "TARELAIS", "M_TELNR", "M_EMAIL", "M_ALARMX"},
         {"TA_PASSW"}},
    };
    // Lists the tested lines in full, so a line that a row does not name is checked to be hidden
    // instead of being passed over.
    const char* const all[] = {"TA_AKTIV", "N01",     "T_SMS",    "TA_VERNR", "TA_PAUSE", "TA_MODEM",
                               "TA_PIN",   "TA_AMT",  "TA_SMS",   "TA_CNFRM", "TA_CFRMT", "N02",
                               "T_EMAIL",  "TA_SMTP", "TA_PORT",  "TA_SEND",  "TA_USER",  "TA_AUTH",
                               "TA_PASSW", "N03",     "TARELAIS", "M_TELNR",  "M_EMAIL",  "M_ALARMX"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " " << c.modem << " " << c.confirm << " " << c.auth);
        Set("TA_AKTIV", c.active);
        Set("TA_MODEM", c.modem);
        Set("TA_CNFRM", c.confirm);
        Set("TA_AUTH", c.auth);
        auto in = [](const std::vector<const char*>& list, const char* name) {
            return std::any_of(list.begin(), list.end(), [&](const char* l) { return std::string_view(l) == name; });
        };
        for (const char* name : all) {
            std::uint16_t expected = in(c.shown, name) ? kLineEditable : kLineHidden;
            if (in(c.masked, name)) expected = 3;
            // The switch itself stays editable in each row, or a disabled telealarm could not be
            // turned on again.
            if (std::string_view(name) == "TA_AKTIV") expected = kLineEditable;
            EXPECT_EQ(Mode(name), expected) << name;
        }
    }
}

TEST_F(TeleAlarmFixture, RecipientsFollowTheSendersAndTheirTables) {
    Set("TA_AKTIV", 2);
    Set("TA_AUSL", 3, 0);
    // With only e-mail active, kind 2 is the one kind left beside none.
    EXPECT_EQ(Offered("TAEMP02", 0), (std::vector<std::uint16_t>{0, 2}));
    Set("TA_AKTIV", 3);
    EXPECT_EQ(Offered("TAEMP02", 0).size(), 23u);

    PresetTextValue(setup, "TA_TEL04", 0, u"+49 170 1234567890123");
    // This address has 32 characters, two more than the 30 that come back as entry text below.
    PresetTextValue(setup, "TAMAIL02", 0, u"service.team@plant-north.example");
    // Numbers and addresses share one target list: number n is entry n, address n is entry 20 + n.
    // Kind 3 therefore offers number 4 as 4, kind 2 offers address 2 as 22. Rows without a text
    // are not offered.
    Set("TAEMP01", 3, 0);
    EXPECT_EQ(Offered("TAEMPN01", 0), (std::vector<std::uint16_t>{0, 4}));
    Set("TAEMP01", 2, 0);
    EXPECT_EQ(Offered("TAEMPN01", 0), (std::vector<std::uint16_t>{0, 22}));
    EXPECT_EQ(EntryText("TAEMPN01", 4), u"+49 170 1234567890123");
    EXPECT_EQ(EntryText("TAEMPN01", 22).size(), 30u);  // the whole address the text holds
    EXPECT_EQ(EntryText("TAEMPN01", 41), u"<none>");
    EXPECT_EQ(TitleOf("TAEMPN03", 0), u"Recipient 3");
    EXPECT_EQ(TitleOf("TA_TEL20", 0), u"Number 20");
    EXPECT_EQ(TitleOf("TAMAIL01", 0), u"E-mail address 1");

    // A new kind drops the chosen target.
    Set("TAEMPN01", 22, 0);
    // Entry 22 is an e-mail address and would be wrong for another kind, so a change of kind
    // resets the target and marks it as changed.
    EXPECT_EQ(Handlers("TAEMP01").onChanged(0), 1);
    EXPECT_EQ(ReadValue(setup, "TAEMPN01", 0), 0u);
    EXPECT_TRUE(setup.Changed(Param("TAEMPN01"), 0));
}

TEST_F(TeleAlarmFixture, ClearingANumberOrAddressReleasesItsRecipients) {
    // Number 3 is used by two alarms in different recipient positions. Number 4 and entry 23,
    // which is address 3, are there to show that unrelated targets survive.
    Set("TAEMPN01", 3, 0);
    Set("TAEMPN03", 3, 7);
    Set("TAEMPN02", 4, 7);
    Set("TAEMPN02", 23, 19);
    // Setting up the recipients may already have marked them, so the marks are cleared to see
    // those the handler makes.
    setup.ClearChanged();
    // Blanks alone are trimmed to nothing and count as clearing the number.
    EXPECT_EQ(EditText("TA_TEL03", u"   "), 1);
    EXPECT_EQ(ReadValue(setup, "TAEMPN01", 0), 0u);
    EXPECT_EQ(ReadValue(setup, "TAEMPN03", 7), 0u);
    EXPECT_TRUE(setup.Changed(Param("TAEMPN01"), 0));
    EXPECT_TRUE(setup.Changed(Param("TAEMPN03"), 7));
    EXPECT_EQ(ReadValue(setup, "TAEMPN02", 7), 4u);

    // A changed but non-empty address keeps its recipients; only its outer blanks and tabs are
    // removed.
    EXPECT_EQ(EditText("TAMAIL03", u"\t a@b "), 1);
    EXPECT_EQ(Text("TAMAIL03"), u"a@b");
    EXPECT_EQ(ReadValue(setup, "TAEMPN02", 19), 23u);
    EXPECT_EQ(EditText("TAMAIL03", u""), 1);
    EXPECT_EQ(ReadValue(setup, "TAEMPN02", 19), 0u);

    // After trimming there must be something on both sides of the @. That is why " @b " is refused
    // although it has a blank in front.
    struct Case {
        std::u16string_view text;
        std::uint16_t answer;
    } const cases[] = {{u"a@", 271}, {u" @b ", 271}, {u"a@b", 1}, {u" a@b ", 1}, {u"abc", 271}, {u"", 271}};
    for (const Case& c : cases) {
        char16_t entered[kEnteredTextUnits] = {};
        // A string view copy brings no terminator; the zero-filled array supplies it.
        std::copy(c.text.begin(), c.text.end(), entered);
        EXPECT_EQ(Handlers("TAMAIL07").validateInput(0, entered), c.answer);
    }
}

TEST_F(TeleAlarmFixture, TriggersTitlesAndChecks) {
    Set("TA_AKTIV", 1);
    // Entry 7 is set point 7, which cannot trigger an alarm before it watches a channel.
    EXPECT_EQ(Handlers("TA_AUSL").isEntryAllowed(0, 7), 0);
    Set("GW_CH", 2, 6);
    EXPECT_EQ(Handlers("TA_AUSL").isEntryAllowed(0, 7), 1);
    Set("D_SIGNAL", 2, 2);
    Set("D_SIGNAL", 5, 3);
    Set("D_SIGNAL", 3, 4);
    Set("M_FKT", 1, 1);
    Set("M_RESULT", 1, 1);
    Set("M_RESULT", 1, 2);  // state, but switched off
    const std::vector<std::uint16_t> triggers = Offered("TA_AUSL", 0);
    // Triggers have a numbering of their own: set point n is n, digital input n is 100 + n and
    // maths n is 114 + n. Digital inputs 3 and 4 qualify with signals 2 and 5, input 5 with signal
    // 3 does not. Maths 2 is 116; maths 3 is missing because its function is off.
    EXPECT_EQ(std::vector<std::uint16_t>(triggers.begin(), triggers.end()),
              (std::vector<std::uint16_t>{0, 7, 103, 104, 116}));
    EXPECT_EQ(EntryText("TA_AUSL", 7), u"Set point 7");
    EXPECT_EQ(EntryText("TA_AUSL", 103), u"Digital input 3");
    EXPECT_EQ(EntryText("TA_AUSL", 116), u"Maths 2");

    EXPECT_EQ(TitleOf("M_ALARMX", 2), u"Alarm 3");
    Set("TA_AUSL", 116, 2);
    EXPECT_EQ(TitleOf("M_ALARMX", 2), u"Alarm 3 (active)");
    // The extra line is for triggers that are states, such as maths 2; a set point hides it again.
    EXPECT_EQ(Mode("TA_AUSLB", 2), kLineEditable);
    Set("TA_AUSL", 7, 2);
    EXPECT_EQ(Mode("TA_AUSLB", 2), kLineHidden);

    const double noTrials = 0, trials = 3, noTimeout = 0, timeout = 10;
    EXPECT_EQ(Handlers("TA_VERNR").validateInput(0, &noTrials), 173);
    EXPECT_EQ(Handlers("TA_VERNR").validateInput(0, &trials), 1);
    EXPECT_EQ(Handlers("TA_CFRMT").validateInput(0, &noTimeout), 173);
    EXPECT_EQ(Handlers("TA_CFRMT").validateInput(0, &timeout), 1);
}

// The help of an alarm quotes, in every language, the mark its title shows
// while a trigger is set.
TEST_F(TeleAlarmFixture, TheAlarmHelpQuotesTheMarkOfItsTitle) {
    Set("TA_AKTIV", 1);
    Set("GW_CH", 2, 6);
    for (Language language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(int(language));
        StateOf(SetupModule())->format.language = language;
        // The trigger is cleared first in each round, as the previous language left it set and the
        // plain title is needed for comparison.
        Set("TA_AUSL", 0, 2);
        const std::u16string plain = TitleOf("M_ALARMX", 2);
        Set("TA_AUSL", 7, 2);
        const std::u16string marked = TitleOf("M_ALARMX", 2);
        // ASSERT is needed here: substr throws when its start lies past the end of the string.
        ASSERT_GT(marked.size(), plain.size() + 1);
        ASSERT_EQ(marked.substr(0, plain.size() + 1), plain + u" ");
        // Cuts off the plain title and the blank. From "Alarm 3 (active)" with the 7 characters of
        // "Alarm 3" this leaves "(active)", which the help must contain in quotes.
        const std::u16string quoted = u"\"" + marked.substr(plain.size() + 1) + u"\"";
        const char16_t* help = Help(Any("M_ALARMX"), language);
        ASSERT_NE(help, nullptr);
        EXPECT_NE(std::u16string_view(help).find(quoted), std::u16string_view::npos)
            << platform::Utf8(help) << " does not quote " << platform::Utf8(quoted);
    }
}

TEST_F(TeleAlarmFixture, CopyingAnAlarm) {
    EXPECT_EQ(Offered("TA_COPY", 0).front(), 0);
    // Entry 1 is the alarm being copied, since instance 0 is alarm 1.
    EXPECT_EQ(Handlers("TA_COPY").isEntryAllowed(0, 1), 0);
    EXPECT_EQ(Handlers("TA_COPY").isEntryAllowed(0, 5), 1);
    EXPECT_EQ(EntryText("TA_COPY", 5), u"In alarm 5");
    // Value k belongs to name k in the next array; both must keep the same order and length of
    // nine.
    const std::uint32_t values[] = {7, 1, 2, 3, 4, 2, 22, 1, 0};
    const char* const names[] = {"TA_AUSL", "TA_ALLAL", "TA_AUSLB", "TAEMP01", "TAEMPN01",
                                 "TAEMP02", "TAEMPN02", "TAEMP03",  "TAEMPN03"};
    for (std::size_t k = 0; k < 9; ++k) Set(names[k], values[k], 0);
    setup.ClearChanged();
    // The target is an alarm number, so 5 writes to instance 4. The handler does the copying,
    // marks each copied value as changed and then resets TA_COPY, which acts as a command and must
    // leave no change behind.
    Set("TA_COPY", 5, 0);
    EXPECT_EQ(Handlers("TA_COPY").onChanged(0), 1);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(ReadValue(setup, names[k], 4), values[k]) << names[k];
        EXPECT_TRUE(setup.Changed(Param(names[k]), 4)) << names[k];
    }
    EXPECT_EQ(ReadValue(setup, "TA_COPY", 0), 0u);
    EXPECT_FALSE(setup.Changed(Param("TA_COPY"), 0));

    // A target past the alarms, or the alarm itself, copies nothing.
    setup.ClearChanged();
    // 1 is the alarm itself, 21 is one past the twenty alarms, and 300 cut to a byte is 44, well
    // past them. In each case the command is still reset to 0.
    for (std::uint32_t target : {1u, 21u, 300u & 0xFFu}) {
        Set("TA_COPY", target, 0);
        Handlers("TA_COPY").onChanged(0);
        EXPECT_EQ(ReadValue(setup, "TA_COPY", 0), 0u);
    }
    EXPECT_EQ(ChangedCount(), 0u);
}

}  // namespace
