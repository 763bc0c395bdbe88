// The analog input settings and the linearisation tables: signal and range
// presets, visibility, entry filters, checks, copy, titles, and the table
// sort and check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/AnalogInputSettings.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/MenuLines.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Indexes count from 0, while titles, copy targets and set points count from 1, so this channel
// shows there as 3.
constexpr std::uint16_t kChannel3 = 2;

struct AnalogFixture : HandlerFixture {
    // Runs after the base has reset the setup. The previous signal and the usage buffer lie
    // outside the setup record, so loading the defaults doesn't reset them and an earlier test
    // could leak through.
    void SetUp() override {
        HandlerFixture::SetUp();
        auto lock = LockSetup();
        options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
        UpdateCardConfiguration();
        SetPreviousSignalType(kSignalOff);
        std::fill(UsageBuffer().begin(), UsageBuffer().end(), u'\0');
    }
    void Cards(std::uint8_t s1, std::uint8_t s5, std::uint8_t fieldbus) {
        // The slots not named here are left at 0. The update must follow, as the handlers work
        // from the configuration derived from the options.
        options.SetCards(s1, 0, 0, 0, s5, 0, fieldbus, 0, 0);
        UpdateCardConfiguration();
    }
    std::uint32_t Get(const char* name, std::uint32_t i = 0) { return ReadValue(setup, name, i); }
    // Stores the value without running the parameter's onChanged rule, so a test can set up states
    // that the rule would alter. Use Choose to have the rule run.
    void Put(const char* name, std::uint32_t i, std::uint32_t v) { PresetValue(setup, name, i, v); }
    void PutNumber(std::string_view name, std::uint32_t i, float v, std::int8_t d = 1) {
        PresetNumberValue(setup, name, i, {v, d});
    }
    // As the menu edits a line: the value stored with its changed byte, then the rule.
    std::int16_t Choose(const char* name, std::uint16_t i, std::uint32_t v) {
        auto lock = LockSetup();
        // The rule must run last, since it works from the stored value. The lock covers all three
        // steps, and the answer is 1 where no rule exists.
        WriteValue(setup, name, i, v);
        MarkChanged(setup, name, i);
        const ParamHandlers& h = Handlers(name);
        return h.onChanged != nullptr ? h.onChanged(i) : 1;
    }
    // The signal line drawn, then a new signal chosen.
    std::int16_t ChangeSignal(std::uint16_t i, std::uint32_t v) {
        char16_t buffer[64];
        // Drawn while the old signal is still stored. Drawing after the choice would show the
        // handler the new signal, and the old one would be lost to it.
        Handlers("A_SIGNAL").computeValue(i, 56, buffer);
        return Choose("A_SIGNAL", i, v);
    }
    // Numbers reach the check as the f64 the numeric editor offers.
    std::uint16_t Validate(const char* name, std::uint16_t i, double v) { return Handlers(name).validateInput(i, &v); }
    // Calls the handler unchecked, so the line must have one.
    std::uint16_t Visible(const char* name, std::uint16_t i) { return Handlers(name).isVisible(i); }
    std::uint16_t NodeVisible(const char* name, std::uint16_t i) {
        return NodeHandlersOf(SetupModule(), *NamedSetupRecord(name))->isVisible(i, 0);
    }
    std::u16string NodeTitle(const char* name, std::uint16_t i) {
        char16_t buffer[80] = {};
        // The handler is told 70 although the buffer holds 80, and the buffer starts zeroed, so
        // the text stays terminated.
        const char16_t* t = NodeHandlersOf(SetupModule(), *NamedSetupRecord(name))->getTitle(i, 0, 70, buffer);
        return t != nullptr ? std::u16string(t) : std::u16string();
    }
    std::vector<std::uint16_t> Entries(const char* name, std::uint16_t i, std::uint16_t last) {
        std::vector<std::uint16_t> allowed;
        // The end is included, so callers pass a number past the last entry to show that it is
        // refused. The last must stay below 65535, or the 16-bit counter would wrap and never end.
        for (std::uint16_t e = 0; e <= last; ++e)
            if (Handlers(name).isEntryAllowed(i, e)) allowed.push_back(e);
        return allowed;
    }
    std::u16string EntryText(const char* name, std::uint16_t i, std::uint16_t e) {
        // Has 30 characters more than the capacity the handler is told, and a null answer becomes
        // an empty string.
        char16_t buffer[kEntryTextCapacity + 30] = {};
        const char16_t* t = Handlers(name).getEntryText(i, e, kEntryTextCapacity, buffer);
        return t != nullptr ? std::u16string(t) : std::u16string();
    }
    // The buffer is shared, so this reads the message of the latest check. Read it before the next
    // Validate call overwrites it.
    std::u16string Usage() { return std::u16string(GuiText(kEnglish, kUsageBufferTextId)); }
};

// ---- signal change ----------------------------------------------------------

TEST_F(AnalogFixture, CurrentToVoltageKeepsTheUsersScaling) {
    // The first change, from off to current, sets the presets. The user's values go in after it,
    // or they would be overwritten.
    ChangeSignal(kChannel3, kSignalCurrent);
    PresetTextValue(setup, "A_DIM", kChannel3, u"bar");
    Put("A_KOMMA", kChannel3, 2);
    PutNumber("A_SCAL_L", kChannel3, 0);
    PutNumber("A_SCAL_H", kChannel3, 150);
    // Cleared here so that the changed byte checked at the end can only come from the switch to
    // voltage.
    setup.ClearChanged();
    ChangeSignal(kChannel3, kSignalVoltage);
    // 4 is the first of the voltage ranges, so the range moves on even though unit, decimals and
    // scale stay.
    EXPECT_EQ(Get("A_SIGRNG", kChannel3), 4u);
    EXPECT_EQ(Text("A_DIM", kChannel3), u"bar");
    EXPECT_EQ(Get("A_KOMMA", kChannel3), 2u);
    EXPECT_EQ(Number("A_SCAL_H", kChannel3).value, 150.0f);
    // The unit must not even be marked: writing the same text again would pass the comparison
    // above but fail here.
    EXPECT_EQ(setup.Changed(Param("A_DIM"), kChannel3), 0);
}

TEST_F(AnalogFixture, SignalChangeAppliesThePresetOfTheNewRange) {
    struct Case {
        // The temperature unit goes into TEMP_DIM, where 0 gives Celsius and 1 Fahrenheit. The
        // first case expects -328 and 1562, which are -200 and 850 degrees Celsius.
        std::uint32_t signal, tempUnit;
        std::uint32_t range;
        std::u16string unit;
        float start, end;
        std::uint32_t filter, tref, mode;
    };
    const Case cases[] = {
        {kSignalRtd, 1, 15, u"\u00B0F", -328, 1562, 10, 1, 1},
        {kSignalThermocouple, 0, 35, u"\u00B0C", -270, 400, 10, 0, 1},
        {kSignalPulse, 0, 36, u"%", -99999.9f, 99999.9f, 0, 1, 5},
        {kSignalOff, 0, 0, u"%", 0, 100, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.signal));
        // Each case needs fresh defaults, as the values live in the shared setup and would carry
        // over from the case before.
        SetUp();
        Put("TEMP_DIM", 0, c.tempUnit);
        // Every case starts from current. The values below are then set away from the expected
        // result, so a rule that does nothing would fail.
        ChangeSignal(kChannel3, kSignalCurrent);
        Put("L_LINEAR", kChannel3, 1);
        Put("A_NAMUR", kChannel3, 0);
        PutNumber("A_SCAL_L", kChannel3, 5);
        // Set points hold the channel number counted from 1, so this one belongs to channel 3. The
        // next belongs to channel 1 and must survive every case.
        Put("GW_CH", 0, kChannel3 + 1);
        Put("GW_CH", 1, 1);
        setup.ClearChanged();
        ChangeSignal(kChannel3, c.signal);
        EXPECT_EQ(Get("A_SIGRNG", kChannel3), c.range);
        EXPECT_EQ(Text("A_DIM", kChannel3), c.unit);
        EXPECT_EQ(Get("A_KOMMA", kChannel3), 1u);
        EXPECT_EQ(Get("A_CONTYP", kChannel3), 1u);
        EXPECT_EQ(Get("A_FILTER", kChannel3), c.filter);
        EXPECT_EQ(Get("A_TREF", kChannel3), c.tref);
        EXPECT_EQ(Get("A_MODE", kChannel3), c.mode);
        EXPECT_EQ(Get("A_ZBASIS", kChannel3), 0u);
        EXPECT_EQ(Get("L_LINEAR", kChannel3), 0u);
        EXPECT_EQ(Get("A_NAMUR", kChannel3), 1u);
        for (const char* n : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"}) {
            EXPECT_FLOAT_EQ(Number(n, kChannel3).value, c.start) << n;
            // The float comparison alone would miss a value stored without its changed byte.
            EXPECT_EQ(setup.Changed(Param(n), kChannel3), 1) << n;
        }
        for (const char* n : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"})
            EXPECT_FLOAT_EQ(Number(n, kChannel3).value, c.end) << n;
        for (const char* n : {"A_DIM", "A_KOMMA", "A_FILTER", "A_TMPREF", "A_NAMUR", "L_LINEAR"})
            EXPECT_EQ(setup.Changed(Param(n), kChannel3), 1) << n;
        // Only switching off clears the set points of the channel.
        EXPECT_EQ(Get("GW_CH", 0), c.signal == kSignalOff ? 0u : kChannel3 + 1u);
        EXPECT_EQ(Get("GW_CH", 1), 1u);
    }
}

// ---- visibility ---------------------------------------------------------------

TEST_F(AnalogFixture, LinesFollowTheSignalType) {
    // Per signal 0..7: expected mode of each line (0 hidden, 1 editable, 2 shown).
    struct Row {
        const char* name;
        // The index is the signal type, so {0, 1, 1, 2, 2, 0, 1, 1} hides a line for signals 0 and
        // 5 and only shows it for 3 and 4.
        std::array<std::uint16_t, 8> bySignal;
    };
    const Row rows[] = {
        {"A_SIGRNG", {0, 1, 1, 1, 1, 0, 0, 0}}, {"A_CONTYP", {0, 0, 0, 1, 0, 0, 0, 0}},
        {"A_CHNAME", {0, 1, 1, 1, 1, 1, 1, 1}}, {"A_KOMMA", {0, 1, 1, 1, 1, 1, 1, 1}},
        {"A_MODE", {0, 1, 1, 1, 1, 1, 1, 1}},   {"A_COPY", {0, 1, 1, 1, 1, 1, 1, 1}},
        {"A_DIM", {0, 1, 1, 2, 2, 0, 1, 1}},    {"A_SCAL_L", {0, 1, 1, 2, 2, 0, 1, 1}},
        {"A_SCAL_H", {0, 1, 1, 2, 2, 0, 1, 1}}, {"A_ZOOM_L", {0, 1, 1, 1, 1, 0, 1, 1}},
        {"A_FILTER", {0, 1, 1, 1, 1, 1, 1, 0}}, {"A_TREF", {0, 0, 0, 0, 1, 0, 0, 0}},
        {"RWTOFFST", {0, 0, 0, 0, 1, 0, 0, 0}}, {"A_TMPREF", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"A_ERROR", {1, 1, 1, 1, 1, 0, 1, 1}},  {"A_IMPULS", {0, 0, 0, 0, 0, 1, 0, 0}},
        {"A_DIM_Z", {0, 0, 0, 0, 0, 1, 0, 0}},  {"A_ZBASIS", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"A_FRQ_L", {0, 0, 0, 0, 0, 0, 1, 0}},  {"A_FRQ_H", {0, 0, 0, 0, 0, 0, 1, 0}},
        {"A_EVALUE", {0, 0, 0, 0, 0, 0, 0, 0}}, {"A_I_BASE", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (std::uint16_t s = 0; s <= 7; ++s) {
        Put("A_SIGNAL", kChannel3, s);
        // Mode, time base and error are held at values that open no extra lines, so the table
        // depends on the signal alone. Their effects are checked after the loop.
        Put("A_MODE", kChannel3, 1);
        Put("A_ZBASIS", kChannel3, 0);
        Put("A_ERROR", kChannel3, 6);
        for (const Row& r : rows) EXPECT_EQ(Visible(r.name, kChannel3), r.bySignal[s]) << r.name << " signal " << s;
        EXPECT_EQ(NodeVisible("M_A_OFFS", kChannel3), s >= 1 && s <= 4 ? 1 : 0) << s;
        EXPECT_EQ(NodeVisible("M_A_ERR", kChannel3), s != 0 ? 1 : 0) << s;
    }
    // The lines that hang on a second value.
    Put("A_SIGNAL", kChannel3, kSignalPulse);
    // Mode 6 opens the unit and the time base of a pulse input, but the zoom lines stay hidden
    // until the time base is other than 0.
    Put("A_MODE", kChannel3, 6);
    EXPECT_EQ(Visible("A_DIM", kChannel3), 1);
    EXPECT_EQ(Visible("A_ZBASIS", kChannel3), 1);
    EXPECT_EQ(Visible("A_ZOOM_L", kChannel3), 0);
    Put("A_ZBASIS", kChannel3, 2);
    EXPECT_EQ(Visible("A_ZOOM_H", kChannel3), 1);
    Put("A_SIGNAL", kChannel3, kSignalThermocouple);
    Put("A_TREF", kChannel3, 1);
    EXPECT_EQ(Visible("A_TMPREF", kChannel3), 1);
    Put("A_SIGNAL", kChannel3, kSignalCurrent);
    // Only range 2 of these three hides the line, so visibility follows the range and not just the
    // current signal.
    for (std::uint32_t range : {1u, 2u, 12u}) {
        Put("A_SIGRNG", kChannel3, range);
        EXPECT_EQ(Visible("A_NAMUR", kChannel3), range != 2 ? 1 : 0) << range;
    }
    Put("A_ERROR", kChannel3, 7);
    EXPECT_EQ(Visible("A_EVALUE", kChannel3), 1);
    // Totalisation needs a usable range: 0 and 36 hide its node, and 1, tried last, leaves it
    // visible for the lines below.
    for (std::uint32_t range : {0u, 36u, 1u}) {
        Put("A_SIGRNG", kChannel3, range);
        EXPECT_EQ(NodeVisible("M_A_INTG", kChannel3), range == 1 ? 1 : 0) << range;
    }
    Put("A_INTEGR", kChannel3, 1);
    for (const char* n : {"A_I_BASE", "A_I_DIM", "A_I_SCHW", "A_I_FAC2"}) EXPECT_EQ(Visible(n, kChannel3), 1) << n;
    EXPECT_EQ(Visible("A_I_FACT", kChannel3), 0);
    // Factor choice 10 stands for a factor of the user's own, so only now does the line to enter
    // it appear.
    Put("A_I_FAC2", kChannel3, 10);
    EXPECT_EQ(Visible("A_I_FACT", kChannel3), 1);
}

// ---- entry filters -------------------------------------------------------------

TEST_F(AnalogFixture, SignalEntriesFollowTheCards) {
    using V = std::vector<std::uint16_t>;
    struct Case {
        std::uint8_t slot1, fieldbus;
        V expected;
    };
    // An analog card in slot 1 brings signals 1 to 6 and the fieldbus adds 7. With 7 in slot 1
    // only off remains, whatever the fieldbus.
    const Case cases[] = {
        {1, 0, {0, 1, 2, 3, 4, 5, 6}},
        {1, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {0, 0, {0}},
        {0, 1, {0, 7}},
        {7, 0, {0}},
        {7, 1, {0}},
    };
    for (const Case& c : cases) {
        Cards(c.slot1, 0, c.fieldbus);
        EXPECT_EQ(Entries("A_SIGNAL", 0, 8), c.expected) << int(c.slot1) << " " << int(c.fieldbus);
    }
    Cards(1, 0, 0);
    // Index 24 has no input card here, so without a fieldbus it offers only off and its node is
    // hidden. The fieldbus alone adds signal 7, and the entry is then named after the bus.
    EXPECT_EQ(Entries("A_SIGNAL", 24, 8), V({0}));
    EXPECT_EQ(NodeVisible("M_ANLGCH", 24), 0);
    Cards(1, 0, 1);
    EXPECT_EQ(Entries("A_SIGNAL", 24, 8), V({0, 7}));
    EXPECT_EQ(NodeVisible("M_ANLGCH", 24), 1);
    EXPECT_EQ(EntryText("A_SIGNAL", 24, 7), u"Profibus DP");
    Cards(1, 0, 2);
    EXPECT_EQ(EntryText("A_SIGNAL", 24, 7), u"Modbus");
    Cards(1, 0, 4);
    EXPECT_EQ(EntryText("A_SIGNAL", 24, 7), u"DeviceNet");
}

TEST_F(AnalogFixture, RangeDecimalErrorAndCopyEntries) {
    using V = std::vector<std::uint16_t>;
    // Each range from 1 to 38 belongs to exactly one signal. Probing up to 40 also shows that 0,
    // 39 and 40 are refused.
    const std::pair<std::uint16_t, V> ranges[] = {
        {1, {1, 2, 3, 11, 12}},
        {2, {4, 5, 6, 7, 8, 9, 10, 13, 14}},
        {3, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {4, {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
        {5, {36}},
        {6, {37}},
        {7, {38}},
        {0, {}},
    };
    for (const auto& [signal, expected] : ranges) {
        Put("A_SIGNAL", kChannel3, signal);
        EXPECT_EQ(Entries("A_SIGRNG", kChannel3, 40), expected) << signal;
    }
    Put("A_SIGRNG", kChannel3, 20);
    // Range 20 allows at most 2 decimals and range 5 allows 5, so the filter follows the range.
    EXPECT_EQ(Entries("A_KOMMA", kChannel3, 6), V({0, 1, 2}));
    Put("A_SIGRNG", kChannel3, 5);
    EXPECT_EQ(Entries("A_KOMMA", kChannel3, 6), V({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Entries("A_ERROR", kChannel3, 8), V({0, 1, 2, 6, 7}));
    // The card in slot 1 has four inputs, and 3 is absent because a channel isn't offered itself
    // as a target. 0 is the idle choice.
    EXPECT_EQ(Entries("A_COPY", kChannel3, 41), V({0, 1, 2, 4}));
    EXPECT_EQ(EntryText("A_COPY", kChannel3, 12), u"To analog input 12");
}

// ---- checks -------------------------------------------------------------------------

TEST_F(AnalogFixture, ChecksAnswerWithTheirMessages) {
    // A check answers 1 for a good value and otherwise the id of the message to show. The upper
    // end lies above 12500, so that only the fixed limit can refuse the first two values.
    PutNumber("A_FRQ_H", kChannel3, 13000);
    EXPECT_EQ(Validate("A_FRQ_L", kChannel3, 12500), 1);
    EXPECT_EQ(Validate("A_FRQ_L", kChannel3, 12500.1f), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be <= 12500.");
    PutNumber("A_FRQ_H", kChannel3, 12000);
    // The two ends must differ, so a start equal to the end is refused. The end is checked against
    // the start in the same way below.
    EXPECT_EQ(Validate("A_FRQ_L", kChannel3, 12000), 326);
    PutNumber("A_FRQ_L", kChannel3, 100);
    EXPECT_EQ(Validate("A_FRQ_H", kChannel3, 100), 326);

    // A falling scale from 100 to 0 is allowed, and the zoom must then fall too: 80 to 20 passes,
    // while an end of 90 after a start of 80 gets 172. 120 lies outside the scale and gets 183.
    PutNumber("A_SCAL_L", kChannel3, 100);
    PutNumber("A_SCAL_H", kChannel3, 0);
    EXPECT_EQ(Validate("A_SCAL_L", kChannel3, 0), 172);
    EXPECT_EQ(Validate("A_SCAL_H", kChannel3, 100), 172);
    PutNumber("A_ZOOM_H", kChannel3, 20);
    EXPECT_EQ(Validate("A_ZOOM_L", kChannel3, 80), 1);
    PutNumber("A_ZOOM_L", kChannel3, 80);
    EXPECT_EQ(Validate("A_ZOOM_H", kChannel3, 20), 1);
    EXPECT_EQ(Validate("A_ZOOM_H", kChannel3, 90), 172);
    EXPECT_EQ(Validate("A_ZOOM_L", kChannel3, 120), 183);
    // A rising scale the other way round.
    PutNumber("A_SCAL_L", kChannel3, 0);
    PutNumber("A_SCAL_H", kChannel3, 100);
    PutNumber("A_ZOOM_H", kChannel3, 80);
    EXPECT_EQ(Validate("A_ZOOM_L", kChannel3, 20), 1);
    EXPECT_EQ(Validate("A_ZOOM_L", kChannel3, 80), 172);
    // The stored zoom start is still 80 from above, so an end of 10 runs against the rising scale
    // and 100 fits.
    EXPECT_EQ(Validate("A_ZOOM_H", kChannel3, 10), 172);
    EXPECT_EQ(Validate("A_ZOOM_H", kChannel3, 100), 1);
    EXPECT_EQ(Validate("A_ZOOM_H", kChannel3, 100.5f), 183);

    // The limits are the same temperatures in each unit: 253.15 K is -20 degrees Celsius or -4
    // Fahrenheit, and 353.15 K is 80 Celsius. The messages show them without decimals.
    Put("TEMP_DIM", 0, 2);
    EXPECT_EQ(Validate("A_TMPREF", kChannel3, 253.15f), 1);
    EXPECT_EQ(Validate("A_TMPREF", kChannel3, 353.15f), 1);
    EXPECT_EQ(Validate("A_TMPREF", kChannel3, 253.1f), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be >= 253K.");
    Put("TEMP_DIM", 0, 0);
    EXPECT_EQ(Validate("A_TMPREF", kChannel3, 80.1f), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be <= 80\u00B0C.");
    Put("TEMP_DIM", 0, 1);
    EXPECT_EQ(Validate("A_TMPREF", kChannel3, -4.5f), kUsageBufferTextId);
    EXPECT_EQ(Usage(), u"Value must be >= -4\u00B0F.");

    // The scale is still 0 to 100. Equal correction points get 178 and one outside the scale gets
    // 179, while 100 passes even though it lies above the upper point at 50.
    PutNumber("A_OFF_H2", kChannel3, 50);
    EXPECT_EQ(Validate("A_OFF_L2", kChannel3, 50), 178);
    EXPECT_EQ(Validate("A_OFF_L2", kChannel3, 101), 179);
    EXPECT_EQ(Validate("A_OFF_L2", kChannel3, 100), 1);
    PutNumber("A_OFF_L1", kChannel3, 3);
    EXPECT_EQ(Validate("A_OFF_H1", kChannel3, 3), 178);
    // Passed as doubles by address, because validateInput takes a pointer to the value. A factor
    // of 0 would make every total 0.
    double zero = 0.0, one = 1.0;
    EXPECT_EQ(Handlers("A_I_FACT").validateInput(kChannel3, &zero), 173);
    EXPECT_EQ(Handlers("A_I_FACT").validateInput(kChannel3, &one), 1);
}

TEST_F(AnalogFixture, ScaleResetsZoomAndCorrectionsAndModeSetsTimeBase) {
    // The decimals are set to 2, not the helper's default of 1, to prove that zoom and corrections
    // take over the decimals along with the value.
    PutNumber("A_SCAL_H", kChannel3, 250, 2);
    PutNumber("A_ZOOM_H", kChannel3, 30);
    PutNumber("A_OFF_L1", kChannel3, 7);
    Handlers("A_SCAL_H").onChanged(kChannel3);
    for (const char* n : {"A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"}) {
        EXPECT_EQ(Number(n, kChannel3).value, 250.0f) << n;
        EXPECT_EQ(Number(n, kChannel3).decimals, 2) << n;
    }
    // The lower ends follow the lower end of the scale, still at its default of 0, so the 7 put
    // into A_OFF_L1 is gone.
    for (const char* n : {"A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"}) EXPECT_EQ(Number(n, kChannel3).value, 0.0f) << n;
    // Choosing mode 6 presets time base 2, and going back to mode 5 resets it to 0.
    Choose("A_MODE", kChannel3, 6);
    EXPECT_EQ(Get("A_ZBASIS", kChannel3), 2u);
    Choose("A_MODE", kChannel3, 5);
    EXPECT_EQ(Get("A_ZBASIS", kChannel3), 0u);
}

TEST_F(AnalogFixture, TotalisationEnsuresAnAnalysisAndPresetsTheFactor) {
    // With every analysis off, switching totalisation on has to turn one on itself, and the second
    // is expected to be set to 17.
    for (const char* a : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) Put(a, 0, 0);
    Choose("A_INTEGR", kChannel3, 1);
    EXPECT_EQ(Get("ANALYSE2"), 17u);
    auto factor = [&] {
        std::byte b[16];
        // This number takes 16 bytes, with the double in the first eight and the decimals in byte
        // 8, so the shared Number reader with its four-byte float doesn't fit.
        std::memcpy(b, setup.Read(Param("A_I_FACT"), kChannel3).data(), 16);
        double v;
        std::memcpy(&v, b, 8);
        return std::make_pair(v, static_cast<int>(static_cast<std::int8_t>(b[8])));
    };
    // Choice 2 is a ready-made factor of 0.001 with 3 decimals. Choice 10 starts the user's own
    // factor at 1 and keeps the 3 decimals.
    Choose("A_I_FAC2", kChannel3, 2);
    EXPECT_NEAR(factor().first, 0.001, 1e-9);
    EXPECT_EQ(factor().second, 3);
    Choose("A_I_FAC2", kChannel3, 10);
    EXPECT_DOUBLE_EQ(factor().first, 1.0);
    EXPECT_EQ(factor().second, 3);
    EXPECT_EQ(Visible("A_I_FACT", kChannel3), 1);
    // A choice past the last entry falls back to 10.
    Choose("A_I_FAC2", kChannel3, 11);
    EXPECT_EQ(Get("A_I_FAC2", kChannel3), 10u);
    // The entry text is formatted with the module's separator. SetUp of the next test puts the
    // format back.
    SetupFormat().decimalSeparator = ',';
    EXPECT_EQ(EntryText("A_I_FAC2", kChannel3, 2), u"0,001");
    EXPECT_EQ(EntryText("A_I_FAC2", kChannel3, 10), u"");
}

TEST_F(AnalogFixture, TitlesNameTheChannelAndItsState) {
    // The channel is off by default, so the title has no state after it.
    EXPECT_EQ(NodeTitle("M_ANLGCH", kChannel3), u"Analog input 3");
    PresetTextValue(setup, "A_CHNAME", kChannel3, u"Boiler");
    Put("A_SIGNAL", kChannel3, 1);
    EXPECT_EQ(NodeTitle("M_ANLGCH", kChannel3), u"Boiler (3) (active)");
    // This name counts as no name of the user's own, so the title is the same as without one.
    PresetTextValue(setup, "A_CHNAME", kChannel3, u"Analog 3");
    EXPECT_EQ(NodeTitle("M_ANLGCH", kChannel3), u"Analog input 3 (active)");
    // The longest name, with number and state added, must still fit into the 56 characters of a
    // line.
    PresetTextValue(setup, "A_CHNAME", kChannel3, u"ABCDEFGHIJKLMNOP");
    EXPECT_LE(NodeTitle("M_ANLGCH", kChannel3).size(), 56u);
    EXPECT_EQ(NodeTitle("M_A_INTG", kChannel3), u"Totalization");
    Put("A_INTEGR", kChannel3, 1);
    EXPECT_EQ(NodeTitle("M_A_INTG", kChannel3), u"Totalization (active)");
}

TEST_F(AnalogFixture, CopyNamesTheTargetAndCopiesTheSettings) {
    Cards(1, 0, 1);
    struct Case {
        std::u16string name, expected;
    };
    // The target's name gets two digits added and stays within 16 characters, so the 15-letter
    // name loses its last letter. An empty name leaves just the digits.
    const Case cases[] = {{u"Boiler", u"Boiler11"}, {u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLMN11"}, {u"", u"11"}};
    for (const Case& c : cases) {
        PresetTextValue(setup, "A_CHNAME", 0, c.name);
        Put("A_SIGNAL", 0, 2);
        Put("A_SIGRNG", 0, 5);
        PutNumber("A_SCAL_H", 0, 250);
        PutNumber("RWTOFFST", 0, 1.5f);
        PresetTextValue(setup, "A_DIM_Z", 0, u"m3");
        // This set point already watches channel 12 and must still do so after the settings there
        // are overwritten.
        Put("GW_CH", 0, 12);
        setup.ClearChanged();
        Choose("A_COPY", 0, 12);
        EXPECT_EQ(Text("A_CHNAME", 11), c.expected);
        EXPECT_EQ(Get("A_SIGNAL", 11), 2u);
        EXPECT_EQ(Get("A_SIGRNG", 11), 5u);
        EXPECT_EQ(Number("A_SCAL_H", 11).value, 250.0f);
        EXPECT_EQ(setup.Changed(Param("A_SIGRNG"), 11), 1);
        // The offset and the pulse unit are not carried over: the source holds 1.5 and m3, yet the
        // target shows 0 and %.
        EXPECT_EQ(Number("RWTOFFST", 11).value, 0.0f);
        EXPECT_EQ(Text("A_DIM_Z", 11), u"%");
        EXPECT_EQ(Get("GW_CH", 0), 12u);
        EXPECT_EQ(Get("A_COPY", 0), 0u);
        // Choose marks the selector as changed before the rule runs, so the rule has to take the
        // mark back. Otherwise a mere copy command would count as a changed setting.
        EXPECT_EQ(setup.Changed(Param("A_COPY"), 0), 0);
    }
    // A target past the channels copies nothing and still resets the selector.
    setup.ClearChanged();
    Choose("A_COPY", 0, 41);
    EXPECT_EQ(Get("A_COPY", 0), 0u);
    EXPECT_EQ(ChangedCount(), 0u);
}

// ---- linearisation -------------------------------------------------------------

struct LinearFixture : AnalogFixture {
    void Points(std::uint16_t i, std::initializer_list<std::pair<float, float>> points) {
        // Table names count from 01, so the first pair goes to point 1. Points beyond the list
        // keep what they held.
        std::uint16_t n = 1;
        for (const auto& [x, y] : points) {
            PutNumber(LinearisationXName(n), i, x);
            PutNumber(LinearisationYName(n), i, y);
            ++n;
        }
    }
    // Answers 1 if the menu may be left and otherwise the id of the message that says why not.
    std::uint16_t MayLeave(std::uint16_t i) {
        return NodeHandlersOf(SetupModule(), *NamedSetupRecord("M_LIN_X"))->mayLeave(i, 0);
    }
};

TEST_F(LinearFixture, SectionListsCurrentAndVoltageInputsOnAnalogCards) {
    EXPECT_EQ(NodeVisible("M_LIN", 0), 0);
    Put("A_SIGNAL", 1, kSignalRtd);
    // A resistance thermometer doesn't bring up the section. Only current and voltage inputs have
    // a table.
    EXPECT_EQ(NodeVisible("M_LIN", 0), 0);
    EXPECT_EQ(NodeVisible("M_LIN_X", 1), 0);
    Put("A_SIGNAL", 2, kSignalVoltage);
    EXPECT_EQ(NodeVisible("M_LIN", 0), 1);
    EXPECT_EQ(NodeVisible("M_LIN_X", 2), 1);
    Put("A_SIGNAL", 6, kSignalCurrent);  // slot 2 holds no card
    EXPECT_EQ(NodeVisible("M_LIN_X", 6), 0);
}

TEST_F(LinearFixture, InvertedScaleIsSortedIntoARisingTable) {
    Put("A_SIGNAL", kChannel3, kSignalCurrent);
    PutNumber("A_SCAL_L", kChannel3, 100);
    PutNumber("A_SCAL_H", kChannel3, 0);
    Put("L_COUNT", kChannel3, 3);
    // The outer x-values are wrong on purpose. Switching the table on replaces them with the ends
    // of the scale, 100 and 0, and leaves the middle pair alone.
    Points(kChannel3, {{0, 0}, {50, 7}, {0, 0}});
    Choose("L_LINEAR", kChannel3, 1);
    // The table's own limits are put in rising order although the scale falls from 100 to 0.
    EXPECT_EQ(Number("L_SCAL_L", kChannel3).value, 0.0f);
    EXPECT_EQ(Number("L_SCAL_H", kChannel3).value, 100.0f);
    EXPECT_EQ(Number("L_VALX01", kChannel3).value, 100.0f);
    EXPECT_EQ(Number("L_VALX03", kChannel3).value, 0.0f);
    EXPECT_EQ(Visible("L_SCAL_L", kChannel3), kLineShown);
    EXPECT_EQ(NodeTitle("M_LIN_X", kChannel3), u"Analog input 3 (active)");
    setup.ClearChanged();
    // 263 is the message for a good table. The check first sorts the points from 100, 50, 0 to 0,
    // 50, 100.
    EXPECT_EQ(Choose("L_CHECK", kChannel3, 1), 263);
    EXPECT_EQ(Get("L_CHECK", kChannel3), 0u);
    // Sorting moves the values but marks none as changed, and the mark set by Choose on the
    // selector is gone too.
    EXPECT_EQ(ChangedCount(), 0u);
    EXPECT_EQ(Number("L_VALX01", kChannel3).value, 0.0f);
    EXPECT_EQ(Number("L_VALX02", kChannel3).value, 50.0f);
    // The 7 belongs to x 50 and must stay with it when the points are sorted.
    EXPECT_EQ(Number("L_VALY02", kChannel3).value, 7.0f);
    EXPECT_EQ(Number("L_VALX03", kChannel3).value, 100.0f);
    EXPECT_EQ(MayLeave(kChannel3), 1);
}

TEST_F(LinearFixture, PointCountPlacesTheRangeEndAndHidesTheRest) {
    Put("A_SIGNAL", kChannel3, kSignalCurrent);
    PutNumber("A_SCAL_H", kChannel3, 100);
    Put("L_LINEAR", kChannel3, 1);
    // Point 6 will lie past the count. Its value must survive, hidden, when the count is set to 5.
    PutNumber("L_VALX06", kChannel3, 42);
    Choose("L_COUNT", kChannel3, 5);
    // The last point in use takes the upper end of the scale, so the table covers the whole range.
    EXPECT_EQ(Number("L_VALX05", kChannel3).value, 100.0f);
    EXPECT_EQ(setup.Changed(Param("L_VALX05"), kChannel3), 1);
    EXPECT_EQ(Number("L_VALX06", kChannel3).value, 42.0f);
    EXPECT_EQ(Visible("L_VALX05", kChannel3), 1);
    EXPECT_EQ(Visible("L_VALX06", kChannel3), 0);
    EXPECT_EQ(Visible("L_VALY06", kChannel3), 0);
    const ParamHandlers* heading = ParamHandlersOf(SetupModule(), *NamedSetupRecord("L_06"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->isVisible(kChannel3), 0);
    char16_t buffer[40];
    EXPECT_EQ(std::u16string(heading->computeValue(kChannel3, 30, buffer)), u"Point 6");
    EXPECT_EQ(Entries("L_COUNT", kChannel3, 40).size(), 31u);
    EXPECT_EQ(EntryText("L_COUNT", kChannel3, 17), u"17");
}

TEST_F(LinearFixture, CheckAndLeaveAnswerByTheEndPoints) {
    Put("A_SIGNAL", kChannel3, kSignalCurrent);
    PutNumber("A_SCAL_H", kChannel3, 100);
    Put("L_LINEAR", kChannel3, 1);
    Put("L_COUNT", kChannel3, 3);
    struct Case {
        float x1, x2, x3;
        std::uint16_t check, leave;
    };
    // The scale is 0 to 100. The first case is merely unsorted and passes, 5 misses the start and
    // gets 265, and 90 misses the end and gets 266. The last sorts to 0, 50, 50, so its end is
    // wrong too.
    const Case cases[] = {
        {100, 50, 0, 263, 1},
        {5, 50, 100, 265, 265},
        {0, 50, 90, 266, 266},
        {50, 50, 0, 266, 266},
    };
    for (const Case& c : cases) {
        Points(kChannel3, {{c.x1, 1}, {c.x2, 2}, {c.x3, 3}});
        EXPECT_EQ(Choose("L_CHECK", kChannel3, 1), c.check) << c.x1;
        // Asked after the check has sorted the points. Leaving is refused with the same message as
        // the check, except that a good table answers 1.
        EXPECT_EQ(MayLeave(kChannel3), c.leave) << c.x1;
    }
    // Off, or the input switched off: nothing to check, nothing touched.
    Points(kChannel3, {{100, 1}, {50, 2}, {0, 3}});
    Put("L_LINEAR", kChannel3, 0);
    EXPECT_EQ(CheckLinearisationTable(kChannel3), 0);
    Put("L_LINEAR", kChannel3, 1);
    Put("A_SIGNAL", kChannel3, 0);
    EXPECT_EQ(CheckLinearisationTable(kChannel3), 0);
    // The falling order from above is still there, so neither call sorted the table.
    EXPECT_EQ(Number("L_VALX01", kChannel3).value, 100.0f);
}

TEST(LinearisationSort, OrdersEveryCountAndKeepsThePairs) {
    // Covers the counts with nothing to sort, the full table and counts past it, since a stored
    // count can be any 16-bit number.
    for (std::uint32_t count : {0u, 1u, 2u, 5u, 31u, 32u, 33u, 65535u}) {
        LinearisationAxis x{}, y{};
        for (std::size_t n = 0; n < kLinearisationPoints; ++n) {
            // Gives 0, 2, 4, 1, 3 over and over. As y is always ten times x plus 1, a pair torn
            // apart shows up at any point.
            x[n] = {static_cast<float>((n * 7) % 5), 1};  // repeated x-values
            y[n] = {static_cast<float>(x[n].value * 10 + 1), 0};
        }
        SortLinearisationPoints(count, x, y);
        // A count past the table is cut to its size, so for 65535 the order is checked over all
        // points.
        const std::size_t used = std::min<std::uint32_t>(count, kLinearisationPoints);
        for (std::size_t n = 0; n < kLinearisationPoints; ++n) {
            EXPECT_EQ(y[n].value, x[n].value * 10 + 1) << count;
            // Only neighbours within the count must be in order, while the pairs above are checked
            // over the whole table.
            if (n + 1 < used) {
                EXPECT_LE(x[n].value, x[n + 1].value) << count;
            }
        }
        if (count < 2) {
            // The second x started as 7 modulo 5, which is 2, so nothing was moved.
            EXPECT_EQ(x[1].value, 2.0f);
        }
    }
}

// Stored values that no menu offers go through every handler of these
// settings without reading past the points or the presets.
TEST_F(LinearFixture, StoredValuesOutOfRangeStayInside) {
    for (const char* area : {"analog inputs", "linearisation", "linearisation points"}) {
        const HandlerArea* a = nullptr;
        for (const HandlerArea* h : HandlerAreas())
            if (std::string_view(h->area) == area) a = h;
        // A renamed area would otherwise go untested, so a missing name ends the test here.
        ASSERT_NE(a, nullptr) << area;
        for (std::uint32_t bad : {0u, 1u, 33u, 65535u}) {
            SetUp();
            // One pass uses a real signal, so the handlers also meet the bad count and range on an
            // input that is switched on. The others store 200, which is no signal.
            Put("A_SIGNAL", kChannel3, bad == 1 ? 1 : 200);
            // The highest range is 38, so 39 is the first past the presets. The temperature unit 5
            // below is past the known 0 to 2 in the same way.
            Put("A_SIGRNG", kChannel3, 39);
            Put("TEMP_DIM", 0, 5);
            Put("L_LINEAR", kChannel3, 1);
            Put("L_COUNT", kChannel3, bad);
            Put("A_I_FAC2", kChannel3, 200);
            Put("A_COPY", kChannel3, 65535);
            char16_t buffer[kUsageBufferLength] = {};
            // The checks read as many bytes as their value kind needs, so a smaller buffer could
            // be read past its end.
            std::byte value[16] = {};  // wide enough for every value kind
            const float one = 1.0f;
            std::memcpy(value, &one, sizeof one);
            for (const ParamBinding& b : a->params) {
                const ParamHandlers& h = b.handlers;
                if (h.computeValue) h.computeValue(kChannel3, 56, buffer);
                if (h.isVisible) h.isVisible(kChannel3);
                if (h.isEntryAllowed) h.isEntryAllowed(kChannel3, 65535);
                if (h.getEntryText) h.getEntryText(kChannel3, 65535, kEntryTextCapacity, buffer);
                if (h.validateInput) h.validateInput(kChannel3, value);
            }
            for (const NodeBinding& b : a->nodes) {
                const NodeHandlers& h = b.handlers;
                if (h.getTitle) h.getTitle(kChannel3, 0, 56, buffer);
                if (h.isVisible) h.isVisible(kChannel3, 0);
                if (h.mayLeave) h.mayLeave(kChannel3, 0);
            }
            // Run last because these rules may replace the bad values, and the handlers above must
            // meet them as stored.
            for (const ParamBinding& b : a->params)
                if (b.handlers.onChanged) b.handlers.onChanged(kChannel3);
            EXPECT_LE(Get("L_COUNT", kChannel3), 65535u);
        }
    }
    // The last pass stored 200, and a signal that doesn't exist is treated as off.
    EXPECT_EQ(SignalOf(kChannel3), kSignalOff);
}

}  // namespace
