// The digital input settings: function presets, the lines each function
// shows, control actions, the totaliser start value and copying.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "HandlerFixture.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "support/FakeMeasurement.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Exercises the digital input handlers through the shared setup: a test stores values, calls an
// after-change, visibility, entry or title handler, and reads back the setup, the change marks or
// the returned text. The fixture's helpers take the setup lock around handler calls, and the tests
// take it themselves where they call a handler directly. Inputs are addressed by zero-based index,
// while titles, copy targets and set point numbers count from one, so index 1 is input 2. A test
// starts with no digital card, no fieldbus and application 0, and calls Cards again where it needs
// something else.
constexpr std::uint16_t kInput2 = 1;

struct DigitalFixture : HandlerFixture {
    void SetUp() override {
        HandlerFixture::SetUp();
        Cards(0, 0, 0);
    }
    void TearDown() override {
        // A FakeMeasurement is a local of the test body and is already destroyed when TearDown
        // runs, so the handlers must let go of the pointer here.
        SetHandlerMeasurement(nullptr);
        HandlerFixture::TearDown();
    }
    // Replaces the whole card set rather than adding to it, so a later call with slot5 at 0 takes
    // the digital card out again. UpdateCardConfiguration has to follow SetCards under the same
    // lock.
    void Cards(std::uint8_t slot5, std::uint8_t fieldbus, std::uint16_t application) {
        auto lock = LockSetup();
        options.SetCards(1, 0, 0, 0, slot5, 1, fieldbus, 0, application);
        UpdateCardConfiguration();
    }
    std::uint32_t Value(const char* name, std::uint32_t instance = 0) { return ReadValue(setup, name, instance); }
    // Stores a value without running the after-change rule, so a test can build states the menu
    // would have adjusted.
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(setup, name, instance, value);
    }
    // Chooses a function as the menu does: stored, then the after-change rule.
    void ChooseFunction(std::uint16_t input, std::uint32_t function) {
        auto lock = LockSetup();
        WriteValue(setup, "D_FKT", input, function);
        // ASSERT_EQ leaves its function with a plain return, which is why this helper has to stay
        // void.
        ASSERT_EQ(Handlers("D_FKT").onChanged(input), 1);
    }
    std::uint16_t Visible(const char* name, std::uint16_t instance) {
        auto lock = LockSetup();
        return Handlers(name).isVisible(instance);
    }
    // A null result means the handler leaves the text to the record's own list, and it becomes
    // "<list>" so that tests can compare it. The string is copied before the buffer goes out of
    // scope.
    std::u16string EntryText(const char* name, std::uint16_t instance, std::uint16_t entry) {
        auto lock = LockSetup();
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* text = Handlers(name).getEntryText(instance, entry, kEntryTextCapacity, buffer);
        return text != nullptr ? std::u16string(text) : std::u16string(u"<list>");
    }
    std::u16string PulseTitle(std::uint16_t input) {
        auto lock = LockSetup();
        char16_t buffer[57] = {};
        const char16_t* text = Handlers("D_IMPULS").computeValue(input, 25, buffer);
        return text != nullptr ? std::u16string(text) : std::u16string(u"<title>");
    }
    // Switches all four analyses off, so that one found active later was put there by a handler.
    void NoAnalysis() {
        for (const char* a : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) Set(a, 0, 0);
    }
};

TEST_F(DigitalFixture, FunctionsPresetTheirLines) {
    NoAnalysis();
    ChooseFunction(kInput2, 3);
    EXPECT_EQ(Value("D_SIGNAL", kInput2), 3u);
    EXPECT_EQ(Text("D_DIM", kInput2), u"");
    // ANALYSE2 was zeroed by NoAnalysis, so the value comes from the after-change rule of function
    // 3.
    EXPECT_EQ(Value("ANALYSE2"), 17u) << "a counting input ensures an analysis";

    ChooseFunction(kInput2, 4);
    EXPECT_EQ(Value("D_SIGNAL", kInput2), 4u);
    EXPECT_EQ(Value("D_KOMMA", kInput2), 0u);
    EXPECT_EQ(Number("D_IMPULS", kInput2).value, 1.0F);
    EXPECT_EQ(Number("D_IMPULS", kInput2).decimals, 0);
    EXPECT_EQ(Text("D_DIM", kInput2), u"s");
    // The unit "s" is fixed for this function: the line is shown but cannot be edited, and the
    // decimals line disappears.
    EXPECT_EQ(Visible("D_DIM", kInput2), kLineShown);
    EXPECT_EQ(Visible("D_KOMMA", kInput2), kLineHidden);
    EXPECT_EQ(setup.Changed(Param("D_DIM"), kInput2), 1);

    // Coming straight from function 4 matters: the unit "s" and zero decimals are still stored, so
    // the empty unit and the single decimal prove that function 6 overwrites them.
    ChooseFunction(kInput2, 6);
    EXPECT_EQ(Value("D_SIGNAL", kInput2), 6u);
    EXPECT_EQ(Value("D_KOMMA", kInput2), 1u);
    EXPECT_EQ(Number("D_IMPULS", kInput2).value, 1.0F);
    EXPECT_EQ(Number("D_IMPULS", kInput2).decimals, 1);
    EXPECT_EQ(Value("D_FACTM", kInput2), 0u);
    EXPECT_EQ(Text("D_DIM", kInput2), u"");
    EXPECT_EQ(Visible("D_FACTM", kInput2), kLineEditable);
    EXPECT_EQ(PulseTitle(kInput2), u"1 Second =");
    // The title is worked out from D_FACTM on each call, so storing the factor is enough and no
    // after-change call is needed.
    Set("D_FACTM", kInput2, 1);
    EXPECT_EQ(PulseTitle(kInput2), u"1 Hour =");
    ChooseFunction(kInput2, 3);
    EXPECT_EQ(PulseTitle(kInput2), u"<title>") << "the record's own title";
}

// Each round first goes back to function 3 and assigns the set points anew, because the previous
// round has cleared them.
TEST_F(DigitalFixture, LeavingCountingUnassignsItsSetPoints) {
    struct Case {
        std::uint32_t function;
        std::uint32_t signal;
    };
    // Function 7 is the case where the two numbers differ: it presets signal 2, while 2, 1 and 0
    // carry over unchanged.
    for (const Case c : {Case{7, 2}, Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.function);
        ChooseFunction(kInput2, 3);
        Set("GW_CH", 4, 42);   // input 2
        Set("GW_CH", 99, 42);  // the last one
        Set("GW_CH", 5, 43);   // input 3 stays
        ChooseFunction(kInput2, c.function);
        EXPECT_EQ(Value("D_SIGNAL", kInput2), c.signal);
        EXPECT_EQ(Value("GW_CH", 4), 0u);
        EXPECT_EQ(Value("GW_CH", 99), 0u);
        EXPECT_EQ(Value("GW_CH", 5), 43u);
        EXPECT_EQ(setup.Changed(Param("GW_CH"), 4), 1);
    }
    ChooseFunction(kInput2, 7);
    // Under function 7 the signal is a choice of its own, so its line opens. For function 2 the
    // signal simply follows and the line is hidden again.
    EXPECT_EQ(Visible("D_SIGNAL", kInput2), kLineEditable);
    // Runs one past both ends: entries 1 to 6 are allowed, 0 and 7 are refused.
    for (std::uint16_t e = 0; e <= 7; ++e) {
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("D_SIGNAL").isEntryAllowed(kInput2, e), e >= 1 && e <= 6 ? 1 : 0) << e;
    }
    ChooseFunction(kInput2, 2);
    EXPECT_EQ(Visible("D_SIGNAL", kInput2), kLineHidden);
}

// Stores D_SIGNAL directly and leaves D_FKT alone, which shows that the visibility rules read the
// signal and not the chosen function.
TEST_F(DigitalFixture, LinesFollowTheEffectiveFunction) {
    struct Row {
        const char* name;
        std::array<std::uint16_t, 7> bySignal;  // D_SIGNAL 0..6
    };
    constexpr std::uint16_t H = kLineHidden, E = kLineEditable, S = kLineShown;
    // Read a row by signal: D_DIM is hidden for 0 to 2, editable for 3, shown read-only for 4 and
    // 5, and editable again for 6. A new signal needs another column here and a higher loop limit
    // below.
    const Row rows[] = {
        {"D_CHNAME", {H, E, E, E, E, E, E}}, {"D_COPY", {H, E, E, E, E, E, E}},   {"D_DIM", {H, H, H, E, S, S, E}},
        {"D_KOMMA", {H, H, H, E, H, H, E}},  {"D_IMPULS", {H, H, H, E, H, H, E}}, {"D_FACTM", {H, H, H, H, H, H, E}},
        {"D_HIGH", {H, H, E, H, H, E, H}},   {"D_LOW", {H, H, E, H, H, E, H}},    {"D_SHWMSG", {H, H, E, H, H, E, H}},
        {"D_STOREM", {H, H, E, H, H, E, H}}, {"D_CTRL", {H, E, H, H, H, H, H}},   {"D_TOTAL", {H, H, H, E, E, E, E}},
    };
    for (std::uint32_t signal = 0; signal <= 6; ++signal) {
        Set("D_SIGNAL", kInput2, signal);
        for (const Row& row : rows) EXPECT_EQ(Visible(row.name, kInput2), row.bySignal[signal]) << row.name << signal;
    }
    // The event texts and duration need a message or its saving as well.
    struct EventCase {
        std::uint32_t signal, message, save;
        std::uint16_t mode;
    };
    // Either flag alone opens the lines for signals 2 and 5. Signal 3 keeps them hidden even with
    // both flags stored, so leftover flags from an earlier function have no effect.
    for (const EventCase c : {EventCase{2, 0, 1, E}, EventCase{5, 1, 0, E}, EventCase{2, 0, 0, H},
                              EventCase{3, 1, 1, H}, EventCase{5, 0, 0, H}}) {
        Set("D_SIGNAL", kInput2, c.signal);
        Set("D_SHWMSG", kInput2, c.message);
        Set("D_STOREM", kInput2, c.save);
        for (const char* name : {"D_LH", "D_HL", "D_DAUER"})
            EXPECT_EQ(Visible(name, kInput2), c.mode) << name << " " << c.signal << c.message << c.save;
    }
    // With signal 1 the action picks the companion line: action 5 opens the group, action 7 the
    // limit, and the other one closes.
    Set("D_SIGNAL", kInput2, 1);
    Set("D_CTRL", kInput2, 5);
    EXPECT_EQ(Visible("D_GROUP", kInput2), E);
    EXPECT_EQ(Visible("D_LIMIT", kInput2), H);
    Set("D_CTRL", kInput2, 7);
    EXPECT_EQ(Visible("D_GROUP", kInput2), H);
    EXPECT_EQ(Visible("D_LIMIT", kInput2), E);
}

TEST_F(DigitalFixture, ActionsAndTheirTexts) {
    auto allowed = [&](std::uint16_t entry) {
        auto lock = LockSetup();
        return Handlers("D_CTRL").isEntryAllowed(kInput2, entry);
    };
    // Entries 12 to 15, the batch resets, are offered just for applications 3 and 4. Entry 11 is
    // the neighbour below and must stay allowed in all five.
    for (std::uint16_t application : {0, 1, 2, 3, 4}) {
        Cards(0, 0, application);
        const bool batch = application == 3 || application == 4;
        for (std::uint16_t e = 12; e <= 15; ++e) EXPECT_EQ(allowed(e), batch ? 1 : 0) << application << " " << e;
        EXPECT_EQ(allowed(11), 1);
    }
    // The number in the text is the entry less an offset: 8 - 7 = 1 and 11 - 7 = 4 for the
    // analyses, 12 - 11 = 1 and 15 - 11 = 4 for the batches.
    EXPECT_EQ(EntryText("D_CTRL", kInput2, 8), u"Start/stop analysis 1");
    EXPECT_EQ(EntryText("D_CTRL", kInput2, 11), u"Start/stop analysis 4");
    EXPECT_EQ(EntryText("D_CTRL", kInput2, 12), u"Reset batch number 1");
    EXPECT_EQ(EntryText("D_CTRL", kInput2, 15), u"Reset batch number 4");
    EXPECT_EQ(EntryText("D_GROUP", kInput2, 10), u"Group 10");
    EXPECT_EQ(EntryText("D_COPY", kInput2, 14), u"To digital input 14");
}

TEST_F(DigitalFixture, InputsBeyondTheDeviceNeedTheCardOrAFieldbus) {
    auto copyAllowed = [&](std::uint16_t entry) {
        auto lock = LockSetup();
        return Handlers("D_COPY").isEntryAllowed(kInput2, entry);
    };
    // Takes the input as an index, unlike copyAllowed, whose entry is an input number: index 13
    // here and entry 14 there are the same input.
    auto functionAllowed = [&](std::uint16_t input, std::uint16_t entry) {
        auto lock = LockSetup();
        return Handlers("D_FKT").isEntryAllowed(input, entry);
    };
    EXPECT_EQ(copyAllowed(14), 0);
    EXPECT_EQ(copyAllowed(2), 0) << "never the input itself";
    EXPECT_EQ(copyAllowed(6), 1);
    // Without the card, input 14 may take function 7 but not function 3. Input 2 is the reverse
    // case for function 7, which it gets only with a fieldbus.
    EXPECT_EQ(functionAllowed(13, 7), 1);
    EXPECT_EQ(functionAllowed(13, 3), 0);
    EXPECT_EQ(functionAllowed(1, 7), 0);
    Cards(kDigitalCard, 0, 0);
    EXPECT_EQ(copyAllowed(14), 1);
    EXPECT_EQ(functionAllowed(13, 3), 1);
    EXPECT_EQ(functionAllowed(13, 7), 0);
    // The digital card is gone again, so here the fieldbus alone makes input 14 a valid copy
    // target.
    Cards(0, 2, 0);
    EXPECT_EQ(copyAllowed(14), 1);
    EXPECT_EQ(functionAllowed(1, 7), 1);
    EXPECT_EQ(EntryText("D_FKT", kInput2, 7), u"Modbus") << "the fieldbus module's name";
    Cards(0, 1, 0);
    EXPECT_EQ(EntryText("D_FKT", kInput2, 7), u"Profibus DP");
    EXPECT_EQ(EntryText("D_FKT", kInput2, 3), u"<list>");
}

TEST_F(DigitalFixture, TotaliserStartValueGoesToTheMeasurement) {
    // The double is copied into a zeroed buffer and the span is cut to the record's width, so the
    // preset receives as many bytes as D_TOTAL holds. Preset and handler run under one lock.
    auto writeTotal = [&](double value) {
        auto lock = LockSetup();
        std::array<std::byte, 16> bytes{};
        std::memcpy(bytes.data(), &value, sizeof value);
        PresetBytesValue(setup, "D_TOTAL", kInput2, std::span<const std::byte>(bytes.data(), Param("D_TOTAL").width));
        return Handlers("D_TOTAL").onChanged(kInput2);
    };
    EXPECT_EQ(writeTotal(1234.5), 202) << "without a measurement nothing is handed over";
    // Neither the preset nor the refused handover marks the value as changed. The mark appears
    // only once the measurement has taken it.
    EXPECT_EQ(setup.Changed(Param("D_TOTAL"), kInput2), 0);
    FakeMeasurement measurement;
    SetHandlerMeasurement(&measurement);
    EXPECT_EQ(writeTotal(1234.5), 1);
    ASSERT_EQ(measurement.digitalCounters.size(), 1u);
    EXPECT_EQ(measurement.digitalCounters[0].first, kInput2);
    // 1234.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(measurement.digitalCounters[0].second, 1234.5);
    EXPECT_EQ(setup.Changed(Param("D_TOTAL"), kInput2), 1);
}

TEST_F(DigitalFixture, CopyTakesTheSettingsAndANumberedName) {
    ChooseFunction(kInput2, 6);
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "D_CHNAME", kInput2, u"Pump station A12");
        PresetTextValue(setup, "D_LH", kInput2, u"rises");
    }
    Set("D_FACTM", kInput2, 1);
    // The selector holds an input number: 4 means input 4, which is index 3 in the checks below.
    Set("D_COPY", kInput2, 4);
    {
        auto lock = LockSetup();
        ASSERT_EQ(Handlers("D_COPY").onChanged(kInput2), 1);
    }
    EXPECT_EQ(Value("D_FKT", 3), 6u);
    EXPECT_EQ(Value("D_SIGNAL", 3), 6u);
    EXPECT_EQ(Value("D_FACTM", 3), 1u);
    EXPECT_EQ(Text("D_LH", 3), u"rises");
    EXPECT_EQ(Number("D_IMPULS", 3).decimals, 1);
    // The trailing 12 gives way to 03, the two digits of the source index plus...
    EXPECT_EQ(Text("D_CHNAME", 3), u"Pump station A03");
    EXPECT_EQ(setup.Changed(Param("D_FACTM"), 3), 1);
    EXPECT_EQ(setup.Changed(Param("D_CHNAME"), 3), 1);
    // The selector works as a command: it returns to 0 and carries no change mark, so it does not
    // count as a changed setting.
    EXPECT_EQ(Value("D_COPY", kInput2), 0u);
    EXPECT_EQ(setup.Changed(Param("D_COPY"), kInput2), 0);

    // A target outside the inputs copies nothing and still resets the selector.
    WriteValue(setup, "D_COPY", kInput2, 200);
    // Taken after the write, so the count includes the selector's own mark. The handler removes
    // that mark and adds none, hence one less afterwards.
    const std::size_t before = ChangedCount();
    {
        auto lock = LockSetup();
        ASSERT_EQ(Handlers("D_COPY").onChanged(kInput2), 1);
    }
    EXPECT_EQ(Value("D_COPY", kInput2), 0u);
    EXPECT_EQ(ChangedCount(), before - 1);
}

TEST_F(DigitalFixture, TitlesNameTheInputAndItsState) {
    // The buffer holds the default 56 characters plus the terminator.
    auto title = [&](std::uint16_t input, std::uint16_t maxLength = 56) {
        auto lock = LockSetup();
        char16_t buffer[57] = {};
        return std::u16string(Node("M_DIGCH").getTitle(input, 0, maxLength, buffer));
    };
    auto name = [&](std::u16string_view text) {
        auto lock = LockSetup();
        PresetTextValue(setup, "D_CHNAME", kInput2, text);
    };
    Set("D_FKT", kInput2, 0);
    name(u"");
    EXPECT_EQ(title(kInput2), u"Digital input 2");
    // A name of this form is treated like an empty one, so the number does not appear twice as it
    // would in "Digital 2 (2)".
    name(u"Digital 2");
    EXPECT_EQ(title(kInput2), u"Digital input 2");
    name(u"Pump");
    EXPECT_EQ(title(kInput2), u"Pump (2)");
    Set("D_FKT", kInput2, 3);
    EXPECT_EQ(title(kInput2), u"Pump (2) (active)");
    // The limit covers the whole title including its suffix: "Pump (2) (" is exactly 10
    // characters, cut inside "(active)".
    EXPECT_EQ(title(kInput2, 10), u"Pump (2) (");
}

TEST_F(DigitalFixture, StoredValuesPastTheListsStayInside) {
    // Function 9 lies past 7, the highest one used above. The handler still answers 1 and the
    // signal ends at 0.
    Set("D_FKT", kInput2, 9);
    {
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("D_FKT").onChanged(kInput2), 1);
    }
    EXPECT_EQ(Value("D_SIGNAL", kInput2), 0u);
    // 16 is the first entry past the last action, 15, and 65535 is the largest value the type
    // holds, where a sum kept in 16 bits would wrap.
    for (std::uint16_t e : {16, 200, 65535}) {
        EXPECT_EQ(EntryText("D_CTRL", kInput2, e), u"<list>");
        EXPECT_EQ(EntryText("D_COPY", kInput2, e), u"<list>");
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("D_COPY").isEntryAllowed(kInput2, e), 0);
        EXPECT_EQ(Handlers("D_FKT").isEntryAllowed(kInput2, e), 0);
    }
}

}  // namespace
