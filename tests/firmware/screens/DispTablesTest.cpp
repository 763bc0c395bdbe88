// The display configuration as class data of the measured-value screens:
// channels, limits, groups, the current group, the group keys, the soft keys
// and the symbol line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/DispTestSupport.hpp"
#include "firmware/screens/IChangeGroup.hpp"
#include "support/FakeSetupAccess.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

using Disp = CDispBasicWindow;

// Checks the channel, limit and group tables that the measured-value screens share as class data,
// and the keys, soft keys and symbol line of a screen that works from them. The tables build on
// one another: a limit attaches to a channel, and a group empties the slots whose channel is
// missing. Tests therefore write channels first, then limits or groups, and select a group last.
// The table tests call the static functions without a screen. The key tests add one, with a
// receiver that records its events and a changer that records its group steps.
class DispTablesTest : public DispTest {};

TEST_F(DispTablesTest, SetChannelOrdersTheRangeAndWritesItsTexts) {
    struct Case {
        float start, end, wantStart, wantEnd;
    };
    // Equal ends are widened by one, 10 and 10 becoming 10 to 11, so that a range never has the
    // length zero; ends in the wrong order are swapped.
    for (const Case& c : {Case{10, 10, 10, 11}, Case{20, 10, 10, 20}, Case{-5, 5, -5, 5}}) {
        ChannelSpec spec;
        spec.start = c.start;
        spec.end = c.end;
        ASSERT_TRUE(Channel(0, spec));
        EXPECT_EQ(Disp::ChannelRecord(0)->rangeStart, c.wantStart) << c.start << ".." << c.end;
        EXPECT_EQ(Disp::ChannelRecord(0)->rangeEnd, c.wantEnd) << c.start << ".." << c.end;
    }
    ASSERT_TRUE(Channel(0, ChannelSpec{}));
    const TDispChannel& t = *Disp::ChannelRecord(0);
    EXPECT_EQ(std::u16string(t.startText), u"0,0");
    EXPECT_EQ(std::u16string(t.endText), u"100,0");
    EXPECT_EQ(std::u16string(t.description), u"Temp: 0,0..100,0 °C");
    EXPECT_TRUE(t.active);
    EXPECT_GT(t.nameWidth, 0);

    ChannelSpec binary;
    binary.kind = 1;
    binary.name = u"Door";
    ASSERT_TRUE(Channel(40, binary));
    // A binary channel has no range, so both range texts stay empty and the description is the
    // name alone.
    EXPECT_EQ(std::u16string(Disp::ChannelRecord(40)->startText), u"");
    EXPECT_EQ(std::u16string(Disp::ChannelRecord(40)->endText), u"");
    EXPECT_EQ(std::u16string(Disp::ChannelRecord(40)->description), u"Door");

    EXPECT_FALSE(Channel(62, ChannelSpec{}));
    EXPECT_FALSE(Disp::ClearChannel(62));
    EXPECT_TRUE(Disp::ClearChannel(0));
    // A cleared record can still be read; only its active flag tells that the channel is gone.
    EXPECT_FALSE(Disp::ChannelRecord(0)->active);
}

TEST_F(DispTablesTest, RangeTextsStayWithinTheirFieldForAnyDecimalsAndRange) {
    struct Case {
        uint8_t decimals;
        float start, end;
    };
    // The cases go to extremes on purpose: 255 decimals, and range ends near the largest float,
    // which would need 39 digits before the comma when written out.
    for (const Case& c : {Case{255, 0, 1}, Case{15, -1e30f, 1e30f}, Case{0, -1e30f, 1e30f}, Case{3, -3e38f, 3e38f}}) {
        ChannelSpec spec;
        spec.decimals = c.decimals;
        spec.start = c.start;
        spec.end = c.end;
        spec.name = u"A long name 16ch";
        spec.unit = u"mmmmmm";
        ASSERT_TRUE(Channel(0, spec));
        const TDispChannel& t = *Disp::ChannelRecord(0);
        EXPECT_LE(std::u16string(t.startText).size(), 13u);
        EXPECT_LE(std::u16string(t.endText).size(), 13u);
        // The full text would not fit: a name of 16, range texts of up to 13 each and a unit of 6
        // come to 53 characters with the separators, so the limit of 50 really has to cut.
        EXPECT_LE(std::u16string(t.description).size(), 50u);
        EXPECT_FALSE(std::u16string(t.startText).empty());
    }
    ChannelSpec wide;
    wide.decimals = 0;
    wide.start = -1e30f;
    wide.end = 1e30f;
    ASSERT_TRUE(Channel(0, wide));
    // Written out, 1e30 has 31 digits and passes the 13 characters of the field, so the text
    // changes to the exponent form, with the same decimal comma.
    EXPECT_EQ(std::u16string(Disp::ChannelRecord(0)->endText), u"1,00000E+30");
}

TEST_F(DispTablesTest, LimitsAttachOnlyToShownAnalogChannelsWithinTheirRange) {
    Channel(0, ChannelSpec{});
    ChannelSpec digital;
    digital.kind = 1;
    Channel(40, digital);
    struct Case {
        uint16_t channel;
        int32_t type;
        double value;
        int32_t want;
    };
    // A refused limit keeps its record but gets type 0. That happens for type 3, for the binary
    // channel 41, for 150 outside the range 0 to 100, and for the last entry, because the records
    // 0, 1, 5 and 6 already fill the four places of channel 1.
    const std::vector<Case> cases = {
        {1, 1, 50, 1},  {1, 2, 60, 2}, {1, 3, 50, 0}, {41, 1, 0.5, 0},
        {1, 1, 150, 0}, {1, 1, 70, 1}, {1, 2, 80, 2}, {1, 1, 90, 0},  // a fifth limit on channel 1
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The result tells only whether the record index is valid, so it is true for refused
        // limits too; whether the limit took effect is seen from the stored type.
        ASSERT_TRUE(Disp::SetLimit(static_cast<uint16_t>(i), cases[i].channel, cases[i].type, cases[i].value, -1, 0));
        EXPECT_EQ(Disp::LimitRecord(static_cast<uint16_t>(i))->type, cases[i].want) << i;
    }
    EXPECT_EQ(Disp::LimitRecord(3)->value, -1.0);  // the unused value for a channel that is not analog
    EXPECT_EQ(Disp::ChannelRecord(0)->limitCount, 4);
    EXPECT_EQ(Disp::ChannelRecord(40)->limitCount, 0);
    EXPECT_FALSE(Disp::SetLimit(100, 1, 1, 50, -1, 0));
}

TEST_F(DispTablesTest, SetGroupClearsSlotsOfMissingChannelsAndSetsSlotsByMode) {
    ChannelSpec counting;
    counting.showsCounters = true;
    counting.counterUnit = u"h";
    Channel(0, counting);
    Channel(1, ChannelSpec{});
    ChannelSpec off;
    off.switchedOn = false;
    Channel(2, off);

    // An empty slot, a missing channel and one that is switched off all count as unused. With no
    // slot left the group stays inactive and the call returns false.
    EXPECT_FALSE(Group(0, {0, 63, 3}));
    EXPECT_FALSE(Disp::GroupRecord(0)->active);
    EXPECT_EQ(Disp::GroupRecord(0)->usedSlots, 0);

    // The modes in slot order: 1 shows value and bar, 2 the value only, 5 the counter only, 11
    // value and counter, 9 the counter only. Mode 3 ends up like mode 1 on channel 2. The last
    // slot names a missing channel and is cleared whatever its mode.
    ASSERT_TRUE(Group(1, {1, 1, 1, 1, 2, 2, 63}, {1, 2, 5, 11, 9, 3, 1}));
    const TDispGroup& g = *Disp::GroupRecord(1);
    struct Want {
        int32_t showsValue, counterMode;
        uint8_t showsBar, showsCounter;
    };
    const Want want[7] = {{1, 0, 1, 0}, {1, 0, 0, 0}, {0, 5, 0, 1}, {1, 11, 0, 1},
                          {0, 9, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(g.slots[i].showsValue, want[i].showsValue) << i;
        EXPECT_EQ(g.slots[i].counterMode, want[i].counterMode) << i;
        EXPECT_EQ(g.slots[i].showsBar, want[i].showsBar) << i;
        EXPECT_EQ(g.slots[i].showsCounter, want[i].showsCounter) << i;
    }
    EXPECT_EQ(g.slots[6].channel, 0);
    EXPECT_EQ(g.usedSlots, 6);
    // Only the first and the sixth slot show a bar, while six of the seven are used.
    EXPECT_EQ(g.barSlots, 2);
    EXPECT_EQ(g.widestName, Disp::ChannelRecord(0)->nameWidth);

    uint16_t ch[8] = {1};
    const int32_t modes[8] = {1};
    // Each pair breaks one rule: a first decade below 0, equal decades, a last one above 7, and a
    // reversed order. In each case the whole pair falls back to 0 and 7 instead of being mended
    // singly.
    for (auto [first, last] : {std::pair{-1, 3}, std::pair{5, 5}, std::pair{2, 8}, std::pair{4, 2}}) {
        ASSERT_TRUE(Disp::SetGroup(2, u"Log", 0, first, last, 0, 0, 0, 0, ch, 0, 0, 0, 0, 0, modes));
        EXPECT_EQ(Disp::GroupRecord(2)->firstDecade, 0);
        EXPECT_EQ(Disp::GroupRecord(2)->lastDecade, 7);
        EXPECT_EQ(std::u16string(Disp::GroupRecord(2)->scaleText), u"Logarithmic: 1..10000000");
    }
    ASSERT_TRUE(Disp::SetGroup(2, u"Log", 0, 1, 3, 0, 0, 0, 0, ch, 0, 0, 0, 0, 0, modes));
    // The text holds the powers of ten themselves, so the decades 1 and 3 read 10 and 1000.
    EXPECT_EQ(std::u16string(Disp::GroupRecord(2)->scaleText), u"Logarithmic: 10..1000");
    EXPECT_FALSE(Disp::SetGroup(10, u"X", 0, 0, 7, 0, 0, 0, 0, ch, 0, 0, 0, 0, 0, modes));
    EXPECT_EQ(Disp::GroupRecord(10), nullptr);
}

TEST_F(DispTablesTest, SlowLoadFlagCountsTheFastRatesOfAllActiveGroups) {
    Channel(0, ChannelSpec{});
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> rates;  // storage and alarm rate per group
        std::vector<uint8_t> want;
    };
    // In the first case the rates below 5 are 1, 1, 1, 2, 2 and 1, six in all and so more than 5,
    // and the group with class 5 is flagged. In the second only four are left once the zeros are
    // passed over. The flag goes to the group with the slow storage rate, not to those with the
    // fast ones.
    const std::vector<Case> cases = {
        // Class 5..7 needs more than 5 counted rates below 5 (0 is not counted).
        {{{5, 1}, {1, 1}, {2, 2}, {1, 0}}, {1, 0, 0, 0}},
        {{{5, 1}, {1, 1}, {2, 0}, {0, 0}}, {0, 0, 0, 0}},
        // Class 8..13: more than 2 below 8.
        {{{8, 8}, {7, 6}, {5, 0}}, {1, 0, 0}},
        {{{8, 8}, {7, 8}, {5, 0}}, {0, 0, 0}},
        // Class 14..18: any below 8, or more than 5 below 14.
        {{{14, 14}, {9, 9}, {10, 10}, {11, 12}}, {1, 0, 0, 0}},
        {{{14, 14}, {9, 9}, {10, 10}, {11, 0}}, {0, 0, 0, 0}},
        {{{14, 14}, {9, 9}, {10, 0}}, {0, 0, 0}},
        {{{18, 0}, {7, 0}}, {1, 0}},
        // Indexes outside 0..18 count as off, and flag nothing.
        {{{40, 40}, {40, -3}, {1, 1}}, {0, 0, 0}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        // The counts add up over calls of SetGroup, so without this each case would start with the
        // rates of the one before.
        Disp::ClearRateCounts();
        for (uint16_t g = 0; g < Disp::kGroups; ++g) {
            // All groups are written in every case. Those beyond the list get an empty slot and
            // become inactive, so that nothing from an earlier case is counted.
            const bool used = g < cases[n].rates.size();
            Group(g, {static_cast<uint16_t>(used ? 1 : 0)}, {1}, 0, u"G", used ? cases[n].rates[g].first : 0,
                  used ? cases[n].rates[g].second : 0);
        }
        // The flags can be set only after the last group is written, since each depends on the
        // rates of all groups together.
        Disp::MarkSlowHistory();
        for (size_t g = 0; g < cases[n].want.size(); ++g)
            EXPECT_EQ(Disp::GroupRecord(static_cast<uint16_t>(g))->slowLoad, cases[n].want[g]) << n << "/" << g;
    }
}

TEST_F(DispTablesTest, SelectGroupTakesTheNextActiveAndAStoredGroupOutOfRangeStartsAtZero) {
    Channel(0, ChannelSpec{});
    EXPECT_EQ(Disp::SelectGroup(4), 4);  // none active
    Group(2, {1});
    Group(7, {1});
    // The search goes upwards and wraps round: from 3 it finds 7, from 8 it passes the end and
    // finds 2. An index as large as 500 starts at 0 and also finds 2.
    EXPECT_EQ(Disp::SelectGroup(3), 7);
    EXPECT_EQ(Disp::SelectGroup(8), 2);
    EXPECT_EQ(Disp::SelectGroup(500), 2);
    // SetCurrentGroup does not search; it refuses an inactive group and leaves the current one as
    // it is.
    EXPECT_FALSE(Disp::SetCurrentGroup(3));
    EXPECT_TRUE(Disp::SetCurrentGroup(7));
    uint16_t next = 0;
    EXPECT_TRUE(Disp::NextGroup(next));
    EXPECT_EQ(next, 2);
}

// --- keys, soft keys and the symbol line of a shown screen --------------------

class RecordingChanger : public IChangeGroup {
public:
    std::vector<std::pair<uint16_t, bool>> calls;
    void ChangeGroup(uint16_t group, bool show) override {
        calls.emplace_back(group, show);
        // StepGroup leaves the change itself to the changer. Without this line the current group
        // would never move, and every further step would start from the same place.
        CDispBasicWindow::SetCurrentGroup(group);
    }
};

class DispKeysTest : public DispTest {
protected:
    RecordingReceiver manager;
    RecordingChanger changer;
    FakeSetupAccess setup;
    CDispDigital* screen = nullptr;

    void SetUp() override {
        // The setup access is in place before the screen is built and is withdrawn only after the
        // screen has been deleted.
        SetSetupAccess(&setup);
        Disp::SetGroupChanger(&changer);
        screen = new CDispDigital(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispDigital", 0, nullptr);
        screen->SetOwner(&manager);
    }
    void TearDown() override {
        delete screen;
        SetSetupAccess(nullptr);
        // The flag outlives the test, so a lock set for the symbol line must not stay behind for
        // the tests that follow.
        SetKeyboardBlockedFlag(0);
    }
    std::vector<uint16_t> Steps(std::initializer_list<bool> keys) {
        std::vector<uint16_t> seen;
        for (bool next : keys) {
            screen->StepGroup(next);
            seen.push_back(Disp::CurrentGroupIndex());
        }
        return seen;
    }
};

TEST_F(DispKeysTest, StepGroupWalksTheActiveGroupsCyclically) {
    EXPECT_FALSE(screen->StepGroup(true));  // no group active
    Channel(0, ChannelSpec{});
    Group(3, {1});
    Disp::SelectGroup(3);
    // With a single active group the step succeeds but leads back to the same group, so the
    // changer is not called.
    EXPECT_TRUE(screen->StepGroup(true));
    EXPECT_TRUE(changer.calls.empty());
    Group(0, {1});
    Group(9, {1});
    Disp::SelectGroup(9);
    // From 9 the way forward is 0, 3, 9, and the way back is 3, 0, 9: both directions skip the
    // inactive groups and wrap at the ends.
    EXPECT_EQ(Steps({true, true, true, false, false, false}), (std::vector<uint16_t>{0, 3, 9, 3, 0, 9}));
    ASSERT_FALSE(changer.calls.empty());
    EXPECT_EQ(changer.calls.front(), (std::pair<uint16_t, bool>{0, true}));
    // The keys: Down and Right forward, Up and Left back.
    screen->OnDown();
    EXPECT_EQ(Disp::CurrentGroupIndex(), 0);
    screen->OnRight(1);
    EXPECT_EQ(Disp::CurrentGroupIndex(), 3);
    screen->OnUp();
    EXPECT_EQ(Disp::CurrentGroupIndex(), 0);
    screen->OnLeft(1);
    EXPECT_EQ(Disp::CurrentGroupIndex(), 9);
}

TEST_F(DispKeysTest, EnterOpensTheMainMenuAndSoftKeysSendTheirCodes) {
    CDispBasicWindow::SetSoftKeyFunctions(4, 0, 7);
    screen->SetGroupSoftKeys(false);
    EXPECT_EQ(screen->SoftKeyCode(0), 4);
    EXPECT_EQ(screen->SoftKeyCode(1), 0);
    EXPECT_EQ(screen->SoftKeyCode(2), 7);
    EXPECT_EQ(screen->SoftKeyCode(3), 1000);
    // Function 0 marks the key as unavailable by its fill. The fourth key is not part of the three
    // functions set above; it has the fixed code 1000.
    EXPECT_EQ(screen->SoftKey(1)->Colors[0], CBasicWindow::kUnavailableFill);
    EXPECT_EQ(TextOf(screen->SoftKey(3)), u"Extras");

    screen->OnEscape();
    EXPECT_EQ(manager.ReceivedCount(), 0u);
    screen->OnEnter(false);
    screen->OnEnter(true);
    ASSERT_EQ(manager.ReceivedCount(), 2u);
    // The argument of OnEnter chooses the menu, 0 for false and 2 for true; in the second event
    // menuNode is null.
    EXPECT_EQ(static_cast<const evShowMainMenu*>(manager.Received(0))->menu, 0);
    EXPECT_EQ(static_cast<const evShowMainMenu*>(manager.Received(1))->menu, 2);
    EXPECT_EQ(static_cast<const evShowMainMenu*>(manager.Received(1))->menuNode, nullptr);
    manager.ClearReceived();
    for (uint16_t k = 0; k < 4; ++k) screen->OnSoftKey(k);
    ASSERT_EQ(manager.ReceivedCount(), 4u);
    const uint32_t want[4] = {4, 0, 7, 1000};
    // The unavailable key sends its event as well, with function 0, so the receiver has to tell
    // that case by the code.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(static_cast<const evSoftKey*>(manager.Received(k))->function, want[k]);
    // The set is saved: a focus change restores it.
    screen->SetSoftKey(0, 1005, true, 15, 4, false);
    // The key was given code 1005 just before without saving it, so refreshing brings back the
    // saved 4.
    screen->RefreshSoftKeys();
    EXPECT_EQ(screen->SoftKeyCode(0), 4);
}

// The query is handed over as a plain function, which cannot carry state, so the answer is kept
// here beside it.
bool copying = false;
bool CopyFlag() { return copying; }

TEST_F(DispKeysTest, SymbolLineShowsLockCopyAndSimulation) {
    Disp::SetCopyFlagQuery(&CopyFlag);
    struct Case {
        uint8_t lock;
        bool copy, batch, simulation;
        std::u16string want;
    };
    // The order is lock, batch, copy, simulation. Simulation is written as a word while at most
    // one other sign is shown; beside two or more it shrinks to a single sign.
    const std::vector<Case> cases = {
        {0, false, false, false, u""},
        {1, false, false, false, u"\uE009"},
        {0, true, false, false, u"\uE113"},
        {0, false, false, true, u" SIMU"},
        {1, false, false, true, u"\uE009 SIMU"},
        {1, true, false, true, u"\uE009\uE113\uE112"},
        {1, true, true, true, u"\uE009\uE110\uE113\uE112"},
    };
    screen->SetMeasurement(&measurement);
    for (const Case& c : cases) {
        SetKeyboardBlockedFlag(c.lock);
        copying = c.copy;
        measurement.batchRunning = c.batch;
        Disp::SetSimulationMode(c.simulation);
        screen->BuildSymbolLine();
        EXPECT_EQ(std::u16string(CBasicWindow::SymbolText()), c.want);
        EXPECT_LE(c.want.size(), 16u);
    }
    // The variable lives as long as the program, so it goes back to false for later tests.
    copying = false;
}

TEST_F(DispKeysTest, ShowingTheDigitalValuesAfterAnotherDisplayMarksTheTypeChanged) {
    Channel(0, ChannelSpec{});
    Group(0, {1});
    Disp::SelectGroup(0);
    EXPECT_TRUE(Disp::DisplayTypeChanged());
    screen->Rebuild();
    EXPECT_EQ(Disp::LastDisplayType(), 3);
    // The flag tells whether the latest Rebuild met a different display type from the one before.
    // It is still set after the first Rebuild, which stores type 3, and clears on the second,
    // which finds 3 already there.
    EXPECT_TRUE(Disp::DisplayTypeChanged());
    screen->Rebuild();
    EXPECT_FALSE(Disp::DisplayTypeChanged());
    EXPECT_EQ(TextOf(screen->Header(0)), u"Group");
}

}  // namespace
