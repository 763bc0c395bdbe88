/*
 * Runs the setup's handlers and the functions behind them against a fake options object and a fake
 * clock, and compares stored values, return codes and posted log texts with fixed expectations.
 * Card codes go into the fake options, UpdateCardConfiguration takes them over, and the channel
 * queries, the channel checks and the change scan then follow that configuration. Edits leave
 * changed marks in the setup record; LogSetupChanges turns them into entries collected in gPosted
 * and clears them. The later tests cover defaults, the factory setup, service lines and the check
 * of the handler bindings. Links to locally declared fakes have to be cleared before those fakes
 * go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeOptions.hpp"

namespace {

using namespace vt::params;
using params_test::gPosted;
using params_test::HandlerFixture;
using params_test::Posted;

// ---- Card configuration --------------------------------------------------------------

std::string Available(bool (*query)(std::uint16_t), std::uint16_t count) {
    // One digit per 0-based index, so a failed comparison shows at once which channels differ:
    // "0000111100" would mean that indices 4 to 7 are available.
    std::string out;
    for (std::uint16_t i = 0; i < count; ++i) out += query(i) ? '1' : '0';
    return out;
}

// Takes each set of card codes through UpdateCardConfiguration and compares both the raw
// configuration fields and the availability that the queries derive from them.
TEST_F(HandlerFixture, CardConfigurationFollowsTheOptions) {
    struct Case {
        const char* what;
        bool withOptions;
        std::uint8_t s1, s2, s3, s4, s5, power, fieldbus, comm;
        std::uint16_t application;
        std::uint32_t fieldbusType, commCard, applicationCode;
        std::uint8_t extraInputs, analogPresent;
        const char* analog;   // 40 channels
        const char* digital;  // 14 inputs
        const char* relays;   // 12 relays
        bool outputs, maths;
    };
    const std::string all40(40, '1'), none40(40, '0');
    // A card serves four channels in a row: slot 1 gives indices 0 to 3 and slot 3 gives 8 to 11,
    // with the gap of slot 2 between them.
    const std::string cards1and3 = "1111000011110000000000000000000000000000";
    // Without an options object six digital inputs and six relays remain and no analog channel
    // does. In the last case fieldbus code 9 and application 0x1234 come through unchanged, and
    // the fieldbus alone opens all 40 channels and 14 inputs although no slot holds a known card.
    const Case cases[] = {
        {"no options object", false,          0,     0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, none40.c_str(),
         "11111100000000",    "111111000000", false, false},
        {"every card and fieldbus", true,           1,    1,    1, 1, 2, 1, 1, 1, 0, 1, 1, 0, 1, 1, all40.c_str(),
         "11111111111111",          "111111111111", true, false},
        {"analog cards 1 and 3, application 3",
         true,
         1,
         0,
         1,
         0,
         0,
         0,
         0,
         0,
         3,
         0,
         0,
         3,
         0,
         1,
         cards1and3.c_str(),
         "11111100000000",
         "111111000000",
         false,
         true},
        {"codes out of range", true,           7,     0,   0, 0, 7, 0, 9, 0, 0x1234, 9, 0, 0x1234, 0, 0, all40.c_str(),
         "11111111111111",     "111111000000", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.SetCards(c.s1, c.s2, c.s3, c.s4, c.s5, c.power, c.fieldbus, c.comm, c.application);
        // The codes are set in either case; with a null link they must have no effect on the
        // configuration.
        SetOptionsObject(c.withOptions ? &options : nullptr);
        UpdateCardConfiguration();
        const CardConfiguration cards = CurrentCards();
        EXPECT_EQ(cards.fieldbusType, c.fieldbusType);
        EXPECT_EQ(cards.communicationCard, c.commCard);
        EXPECT_EQ(cards.applicationCode, c.applicationCode);
        EXPECT_EQ(cards.extraDigitalInputs, c.extraInputs);
        EXPECT_EQ(cards.analogCardPresent, c.analogPresent);
        EXPECT_EQ(Available(&IsAnalogChannelAvailable, 40), c.analog);
        EXPECT_EQ(Available(&IsDigitalInputAvailable, 14), c.digital);
        EXPECT_EQ(Available(&IsRelayAvailable, 12), c.relays);
        EXPECT_EQ(AreAnalogOutputsAvailable(), c.outputs);
        EXPECT_EQ(AreMathChannelsAvailable(), c.maths);
    }
    // Card code 7 is no card: a channel in its slot is not available without a fieldbus.
    options.SetCards(7, 0, 0, 0, 7, 0, 0, 0, 0);
    SetOptionsObject(&options);
    UpdateCardConfiguration();
    EXPECT_EQ(Available(&IsAnalogChannelAvailable, 40), none40);
    EXPECT_EQ(Available(&IsDigitalInputAvailable, 14), "11111100000000");
}

// Setting a link replaces the one before it, and null clears it; the configuration follows
// whichever options object is linked when it is updated.
TEST_F(HandlerFixture, LinksAreReplacedAndCleared) {
    // The cards are set in an object that is not linked, so channel 0 has to stay unavailable
    // after the update.
    options.SetCards(1, 1, 1, 1, 1, 0, 0, 0, 0);
    SetOptionsObject(nullptr);
    UpdateCardConfiguration();
    EXPECT_FALSE(IsAnalogChannelAvailable(0));

    FakeOptions second;
    second.SetCards(0, 1, 0, 0, 0, 0, 0, 0, 0);
    SetOptionsObject(&options);
    SetOptionsObject(&second);
    EXPECT_EQ(OptionsObject(), &second);
    UpdateCardConfiguration();
    // The second object has a card in slot 2 alone, whose first channel is index 4. Index 0 would
    // be available if the first object's cards were still in use.
    EXPECT_FALSE(IsAnalogChannelAvailable(0));
    EXPECT_TRUE(IsAnalogChannelAvailable(4));

    ParamMediaTable(2, nullptr);
    ParamMediaTable(3, nullptr);  // no such medium: ignored
    EXPECT_EQ(MediaObject(3), nullptr);
    // The second options object is a local of this test, so the link must not outlive it.
    SetOptionsObject(nullptr);
    EXPECT_EQ(OptionsObject(), nullptr);
}

TEST_F(HandlerFixture, StartingTheCalibrationSelectsChannelAndRangeZero) {
    ValueRecord& cl = StateOf(CalibrationModule())->record;
    // Both selections start at 3, so that a 0 afterwards can come from nothing but the reset.
    for (const char* name : {"CL_CHANNEL", "CL_RANGE"}) cl.Preset(*CalibrationModule().FindByName(name), 0, 3);
    options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
    ResetCalibrationSelection();
    EXPECT_EQ(ReadValue(cl, "CL_CHANNEL"), 0u);
    EXPECT_EQ(ReadValue(cl, "CL_RANGE"), 0u);
    // The test does not call UpdateCardConfiguration after setting the card, so the reset itself
    // has to leave the new card visible to the query.
    EXPECT_TRUE(IsAnalogChannelAvailable(0));
}

// ---- Channel properties --------------------------------------------------------------

struct ChannelFixture : HandlerFixture {
    // The storage must be declared before the record: members are initialised in declaration
    // order, and the record is built on the storage. This record is separate from the live setup,
    // while the cards still come from the shared configuration.
    ModuleStorage<56576, 6551> storage;
    ValueRecord record{SetupModule(), storage};
    // The base fixture is set up first, then the record gets its defaults, so a test sets just the
    // parameters that matter to it.
    void SetUp() override {
        HandlerFixture::SetUp();
        record.LoadDefaults();
    }
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(record, name, instance, value);
    }
};

// Channels are numbered from 1 and parameter instances from 0. Numbers 1 to 40 are the analog
// channels, 41 onwards the digital inputs and 55 onwards the maths channels, so instance 0 of
// D_SIGNAL belongs to channel 41.
TEST_F(ChannelFixture, ChannelsAreClassifiedByTheirSettings) {
    options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
    UpdateCardConfiguration();
    Set("D_SIGNAL", 0, 3);  // channel 41: pulse counter
    Set("A_SIGRNG", 1, 0);  // channel 2: no range
    Set("A_SIGRNG", 2, 1);  // channel 3: mode 6
    Set("A_MODE", 2, 6);
    Set("A_SIGRNG", 3, 1);  // channel 4: plain value
    Set("M_FKT", 0, 1);     // channel 55 on, but no application
    struct Case {
        std::uint16_t channel;
        bool value, totalizer;
        std::uint16_t defaultMode;
    };
    // A channel with a totalizer gets mode 9 even if it also has a current value (channel 3); one
    // with a current value alone gets mode 1 (channel 4); one with neither gets 0. The numbers 0,
    // 63 and 65535 name no channel and must give the same answer as an unused one.
    const Case cases[] = {
        {41, false, true, 9},  {2, false, false, 0}, {3, true, true, 9},    {4, true, false, 1},
        {55, false, false, 0}, {0, false, false, 0}, {63, false, false, 0}, {65535, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(HasCurrentValue(record, c.channel), c.value);
        EXPECT_EQ(HasTotalizer(record, c.channel), c.totalizer);
        EXPECT_EQ(DefaultDisplayMode(record, c.channel), c.defaultMode);
    }
    // Channel 55 was switched on from the start. The application code is what makes it available,
    // and it takes effect once the configuration is updated.
    options.applicationCode = 1;
    UpdateCardConfiguration();
    EXPECT_EQ(DefaultDisplayMode(record, 55), 1);
}

// CheckSlotMode returns true and leaves the mode alone if the channel may be shown that way.
// Otherwise it puts in the channel's default mode, sets the changed flag and returns false.
TEST_F(ChannelFixture, SlotCheckFallsBackToTheDefaultMode) {
    Set("A_SIGRNG", 0, 1);
    Set("A_MODE", 0, 5);     // channel 1: totalizer only
    std::uint16_t mode = 5;  // analysis 1, switched off
    bool changed = false;
    // Mode 5 depends on analysis 1, which is off, so it is replaced by 9, the default of a channel
    // with a totalizer. Once ANALYSE1 is 2 the same mode passes unchanged.
    EXPECT_FALSE(CheckSlotMode(record, 1, mode, changed));
    EXPECT_EQ(mode, 9);
    EXPECT_TRUE(changed);
    Set("ANALYSE1", 0, 2);
    // Both in-out arguments are reset, since the first call overwrote them and the flag would
    // otherwise still read true.
    mode = 5;
    changed = false;
    EXPECT_TRUE(CheckSlotMode(record, 1, mode, changed));
    EXPECT_FALSE(changed);
    for (std::uint16_t never : {0, 2, 3, 4, 10}) EXPECT_FALSE(IsDisplayModeAllowed(record, 1, never)) << never;
    mode = 3;
    EXPECT_TRUE(CheckSlotMode(record, 0, mode, changed));  // no channel: anything goes
    EXPECT_EQ(mode, 3);

    // DropMissingChannel sets the number to 0 if the channel has nothing to show or does not
    // exist, and keeps it otherwise: 2 and 63 become 0, 1 stays.
    std::uint16_t channel = 2;  // no range
    DropMissingChannel(record, channel);
    EXPECT_EQ(channel, 0);
    channel = 63;
    DropMissingChannel(record, channel);
    EXPECT_EQ(channel, 0);
    channel = 1;
    DropMissingChannel(record, channel);
    EXPECT_EQ(channel, 1);
}

// A channel may sit in several groups as long as their save cycle and alarm cycle both agree. The
// checks compare the group asked about with other groups that hold the same channel.
TEST_F(ChannelFixture, GroupsShareAChannelOnlyWithEqualCycles) {
    const auto cycles = [&](std::uint32_t g, std::uint32_t save, std::uint32_t alarm) {
        Set("GRP_STD", g, save);
        Set("GRP_ALRM", g, alarm);
    };
    // Starts from groups without cycles and without channels, so that the slots filled below are
    // the only ones holding channel 7.
    for (std::uint32_t g = 0; g < kGroupCount; ++g) {
        cycles(g, 0, 0);
        for (const char* slot : kGroupSlotNames) Set(slot, g, 0);
    }
    Set("GRPBLACK", 0, 7);
    cycles(0, 2, 3);
    cycles(1, 2, 3);
    // Group 1 does not hold channel 7 yet: the check judges a proposed choice. With 2 and 3 in
    // both groups it passes; with alarm cycle 4 against 3 it fails, and the slot check turns that
    // into code 301 instead of 1.
    EXPECT_TRUE(ChannelCyclesConsistent(record, 1, 7));
    EXPECT_EQ(SlotChannelCheck(record, 1, 7), 1);
    cycles(1, 2, 4);
    EXPECT_FALSE(ChannelCyclesConsistent(record, 1, 7));
    EXPECT_EQ(SlotChannelCheck(record, 1, 7), 301);
    Set("GRPRED", 1, 7);
    // With the channel now stored in group 1, the check of the whole group finds the same conflict
    // and reports it under its own code, 302.
    EXPECT_EQ(GroupCyclesConsistent(record, 1), 302);

    // A group storing nothing neither blocks nor is blocked.
    cycles(1, 0, 0);
    EXPECT_TRUE(ChannelCyclesConsistent(record, 1, 7));
    cycles(1, 2, 4);
    cycles(0, 0, 0);
    EXPECT_TRUE(ChannelCyclesConsistent(record, 1, 7));

    // The first other group in group order that holds the channel decides.
    cycles(0, 2, 3);
    Set("GRPCYAN", 2, 7);
    cycles(2, 5, 5);
    cycles(5, 2, 3);
    // Group 0 has 2 and 3 like group 5, so the answer is true although groups 1 (2 and 4) and 2 (5
    // and 5) hold channel 7 with other cycles.
    EXPECT_TRUE(ChannelCyclesConsistent(record, 5, 7));
    cycles(0, 5, 5);
    cycles(2, 2, 3);
    // Now group 2 matches and group 0 does not, and group 0 still decides because it comes first.
    EXPECT_FALSE(ChannelCyclesConsistent(record, 5, 7));
}

// ---- Change scan ---------------------------------------------------------------------

TEST_F(HandlerFixture, ChangeScanPostsOneEntryPerChangedArea) {
    // An edit is a parameter name with a 0-based instance, while the posted texts count from 1:
    // instance 4 of A_CHNAME is reported as channel 5.
    struct Case {
        const char* what;
        std::uint8_t s1, s2, s5, fieldbus;
        std::vector<std::pair<const char*, std::uint32_t>> edits;
        bool factory;
        std::vector<std::u16string> posted;
    };
    // The set points are edited in the order 50, 3, 9 and posted as 3, 9, 50, so the entries
    // follow the numbering and not the order of the edits. A raised factory reset flag leaves one
    // entry in place of the three areas touched.
    const Case cases[] = {
        {"channel 5 on its card", 0, 1, 0, 0, {{"A_CHNAME", 4}}, false, {u"Setup: Analog channel 5 changed."}},
        {"channel 5 without card", 0, 0, 0, 0, {{"A_CHNAME", 4}}, false, {}},
        {"channel 5 by fieldbus", 0, 0, 0, 1, {{"A_CHNAME", 4}}, false, {u"Setup: Analog channel 5 changed."}},
        {"inside the offsets submenu", 1, 0, 0, 0, {{"A_OFF_L2", 1}}, false, {u"Setup: Analog channel 2 changed."}},
        {"three set points",
         0,
         0,
         0,
         0,
         {{"GW_ANLG", 49}, {"GW_ANLG", 2}, {"GW_ANLG", 8}},
         false,
         {u"Setup: Set point 3 changed.", u"Setup: Set point 9 changed.", u"Setup: Set point 50 changed."}},
        {"date format", 0, 0, 0, 0, {{"F_DATE", 0}}, false, {u"Setup: System settings changed."}},
        {"output without the digital card", 0, 0, 0, 0, {{"AOSIGNAL", 0}}, false, {}},
        {"factory setup replaces the rest",
         1,
         0,
         2,
         0,
         {{"A_CHNAME", 0}, {"F_DATE", 0}, {"AOSIGNAL", 0}},
         true,
         {u"Setup: Device reset to factory settings"}},
        {"simulation mode", 0, 0, 0, 0, {{"SER_MODE", 0}}, false, {u"Setup: Service parameter changed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPosted.clear();
        options.SetCards(c.s1, c.s2, 0, 0, c.s5, 0, c.fieldbus, 0, 0);
        // The scan leaves out channels and outputs that the cards do not provide, so the
        // configuration has to be current before it runs.
        UpdateCardConfiguration();
        for (const auto& [name, instance] : c.edits) Touch(name, instance);
        if (c.factory) RaiseFactoryResetFlag();
        LogSetupChanges();
        EXPECT_EQ(Texts(), c.posted);
        for (const Posted& p : gPosted) {
            EXPECT_EQ(p.time, 0.0);
            EXPECT_EQ(p.eventClass, 3u);
            EXPECT_TRUE(p.defaultUser);
            EXPECT_EQ(p.detail, 5u);
        }
        // Marks and flags are cleared even where nothing was posted, as for channel 5 without a
        // card. Otherwise the old edit would show up in the log once a card is fitted.
        EXPECT_EQ(ChangedCount(), 0u);
        for (std::uint16_t f = 0; f < kScanFlagCount; ++f) EXPECT_FALSE(ScanFlag(f)) << f;
        gPosted.clear();
        LogSetupChanges();  // a second scan without edits
        EXPECT_TRUE(gPosted.empty());
    }
}

TEST_F(HandlerFixture, ChangeScanWritesInTheLogLanguage) {
    options.SetCards(0, 1, 0, 0, 0, 0, 0, 0, 0);
    UpdateCardConfiguration();
    // The entry follows the log language kept in the module's format state, which is set directly
    // here.
    StateOf(SetupModule())->format.logLanguage = kGerman;
    Touch("A_CHNAME", 4);
    LogSetupChanges();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Setup: Analogkanal 5 geändert."});
}

TEST_F(HandlerFixture, ChangeScanOverEveryChangedByteClearsAll) {
    // All cards, the fieldbus and an application are present, so no area is left out for lack of
    // hardware.
    options.SetCards(1, 1, 1, 1, 2, 1, 1, 1, 3);
    UpdateCardConfiguration();
    const ModuleDesc& m = SetupModule();
    for (std::uint16_t k : m.byName)
        for (std::uint32_t i = 0; i < m.records[k].instances; ++i) setup.MarkChanged(m.records[k], i);
    // There is one changed byte for each instance of a parameter, and together they fill the
    // module's 6551 bytes.
    EXPECT_EQ(ChangedCount(), 6551u);
    LogSetupChanges();
    const auto texts = Texts();
    // Never raised: every parameter below the inputs and outputs has a nearer node.
    for (const auto& t : texts) {
        EXPECT_NE(t, u"Setup: Inputs changed.");
        EXPECT_NE(t, u"Setup: Outputs changed.");
    }
    // 1 system, 1 fieldbus, 40 + 14 + 8 channels, 20 tables, 100 set points,
    // 10 groups, 2 outputs, 12 relays, application, service.
    EXPECT_EQ(texts.size(), 1u + 1 + 40 + 14 + 8 + 20 + 100 + 10 + 2 + 12 + 1 + 1);
    EXPECT_EQ(ChangedCount(), 0u);
}

// The operating menu also offers set points. A change below its node goes through onChildChanged
// with the 0-based index and must end in the same log entry as an edit in the setup: index 6 gives
// set point 7.
TEST_F(HandlerFixture, OperatingMenuSetPointsRaiseTheSetPointFlags) {
    const Record* node = nullptr;
    for (const Record& r : OperatingMenuModule().records)
        if (r.Name() == "AM_M_GW") node = &r;
    ASSERT_NE(node, nullptr);
    const NodeHandlers* h = NodeHandlersOf(OperatingMenuModule(), *node);
    ASSERT_NE(h, nullptr);
    h->onChildChanged(6);
    h->onChildChanged(100);  // past the set points: ignored
    LogSetupChanges();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Setup: Set point 7 changed."});
}

// ---- Defaults ------------------------------------------------------------------------

TEST_F(HandlerFixture, DefaultsLoadTheSameRecordEveryTime) {
    ModuleStorage<56576, 6551> first, second;
    ValueRecord a(SetupModule(), first), b(SetupModule(), second);
    // One record starts with 0x5A in every byte and is loaded twice, the other is loaded once.
    // Equal bytes mean that the defaults depend neither on what was stored before nor on the
    // number of loads; a byte the load leaves out would keep its 0x5A.
    std::memset(second.values, 0x5A, sizeof second.values);
    LoadSetupDefaults(a);
    LoadSetupDefaults(b);
    LoadSetupDefaults(b);
    EXPECT_EQ(std::memcmp(first.values, second.values, sizeof first.values), 0);
    // These texts are read from the fixture's setup, not from the two records above. The numbers
    // in the names are the instance plus one, up to 40 and 100.
    EXPECT_EQ(Text("U_NAME"), u"Device 1");
    EXPECT_EQ(Text("UNIT_TAG"), u"Unit 1");
    EXPECT_EQ(Text("MAC"), u"00-00-00-00-00-00");
    EXPECT_EQ(Text("A_DIM"), u"%");
    EXPECT_EQ(Text("A_CHNAME", 0), u"Analog 1");
    EXPECT_EQ(Text("A_CHNAME", 39), u"Analog 40");
    EXPECT_EQ(Text("GW_NAME", 0), u"Limit 1");
    EXPECT_EQ(Text("GW_NAME", 99), u"Limit 100");

    ModuleStorage<4, 2> cl;
    // Filled with ones first, so that both zeros have to come from the load.
    std::memset(cl.values, 0xFF, sizeof cl.values);
    ValueRecord calibration(CalibrationModule(), cl);
    LoadCalibrationDefaults(calibration);
    EXPECT_EQ(ReadValue(calibration, "CL_CHANNEL"), 0u);
    EXPECT_EQ(ReadValue(calibration, "CL_RANGE"), 0u);
}

TEST_F(HandlerFixture, ClearingChangedBytesCoversEveryModule) {
    struct Case {
        const ModuleDesc* module;
        std::size_t bytes;
    };
    for (const Case& c : {Case{&SetupModule(), 6551}, Case{&UserManagementModule(), 590},
                          Case{&OperatingMenuModule(), 833}, Case{&CalibrationModule(), 2}}) {
        SCOPED_TRACE(c.module->name);
        std::vector<std::byte> values(c.module->recordSize);
        // Eight extra bytes follow the module's own, all set to 1. Exactly the module's count must
        // become 0: for the calibration 2 of 10. A clear that stops early gives fewer zeros, one
        // that runs on gives more.
        std::vector<std::uint8_t> changed(c.bytes + 8, 1);
        ValueRecord record(*c.module, values, changed);
        ClearModuleRecordSetup(record);
        EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), static_cast<std::ptrdiff_t>(c.bytes));
        EXPECT_EQ(c.module->changedSize, c.bytes);
    }
}

TEST(UserManagementDefaults, RightsAndPolicyOfAFreshTable) {
    ModuleStorage<9160, 590> a, b;
    // The table starts out filled, so accounts left behind by the load would show in the
    // comparison with the second record and in the sweep for zeros below.
    std::memset(a.values, 0x41, sizeof a.values);  // a table full of accounts
    ValueRecord first(UserManagementModule(), a), second(UserManagementModule(), b);
    ASSERT_TRUE(LoadUserManagementDefaults(first));
    ASSERT_TRUE(LoadUserManagementDefaults(second));
    ASSERT_TRUE(LoadUserManagementDefaults(second));
    EXPECT_EQ(std::memcmp(a.values, b.values, sizeof a.values), 0);
    const auto value = [&](const char* name, std::uint32_t i) { return ReadValue(first, name, i); };
    EXPECT_EQ(value("UM_ADM_PW", 0), 5u);
    EXPECT_EQ(value("UM_USR_PW", 0), 4u);
    EXPECT_EQ(value("UM_LAST_PW", 0), 5u);
    EXPECT_EQ(value("UM_MSG_LGIN", 0), 2u);
    // Of the three instances of the access rights, the first gets all but UM_AR_SETUP, and the
    // other two get none.
    EXPECT_EQ(value("UM_AR_SETUP", 0), 0u);
    for (const char* right : {"UM_AR_LIMIT", "UM_AR_PROT", "UM_AR_CFRM", "UM_AR_BATCH", "UM_AR_RMTE"})
        EXPECT_EQ(value(right, 0), 1u) << right;
    for (const char* right : {"UM_AR_SETUP", "UM_AR_LIMIT", "UM_AR_PROT", "UM_AR_CFRM", "UM_AR_BATCH", "UM_AR_RMTE"})
        for (std::uint32_t i : {1u, 2u}) EXPECT_EQ(value(right, i), 0u) << right << i;
    // Everything else is 0 or empty: the accounts and the add form included.
    const ModuleDesc& m = UserManagementModule();
    // Goes through the whole module rather than a list of names, so a parameter added later with a
    // default other than 0 fails here until it is named as an exception.
    for (std::uint16_t k : m.byName) {
        const Record& r = m.records[k];
        const std::string name(r.Name());
        // Searching backwards from position 0 can match at the start of the name alone, which
        // makes this a test for the prefix.
        if (name == "UM_ADM_PW" || name == "UM_USR_PW" || name == "UM_LAST_PW" || name == "UM_MSG_LGIN" ||
            name.rfind("UM_AR_", 0) == 0)
            continue;
        for (std::uint32_t i = 0; i < r.instances; ++i)
            for (std::byte byte : first.Read(r, i)) ASSERT_EQ(byte, std::byte{0}) << name << " " << i;
    }
}

TEST(TextTermination, EveryTextOfEveryModuleEndsWithItsTerminator) {
    for (const ModuleDesc* m : Modules()) {
        if (m->recordSize == 0) continue;
        SCOPED_TRACE(m->name);
        // With 0xFF in all bytes no text has a terminator, so the zeros found below were written
        // by TerminateTexts.
        std::vector<std::byte> values(m->recordSize, std::byte{0xFF});
        std::vector<std::uint8_t> changed(m->changedSize);
        ValueRecord record(*m, values, changed);
        record.TerminateTexts();
        for (const Record& r : m->records) {
            if (!r.IsParameter() || (r.type != kText && r.type != kFormula)) continue;
            for (std::uint32_t i = 0; i < r.instances; ++i) {
                const auto bytes = record.Read(r, i);
                ASSERT_FALSE(bytes.empty());
                // For a formula the last byte has to be zero. A text has 16-bit units, so its last
                // two bytes must both be zero to form a terminator.
                EXPECT_EQ(bytes.back(), std::byte{0}) << r.name;
                if (r.type == kText) {
                    EXPECT_EQ(bytes[bytes.size() - 2], std::byte{0}) << r.name;
                    // The units before the terminator still hold 0xFFFF, so the text must read
                    // back at its full length; a terminator placed too early would shorten it.
                    EXPECT_EQ(record.ReadText(r, i).size(), r.TextLength()) << r.name;
                }
            }
        }
    }
}

// ---- Factory setup -------------------------------------------------------------------

TEST_F(HandlerFixture, FactorySetupFollowsTheCards) {
    // The factory setup picks its first group's channel by the cards. Without an analog card,
    // digital input 1 is set up and shown as channel 41; with one, the first channel of that card
    // is taken, for example index 4, shown as channel 5.
    struct Case {
        const char* what;
        std::uint8_t s1, s2;
        bool all;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> signals;  // channel (0-based) → signal, range
        std::uint32_t groupChannel, groupMode;
        bool digitalInput1;
    };
    const Case cases[] = {
        {"no analog card", 0, 0, false, {}, 41, 1, true},
        {"a card in slot 2", 0, 1, false, {{4, 3}}, 5, 1, false},
        {"a card in slot 1, all", 1, 0, true, {{0, 1}, {1, 2}, {2, 3}, {3, 3}}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.SetCards(c.s1, c.s2, 0, 0, 0, 0, 0, 0, 0);
        // Set to 0 before the load, so that the 8 expected below must be written by the factory
        // setup.
        PresetValue(setup, "LANGUAGE", 0, 0);
        LoadFactorySetup(setup, kEnglish, c.all);
        // All 40 channels are checked, fitted or not: those outside the case's list must have
        // signal 0 and still receive the common values.
        for (std::uint32_t ch = 0; ch < 40; ++ch) {
            std::uint32_t signal = 0;
            for (const auto& [at, s] : c.signals)
                if (at == ch) signal = s;
            EXPECT_EQ(ReadValue(setup, "A_SIGNAL", ch), signal) << ch;
            EXPECT_EQ(Number("A_IMPULS", ch).value, 1.0f);
            EXPECT_EQ(Number("A_IMPULS", ch).decimals, 0);
            EXPECT_EQ(Number("A_FRQ_L", ch).value, 5.0f);
            EXPECT_EQ(Number("A_FRQ_H", ch).value, 1000.0f);
            EXPECT_EQ(Number("A_FRQ_H", ch).decimals, 0);
            EXPECT_EQ(ReadValue(setup, "A_ERROR", ch), 6u);
            EXPECT_EQ(ReadValue(setup, "A_NAMUR", ch), 1u);
            // No case assigns signal 4, so 1 is expected for all channels here.
            EXPECT_EQ(ReadValue(setup, "A_TREF", ch), signal == 4 ? 0u : 1u);
            const PresetNumber offset = Number("RWTOFFST", ch);
            // The offset goes by position: -3.0 for indices 0 to 7, -3.2 for 8 to 11, -3.5 for 12
            // to 19 and 0 from 20 on. The decimals are checked for the first 20 alone.
            const float expected = ch < 8 ? -3.0f : ch < 12 ? -3.2f : ch < 20 ? -3.5f : 0.0f;
            EXPECT_EQ(offset.value, expected) << ch;
            if (ch < 20) {
                EXPECT_EQ(offset.decimals, 1) << ch;
            }
        }
        EXPECT_EQ(ReadValue(setup, "GRPBLUE", 0), c.groupChannel);
        EXPECT_EQ(ReadValue(setup, "GRP_S1MD", 0), c.groupMode);
        EXPECT_EQ(ReadValue(setup, "D_FKT", 0), c.digitalInput1 ? 2u : 0u);
        EXPECT_EQ(ReadValue(setup, "D_SIGNAL", 0), c.digitalInput1 ? 2u : 0u);
        EXPECT_EQ(ReadValue(setup, "LANGUAGE"), 8u);
        EXPECT_EQ(ReadValue(setup, "UTC_TIME"), 11u);
        EXPECT_EQ(ReadValue(setup, "R_MODE", 0), 2u);  // kept although the list shows only 0 and 1
    }
    // The last case's channels in detail.
    EXPECT_EQ(ReadValue(setup, "A_SIGRNG", 0), 1u);
    EXPECT_EQ(ReadValue(setup, "A_SIGRNG", 1), 4u);
    EXPECT_EQ(ReadValue(setup, "A_SIGRNG", 2), 15u);
    EXPECT_EQ(Number("A_SCAL_L", 3).value, -200.0f);
    EXPECT_EQ(Number("A_SCAL_H", 3).value, 850.0f);
    EXPECT_EQ(Text("A_DIM", 3), u"°C");
}

// Without the flag just the first channel of the card is set up. Index 4 gets signal 3 with its
// range, unit and scaling, the zoom and offset limits take over the ends of that scale, and index
// 5 on the same card stays at signal 0.
TEST_F(HandlerFixture, FactorySetupMakesChannel5APt100WithoutTheFlag) {
    options.SetCards(0, 1, 0, 0, 0, 0, 0, 0, 0);
    LoadFactorySetup(setup, kEnglish, false);
    EXPECT_EQ(ReadValue(setup, "A_SIGNAL", 4), 3u);
    EXPECT_EQ(ReadValue(setup, "A_SIGRNG", 4), 15u);
    EXPECT_EQ(Text("A_DIM", 4), u"°C");
    EXPECT_EQ(ReadValue(setup, "A_KOMMA", 4), 1u);
    EXPECT_EQ(Number("A_SCAL_L", 4).value, -200.0f);
    EXPECT_EQ(Number("A_ZOOM_H", 4).value, 850.0f);
    EXPECT_EQ(Number("A_OFF_H2", 4).value, 850.0f);
    EXPECT_EQ(ReadValue(setup, "A_FILTER", 4), 10u);
    EXPECT_EQ(ReadValue(setup, "A_SIGNAL", 5), 0u);
}

// The rule of a region consists of day, weekday, month and time for both changeovers. The second
// case runs without a clock and must still fill in its region's rule.
TEST_F(HandlerFixture, FactorySetupFillsTheSummerTimeRules) {
    struct Case {
        std::uint32_t region;
        std::uint16_t year;  // 0: no clock
        std::uint32_t start[3];
        std::uint16_t startTime[2];
        std::uint32_t end[3];
        std::uint16_t endTime[2];
    };
    const Case cases[] = {
        {0, 2009, {4, 0, 2}, {2, 0}, {4, 0, 9}, {3, 0}},
        {1, 0, {1, 0, 2}, {2, 0}, {0, 0, 10}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        // The date is set in either case but reaches the code only through the link; year 0 stands
        // for a null clock, and the 2030 then goes unused.
        clock.now = EncodeDateDays(c.year != 0 ? c.year : 2030, 6, 1);
        SetClockObject(c.year != 0 ? &clock : nullptr);
        // The rules come after the defaults, so the mode and region come from
        // the setup the factory setup loaded: check the fill on its own too.
        LoadFactorySetup(setup, kEnglish, false);
        // Mode 2 is the automatic one. Mode and region have to be in place before the call, which
        // reads them from the record it fills.
        PresetValue(setup, "SZNZ_MOD", 0, 2);
        PresetValue(setup, "SZNZ_REG", 0, c.region);
        ApplySummerTimeRules(setup);
        EXPECT_EQ(ReadValue(setup, "SZ_DAY"), c.start[0]);
        EXPECT_EQ(ReadValue(setup, "SZ_DOW"), c.start[1]);
        EXPECT_EQ(ReadValue(setup, "SZ_MONTH"), c.start[2]);
        EXPECT_EQ(ReadValue(setup, "NZ_DAY"), c.end[0]);
        EXPECT_EQ(ReadValue(setup, "NZ_DOW"), c.end[1]);
        EXPECT_EQ(ReadValue(setup, "NZ_MONTH"), c.end[2]);
        std::uint16_t hm[2];
        // Copies the first two 16-bit words of the stored time, 4 bytes, instead of reading them
        // in place, so the alignment of the record does not matter.
        std::memcpy(hm, setup.Read(Param("SZ_TIME"), 0).data(), 4);
        EXPECT_EQ(hm[0], c.startTime[0]);
        EXPECT_EQ(hm[1], c.startTime[1]);
        std::memcpy(hm, setup.Read(Param("NZ_TIME"), 0).data(), 4);
        EXPECT_EQ(hm[0], c.endTime[0]);
    }
    // Without automatic mode nothing is filled.
    PresetValue(setup, "SZNZ_MOD", 0, 1);
    // No rule above gives day 3 for the start, so the value would change visibly if mode 1 were
    // filled as well.
    PresetValue(setup, "SZ_DAY", 0, 3);
    ApplySummerTimeRules(setup);
    EXPECT_EQ(ReadValue(setup, "SZ_DAY"), 3u);
}

// A stored value can lie far outside the table it selects from. Lookups must then fall back to a
// neutral answer, and the scan and the factory setup must get through such a record.
TEST_F(HandlerFixture, StoredValuesOutsideTheTablesReadNothingOutside) {
    ModuleStorage<56576, 6551> storage;
    std::memset(storage.values, 0xFF, sizeof storage.values);  // unterminated texts, huge values
    std::memset(storage.changed, 1, sizeof storage.changed);
    ValueRecord bad(SetupModule(), storage);
    PresetValue(bad, "TEMP_DIM", 0, 7);
    PresetValue(bad, "A_SIGRNG", 0, 200);
    PresetValue(bad, "GRPBLUE", 0, 63);
    PresetValue(bad, "GRPBLACK", 0, 65535);
    // Compares addresses, so the fallback has to be the first table entry itself. Dimension 7 and
    // range 200 are both outside, and range 39 is already past the end for a valid dimension.
    EXPECT_EQ(&SignalRangePresetOf(7, 200), &SignalRangePresetOf(0, 0));
    EXPECT_EQ(&SignalRangePresetOf(0, 39), &SignalRangePresetOf(0, 0));
    EXPECT_EQ(FactorPresetOf(11), nullptr);
    for (std::uint16_t channel : {std::uint16_t{63}, std::uint16_t{65535}}) {
        EXPECT_EQ(DefaultDisplayMode(bad, channel), 0);
        EXPECT_FALSE(HasTotalizer(bad, channel));
        std::uint16_t mode = 11;
        bool changed = false;
        // A number that names no channel is treated like an empty slot, so even mode 11 is
        // accepted.
        EXPECT_TRUE(CheckSlotMode(bad, channel, mode, changed));
    }
    EXPECT_EQ(GroupCyclesConsistent(bad, 0), 1);
    EXPECT_EQ(GroupCyclesConsistent(bad, 11), 1);  // no such group
    // The results depend on the garbage and are dropped; the loop takes each channel number from 0
    // to 62 through the lookups, where a sanitizer would report a read outside.
    for (std::uint16_t c = 0; c <= 62; ++c) (void)DefaultDisplayMode(bad, c);

    // The live setup with the same bytes through the change scan.
    {
        auto lock = LockSetup();
        ModuleState& live = *StateOf(SetupModule());
        const ModuleDesc& m = SetupModule();
        for (std::uint16_t k : m.byName) {
            const Record& r = m.records[k];
            for (std::uint32_t i = 0; i < r.instances; ++i) {
                // Copies the stored bytes as they are, without a check of the values, and then
                // marks the instance so that the scan has to deal with all of it.
                live.record.PresetBytes(r, i, bad.Read(r, i));
                live.record.MarkChanged(r, i);
            }
        }
    }
    options.SetCards(1, 1, 1, 1, 2, 0, 0, 0, 0);
    UpdateCardConfiguration();
    LogSetupChanges();
    EXPECT_FALSE(gPosted.empty());
    EXPECT_EQ(ChangedCount(), 0u);
    // And through the factory setup, which starts from the defaults.
    LoadFactorySetup(bad, kEnglish, true);
    // The record held 0xFF bytes before, so both values show that the load replaced them: the
    // first channel gets its range, and index 20, beyond the cards' channels, gets none.
    EXPECT_EQ(ReadValue(bad, "A_SIGRNG", 0), 1u);
    EXPECT_EQ(ReadValue(bad, "A_SIGRNG", 20), 0u);
}

// ---- Identity and service lines -----------------------------------------------------------

TEST_F(HandlerFixture, IdentityRefreshRewritesTheServiceLines) {
    // Stale values and a changed mark are planted first. PrepareSetupForEdit has to put the
    // device's identity in the service lines, zero DIRECTAC and leave no marks, so that the
    // refresh itself is not logged as an edit.
    options.SetSerial("12345678901");
    options.SetOrderCode("VM-1234-AB");
    options.applicationCode = 3;
    setup.WriteText(Param("SER_NAME"), 0, u"ABC");
    PresetValue(setup, "DIRECTAC", 0, 0x12345);
    Touch("A_CHNAME", 7);
    PrepareSetupForEdit(setup);
    EXPECT_EQ(ReadValue(setup, "DIRECTAC"), 0u);
    EXPECT_EQ(Text("SER_NAME"), u"QTX003A");
    EXPECT_EQ(Text("SER_VERS"), u"0.01.06_BETA");
    EXPECT_EQ(Text("ENP_VER"), u"2.00.00");
    EXPECT_EQ(Text("SER_NO"), u"12345678901");
    EXPECT_EQ(Text("SER_BEST"), u"VM-1234-AB");
    EXPECT_EQ(Text("SER_APP"), u"0003");
    EXPECT_EQ(ChangedCount(), 0u);

    // The application code is written as four upper-case hexadecimal digits: 3 gives "0003" and
    // 0xBEEF gives "BEEF".
    options.applicationCode = 0xBEEF;
    PrepareSetupForEdit(setup);
    EXPECT_EQ(Text("SER_APP"), u"BEEF");

    SetOptionsObject(nullptr);
    PrepareSetupForEdit(setup);
    // Without options the serial number and the order code become empty, while the application
    // line keeps the last known code.
    EXPECT_EQ(Text("SER_NO"), u"");
    EXPECT_EQ(Text("SER_BEST"), u"");
    EXPECT_EQ(Text("SER_APP"), u"BEEF");
}

TEST_F(HandlerFixture, ServiceLinesCheckAndResetAsTheyShould) {
    const auto& serial = Handlers("SER_NO");
    ASSERT_NE(serial.validateInput, nullptr);
    // The serial number must have exactly 11 characters: 10 and 12 are refused with 185, and 11
    // gives 1, the code for acceptance.
    EXPECT_EQ(serial.validateInput(0, u"1234567890"), 185);
    EXPECT_EQ(serial.validateInput(0, u"123456789012"), 185);
    EXPECT_EQ(serial.validateInput(0, u"12345678901"), 1);
    for (const char* name : {"SER_VERS", "ENP_VER", "SER_NAME", "SER_APP"}) EXPECT_EQ(Handlers(name).isVisible(0), 2);
    for (const char* name : {"SER_NO", "SER_BEST", "UNIT_RT", "LCD_RT"}) EXPECT_EQ(Handlers(name).isVisible(0), 1);

    const auto& tag = Handlers("UNIT_TAG");
    EXPECT_EQ(tag.validateInput(0, u""), 174);
    EXPECT_EQ(tag.validateInput(0, u"X"), 1);
    setup.WriteText(Param("UNIT_TAG"), 0, u"Boiler 4");
    // The reaction copies the tag into U_NAME and marks that parameter as changed too, so the copy
    // counts as an edit.
    EXPECT_EQ(tag.onChanged(0), 1);
    EXPECT_EQ(Text("U_NAME"), u"Boiler 4");
    EXPECT_EQ(setup.Changed(Param("U_NAME"), 0), 1);

    // Counter resets: device time is word 0, the LCD's word 1.
    const std::uint32_t words[2] = {1234, 5678};
    std::memcpy(clock.counters, words, sizeof words);
    SetClockObject(&clock);
    // Removes the marks left by the tag edit; otherwise the scan below would post more than the
    // service entry.
    setup.ClearChanged();
    // A value of 1 asks for the reset. The handler zeroes its own counter word, leaves the other
    // one alone and sets the line back to 0.
    PresetValue(setup, "LCD_RT", 0, 1);
    EXPECT_EQ(Handlers("LCD_RT").onChanged(0), 1);
    std::uint32_t now[2];
    std::memcpy(now, clock.counters, sizeof now);
    EXPECT_EQ(now[0], 1234u);
    EXPECT_EQ(now[1], 0u);
    EXPECT_EQ(ReadValue(setup, "LCD_RT"), 0u);
    PresetValue(setup, "UNIT_RT", 0, 1);
    EXPECT_EQ(Handlers("UNIT_RT").onChanged(0), 1);
    std::memcpy(now, clock.counters, sizeof now);
    EXPECT_EQ(now[0], 0u);
    EXPECT_EQ(ReadValue(setup, "UNIT_RT"), 0u);
    // The value is back at 0, yet the mark must stay: it is what makes the scan log the reset.
    // Both resets belong to the service area and share one entry.
    EXPECT_EQ(setup.Changed(Param("UNIT_RT"), 0), 1);
    LogSetupChanges();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Setup: Service parameter changed."});

    // Without a clock nothing is cleared, and the line reads "No" again.
    SetClockObject(nullptr);
    PresetValue(setup, "UNIT_RT", 0, 1);
    EXPECT_EQ(Handlers("UNIT_RT").onChanged(0), 1);
    EXPECT_EQ(ReadValue(setup, "UNIT_RT"), 0u);
    // The scan above cleared the mark, so this one was set by the call without a clock.
    EXPECT_EQ(setup.Changed(Param("UNIT_RT"), 0), 1);
}

// ---- Bindings --------------------------------------------------------------------------

TEST(HandlerBindings, EveryBindingNamesARecordAndASlotItHas) {
    EXPECT_EQ(CheckHandlerBindings(), std::vector<std::string>{});

    // Each entry breaks one rule of the check, and the expected list below has one fault for each,
    // in the same order.
    static constexpr ParamBinding kBadParams[] = {
        {"NO_SUCH", {.isVisible = [](std::uint16_t) -> std::uint16_t { return 1; }}},
        {"SZ_INFO", {.onChanged = [](std::uint16_t) -> std::int16_t { return 1; }}},                      // a text line
        {"U_NAME", {.isEntryAllowed = [](std::uint16_t, std::uint16_t) -> std::uint16_t { return 1; }}},  // no list
        {"SER_NO", {.validateInput = [](std::uint16_t, const void*) -> std::uint16_t { return 1; }}},  // bound already
        {"N01", {.onChanged = [](std::uint16_t) -> std::int16_t { return 1; }}},  // a separator only shows or not
    };
    static constexpr NodeBinding kBadNodes[] = {
        {"M_ANLGCH", {.onChildChanged = [](std::uint16_t) {}}},                      // bound already
        {"LANGUAGE", {.onEnter = [](std::uint16_t) -> std::int32_t { return 0; }}},  // no node
    };
    static const HandlerArea kBad{"bad", &SetupModule, kBadParams, kBadNodes};
    // The faulty area goes after the real ones, so a slot bound twice is reported against it and
    // not against the area that bound it first.
    std::vector<const HandlerArea*> areas(HandlerAreas().begin(), HandlerAreas().end());
    areas.push_back(&kBad);
    const auto faults = CheckHandlerBindings(areas);
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "bad: Setup NO_SUCH is no parameter, text or separator line",
                          "bad: Setup SZ_INFO OnChanged does not fit the record's kind",
                          "bad: Setup U_NAME IsEntryAllowed does not fit the record's kind",
                          "bad: Setup SER_NO ValidateInput is bound twice",
                          "bad: Setup N01 OnChanged does not fit the record's kind",
                          "bad: Setup M_ANLGCH OnChildChanged is bound twice",
                          "bad: Setup LANGUAGE is no node",
                      }));
}

TEST(HandlerBindings, TheSeventeenScanNodesAreBound) {
    int bound = 0;
    // Counts the nodes that react to changes below them, in the setup and the operating menu
    // together. A binding added or lost there changes the number.
    for (const ModuleDesc* m : {&SetupModule(), &OperatingMenuModule()})
        for (const Record& r : m->records)
            if (const NodeHandlers* h = NodeHandlersOf(*m, r); h != nullptr && h->onChildChanged != nullptr) ++bound;
    EXPECT_EQ(bound, 17);
}

TEST(CopyBoundedText, CutsAndTerminatesWithinTheCapacity) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A capacity of 5 includes the terminator, so four characters remain, and the unit right after
    // the capacity must keep its '#'.
    EXPECT_EQ(std::u16string(CopyBounded(u"abcdefghij", buffer, 5)), u"abcd");
    EXPECT_EQ(buffer[5], u'#');
    // With no room even for a terminator nothing can be written, and null is returned instead of
    // the buffer.
    EXPECT_EQ(CopyBounded(u"x", buffer, 0), nullptr);
}

}  // namespace
