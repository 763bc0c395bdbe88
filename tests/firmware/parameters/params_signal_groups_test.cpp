// The signal group settings: cycles, decades, channel slots and display
// modes, titles and the circular chart's speeds.
#include <gtest/gtest.h>

#include <string>

#include "HandlerFixture.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/MenuLines.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Wraps the handler calls that the tests repeat. Set() takes the instance before the value, so
// Set("GRPRED", 3, 5) puts channel 5 into slot GRPRED of group index 3. The helpers that call a
// handler hold the setup lock for the whole call.
struct GroupFixture : HandlerFixture {
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(setup, name, instance, value);
    }
    std::uint32_t Value(const char* name, std::uint32_t instance) { return ReadValue(setup, name, instance); }
    std::uint16_t Allowed(const char* name, std::uint16_t instance, std::uint16_t entry) {
        auto lock = LockSetup();
        return Handlers(name).isEntryAllowed(instance, entry);
    }
    // Returns a copy, since the handler may have written its text into the local buffer. A null
    // answer becomes "<list>", meaning that the handler leaves the text to the list.
    std::u16string EntryText(const char* name, std::uint16_t instance, std::uint16_t entry) {
        auto lock = LockSetup();
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* t = Handlers(name).getEntryText(instance, entry, kEntryTextCapacity, buffer);
        return t != nullptr ? std::u16string(t) : std::u16string(u"<list>");
    }
    std::int16_t Changed(const char* name, std::uint16_t group) {
        auto lock = LockSetup();
        return Handlers(name).onChanged(group);
    }
    std::u16string Title(std::uint16_t group) {
        auto lock = LockSetup();
        char16_t buffer[57] = {};
        return Node("M_GROUP").getTitle(group, 0, 56, buffer);
    }
};

TEST_F(GroupFixture, CyclesDecadesAndBarGraphs) {
    EXPECT_EQ(Allowed("GRP_STD", 0, 1), 1);
    EXPECT_EQ(Allowed("GRP_ALRM", 0, 1), 1);
    EXPECT_EQ(Allowed("GRP_STD", 1, 1), 0);
    EXPECT_EQ(Allowed("GRP_ALRM", 9, 1), 0);
    EXPECT_EQ(Allowed("GRP_STD", 9, 2), 1);
    EXPECT_EQ(Allowed("GRP_MAX", 0, 0), 0);
    Set("GRP_RAST", 0, 0);
    EXPECT_EQ(Handlers("GRP_MIN").isVisible(0), kLineEditable);
    Set("GRP_RAST", 0, 1);
    EXPECT_EQ(Handlers("GRP_MAX").isVisible(0), kLineHidden);
    Set("GRP_MIN", 0, 2);
    Set("GRP_MAX", 0, 4);
    std::uint16_t v = 4;
    // The scale limits must stay strictly apart. With 2 and 4 stored, a minimum of 4 is refused
    // with 322 because it equals the maximum, 3 passes, and a maximum of 2 equals the minimum.
    EXPECT_EQ(Handlers("GRP_MIN").validateInput(0, &v), 322);
    v = 3;
    EXPECT_EQ(Handlers("GRP_MIN").validateInput(0, &v), 1);
    v = 2;
    EXPECT_EQ(Handlers("GRP_MAX").validateInput(0, &v), 322);
    for (std::uint16_t e = 0; e <= 5; ++e) EXPECT_EQ(Allowed("GRPGRAPH", 0, e), e <= 3 ? 1 : 0) << e;
}

TEST_F(GroupFixture, SlotsTakeTheDefaultModeAndKeepCyclesConsistent) {
    Set("A_SIGRNG", 0, 5);
    Set("A_SIGRNG", 2, 5);
    Set("GRPBLUE", 1, 1);
    Set("GRP_S1MD", 1, 4);
    // Choosing a channel overwrites the slot's display mode, so the stored 4 gives way to
    // kModeValue, and the mode is marked changed as well.
    EXPECT_EQ(Changed("GRPBLUE", 1), 1);
    EXPECT_EQ(Value("GRP_S1MD", 1), kModeValue);
    EXPECT_EQ(setup.Changed(Param("GRP_S1MD"), 1), 1);
    for (std::uint16_t e : {0, 2, 3, 4, 10}) EXPECT_EQ(Allowed("GRP_S1MD", 1, e), 0) << e;
    EXPECT_EQ(Allowed("GRP_S1MD", 1, 1), 1);

    // Input 3 in group 1 (10 s) and put into group 2 (1 min).
    Set("GRP_STD", 0, 3);
    Set("GRP_STD", 1, 6);
    Set("GRPRED", 0, 3);
    Set("GRPBLACK", 1, 3);
    // The answer 301 reports the conflict after the value is stored, and the choice isn't taken
    // back. Changing the cycle while the conflict lasts answers 302 instead.
    EXPECT_EQ(Changed("GRPBLACK", 1), 301);
    EXPECT_EQ(Value("GRPBLACK", 1), 3u) << "the channel stays";
    EXPECT_EQ(Changed("GRP_STD", 1), 302);
    Set("GRP_STD", 1, 3);
    // Once both cycles of group 1 equal those of group 0, the shared channel is accepted.
    Set("GRP_ALRM", 1, Value("GRP_ALRM", 0));
    EXPECT_EQ(Changed("GRP_STD", 1), 1);
}

TEST_F(GroupFixture, ModeTextsNameTheAnalysisInterval) {
    struct Case {
        std::uint32_t interval;
        std::u16string text;
    };
    // Entry 7 takes its text from the interval in ANALYSE3. Intervals 0 and 1 show the plain
    // analysis title, 17, 18 and 20 have names of their own, and 2, 16 and the unlisted 200 read
    // as intermediate.
    for (const Case& c : {Case{0, u"Analysis 3"}, Case{1, u"Analysis 3"}, Case{2, u"Intermediate analysis"},
                          Case{16, u"Intermediate analysis"}, Case{17, u"Daily analysis"}, Case{18, u"Weekly analysis"},
                          Case{20, u"Annual analysis"}, Case{200, u"Intermediate analysis"}}) {
        Set("ANALYSE3", 0, c.interval);
        EXPECT_EQ(EntryText("GRP_S1MD", 0, 7), c.text) << c.interval;
    }
    EXPECT_EQ(EntryText("C_SPEED", 0, 0), u"<list>");
    EXPECT_EQ(EntryText("C_SPEED", 0, 1), u"2 hours");
    EXPECT_EQ(EntryText("C_SPEED", 0, 5), u"8 hours");
    EXPECT_EQ(EntryText("C_SPEED", 0, 7), u"2 days");
    EXPECT_EQ(EntryText("C_SPEED", 0, 12), u"7 days");
    EXPECT_EQ(EntryText("C_SPEED", 0, 200), u"<list>");
}

TEST_F(GroupFixture, EnteringDropsMissingChannelsAndTitles) {
    for (std::size_t s = 0; s < kGroupSlotCount; ++s) Set(kGroupSlotNames[s], 3, 0);
    EXPECT_EQ(Title(3), u"Group 4");
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "GRP_TAG", 3, u"Boiler");
    }
    Set("A_SIGRNG", 4, 0);
    // Channel codes count from 1, so code 5 is the input at index 4, switched off just above. The
    // title still says "(active)" because it goes by the stored slot.
    Set("GRPRED", 3, 5);
    EXPECT_EQ(Title(3), u"Boiler (active)");
    {
        auto lock = LockSetup();
        Node("M_GROUP").onEnter(3);
        // 65535 lies far past the groups, and entering must cope with it.
        Node("M_GROUP").onEnter(65535);
    }
    EXPECT_EQ(Value("GRPRED", 3), 0u);
    // Dropping the missing channel leaves no change mark, so the clean-up doesn't count as an
    // edit.
    EXPECT_EQ(setup.Changed(Param("GRPRED"), 3), 0);
    EXPECT_EQ(Title(3), u"Boiler");
}

}  // namespace
