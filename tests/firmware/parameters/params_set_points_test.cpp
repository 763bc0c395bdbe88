// The set point settings: channels a set point may watch, the type each
// channel presets and offers, the lines each type shows, the gradient's
// time span and copying.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/SetPoints.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Drives the set point handlers by parameter name, as the menu would. A test puts values into the
// setup, calls one handler under the setup lock and compares its answer, the line state or the
// stored values. Most handlers read the stored GW_CH and GW_TYPE, so these have to be set before a
// handler is asked. Instances count from 0 while the texts count from 1, so index 6 here is the
// set point titled 7.
constexpr std::uint16_t kPoint7 = 6;

struct SetPointFixture : HandlerFixture {
    void SetUp() override {
        HandlerFixture::SetUp();
        auto lock = LockSetup();
        // The last argument decides whether maths channels are offered; the first test clears it
        // later and channel 55 is then refused. The new cards are followed by
        // UpdateCardConfiguration in both places.
        options.SetCards(1, 0, 0, 0, 0, 1, 0, 0, 1);
        UpdateCardConfiguration();
    }
    std::uint32_t Value(const char* name, std::uint32_t instance = 0) { return ReadValue(setup, name, instance); }
    // Only stores the value. No onChanged handler is called here, so setting GW_CH this way does
    // not preset GW_TYPE; ChooseChannel is there for that.
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(setup, name, instance, value);
    }
    std::uint16_t Allowed(const char* name, std::uint16_t entry) {
        auto lock = LockSetup();
        return Handlers(name).isEntryAllowed(kPoint7, entry);
    }
    // Collects the type entries offered for the channel now stored in GW_CH, so the channel must
    // be chosen first.
    std::vector<std::uint16_t> Types() {
        std::vector<std::uint16_t> offered;
        for (std::uint16_t e = 0; e <= 7; ++e)
            if (Allowed("GW_TYPE", e) != 0) offered.push_back(e);
        return offered;
    }
    // Chooses a channel as the menu does: stored, then the after-change rule.
    void ChooseChannel(std::uint32_t channel) {
        auto lock = LockSetup();
        WriteValue(setup, "GW_CH", kPoint7, channel);
        // A failing ASSERT leaves only this helper, not the calling test, which then goes on with
        // its own checks.
        ASSERT_EQ(Handlers("GW_CH").onChanged(kPoint7), 1);
    }
    std::uint16_t Visible(const char* name) {
        auto lock = LockSetup();
        return Handlers(name).isVisible(kPoint7);
    }
};

TEST_F(SetPointFixture, ChannelsPresetAndOfferTheirTypes) {
    Set("A_SIGRNG", 2, 5);   // analog input 3 with a range
    Set("A_SIGRNG", 3, 36);  // analog input 4 counts pulses
    Set("D_SIGNAL", 1, 4);   // digital input 2 counts time
    Set("D_SIGNAL", 2, 2);   // digital input 3 is an event
    Set("M_FKT", 0, 1);      // maths 1: instantaneous value
    Set("M_FKT", 1, 1);
    Set("M_RESULT", 1, 1);  // maths 2: state
    Set("M_FKT", 2, 1);
    Set("M_RESULT", 2, 2);  // maths 3: counter
    struct Case {
        std::uint16_t channel;
        std::uint16_t offered;
        std::uint32_t preset;
        std::vector<std::uint16_t> types;
    };
    // Channel numbers run through the input groups: analog input n is channel n, digital input n
    // is 40 + n and maths n is 54 + n. So 3 reads A_SIGRNG at index 2, 42 reads D_SIGNAL at index
    // 1 and 57 reads M_RESULT at index 2.
    const Case cases[] = {
        {0, 1, 0, {0}},           {1, 0, 2, {1, 2, 7}},     {3, 1, 2, {1, 2, 7}},  {4, 1, 3, {3, 4, 5, 6}},
        {42, 1, 3, {3, 4, 5, 6}}, {43, 0, 3, {3, 4, 5, 6}}, {55, 1, 2, {1, 2, 7}}, {56, 0, 0, {}},
        {57, 1, 3, {3, 4, 5, 6}}, {63, 0, 0, {0}},          {65535, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(Allowed("GW_CH", c.channel), c.offered);
        // The channel is stored even when the menu would refuse it. Channels 1 and 43 are not
        // offered, yet still preset a type and list the types of their kind, while the state
        // channel 56 lists none, not even 0.
        ChooseChannel(c.channel);
        EXPECT_EQ(Value("GW_TYPE", kPoint7), c.preset);
        EXPECT_EQ(Types(), c.types);
    }
    // Integration on analog input 3 adds the counter types 3 to 6 to its level types 1, 2 and 7.
    Set("A_INTEGR", 2, 1);
    ChooseChannel(3);
    EXPECT_EQ(Types(), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7}));
    {
        // The block ends the lock before Allowed takes its own.
        auto lock = LockSetup();
        options.SetCards(1, 0, 0, 0, 0, 1, 0, 0, 0);
        UpdateCardConfiguration();
    }
    EXPECT_EQ(Allowed("GW_CH", 55), 0) << "no maths without an application";
}

TEST_F(SetPointFixture, LinesFollowTypeAndMessages) {
    constexpr std::uint16_t H = kLineHidden, E = kLineEditable, S = kLineShown;
    struct Row {
        const char* name;
        std::array<std::uint16_t, 8> byType;
    };
    // Each column is a value of GW_TYPE from 0 to 7. GW_DIG, for example, is editable for 3 to 6
    // and hidden otherwise, and GW_TIME appears for 7 alone.
    const Row rows[] = {
        {"GW_SCALL", {H, S, S, H, H, H, H, S}}, {"GW_ANLG", {H, E, E, H, H, H, H, E}},
        {"GW_TIME", {H, H, H, H, H, H, H, E}},  {"GW_DIG", {H, H, H, E, E, E, E, H}},
        {"GWHYSTER", {H, E, E, H, H, H, H, H}}, {"GW_LINIE", {H, E, E, H, H, H, H, H}},
        {"GW_HYPRZ", {H, E, E, H, H, H, H, H}}, {"GW_HYABS", {H, H, H, H, H, H, H, H}},
        {"GW_DELAY", {H, E, E, E, E, E, E, E}}, {"GW_TXT0", {H, E, E, H, H, H, H, H}},
    };
    Set("A_SIGRNG", 2, 5);
    Set("GW_CH", kPoint7, 3);
    Set("GW_SMSG", kPoint7, 1);
    for (std::uint32_t type = 0; type <= 7; ++type) {
        Set("GW_TYPE", kPoint7, type);
        for (const Row& row : rows) EXPECT_EQ(Visible(row.name), row.byType[type]) << row.name << type;
    }
    Set("GW_TYPE", kPoint7, 1);
    // This switch swaps the two hysteresis lines; in the table above GW_HYPRZ was editable and
    // GW_HYABS hidden for the same type.
    Set("GWHYSTER", kPoint7, 1);
    EXPECT_EQ(Visible("GW_HYPRZ"), H);
    EXPECT_EQ(Visible("GW_HYABS"), E);

    struct Messages {
        std::uint32_t ack, save;
        std::uint16_t onText, duration, reset;
    };
    // The on text needs either message, the duration follows the saved message alone, and the
    // reset line follows the acknowledged one alone.
    for (const Messages m :
         {Messages{0, 0, H, H, H}, Messages{1, 0, E, H, E}, Messages{0, 1, E, E, H}, Messages{1, 1, E, E, E}}) {
        Set("GW_QMSG", kPoint7, m.ack);
        Set("GW_SMSG", kPoint7, m.save);
        EXPECT_EQ(Visible("GW_TXT1"), m.onText) << m.ack << m.save;
        EXPECT_EQ(Visible("GW_SAVED"), m.duration) << m.ack << m.save;
        EXPECT_EQ(Visible("GW_ROFF"), m.reset) << m.ack << m.save;
    }
    // The off text belongs to level set points on analog inputs.
    Set("D_SIGNAL", 1, 3);
    Set("GW_CH", kPoint7, 42);
    Set("GW_TYPE", kPoint7, 3);
    // The last round of the loop left both messages on, so it is not a missing message that hides
    // this line.
    EXPECT_EQ(Visible("GW_TXT0"), H);
    EXPECT_EQ(Visible("GW_TXT1"), E);
}

TEST_F(SetPointFixture, GradientTimeSpanAndTitle) {
    auto check = [&](double seconds) {
        auto lock = LockSetup();
        // The answer is 1 for an accepted value, otherwise the id of the text that tells the user
        // why not.
        return Handlers("GW_TIME").validateInput(kPoint7, &seconds);
    };
    EXPECT_EQ(check(60), 1);
    EXPECT_EQ(check(1), 1);
    EXPECT_EQ(check(0), 173);
    // This message contains the limit itself, so the id points to the usage buffer, where the
    // finished sentence is read.
    EXPECT_EQ(check(61), kUsageBufferTextId);
    EXPECT_EQ(std::u16string(UsageBuffer().data()), u"Value must be <= 60.");
    auto title = [&] {
        auto lock = LockSetup();
        char16_t buffer[57] = {};
        const char16_t* t = Handlers("GW_ANLG").computeValue(kPoint7, 25, buffer);
        // A null result means the handler supplies no title of its own. The marker makes that case
        // comparable, since a string must not be built from a null pointer.
        return t != nullptr ? std::u16string(t) : std::u16string(u"<title>");
    };
    Set("GW_TYPE", kPoint7, 7);
    EXPECT_EQ(title(), u"Signal change dy");
    Set("GW_TYPE", kPoint7, 2);
    EXPECT_EQ(title(), u"<title>");
}

// The menu builds the set point's page (GW_DIM's IsVisible refreshes unit
// and range) before the value is edited.
TEST_F(SetPointFixture, LevelsStayWithinTheRefreshedRange) {
    auto scale = [&](float start, float end) {
        auto lock = LockSetup();
        PresetNumberValue(setup, "A_SCAL_L", 2, {start, 1});
        PresetNumberValue(setup, "A_SCAL_H", 2, {end, 1});
        PresetTextValue(setup, "A_DIM", 2, u"bar");
    };
    auto accepts = [&](double value) {
        auto lock = LockSetup();
        // Called for its side effect: it brings unit and limits up to date from the channel, while
        // the line itself stays hidden. Without it the check below would use limits left from an
        // earlier channel or scale.
        EXPECT_EQ(Handlers("GW_DIM").isVisible(kPoint7), kLineHidden);
        const std::uint16_t answer = Handlers("GW_ANLG").validateInput(kPoint7, &value);
        return answer;
    };
    Set("A_SIGRNG", 2, 5);
    Set("GW_CH", kPoint7, 3);
    Set("GW_TYPE", kPoint7, 2);
    scale(0, 100);
    EXPECT_EQ(accepts(0), 1);
    EXPECT_EQ(accepts(100), 1);
    EXPECT_EQ(accepts(100.1F), 175);
    EXPECT_EQ(Text("GW_DIM", kPoint7), u"bar");
    EXPECT_EQ(Number("GW_SCALH", kPoint7).value, 100.0F);
    // Refreshing the limits must not count as a change made by the user.
    EXPECT_EQ(setup.Changed(Param("GW_SCALH"), kPoint7), 0);
    EXPECT_EQ(Visible("GW_SCALL"), kLineShown);
    // A falling scale still spans 0 to 100: 50 is accepted and -1 is refused.
    scale(100, 0);
    EXPECT_EQ(accepts(50), 1);
    EXPECT_EQ(accepts(-1), 175);

    // Counters and digital inputs hold the unbounded range.
    auto bits = [&](const char* name) {
        std::uint32_t b = 0;
        // Comparing the raw bits tests the limits exactly. The two patterns below differ only in
        // the sign bit, so the range is symmetric about zero.
        std::memcpy(&b, setup.Read(Param(name), kPoint7).data(), sizeof b);
        return b;
    };
    for (std::uint32_t channel : {42u, 0u}) {
        Set("D_SIGNAL", 1, 3);
        Set("GW_CH", kPoint7, channel);
        Set("GW_TYPE", kPoint7, 3);
        accepts(0);
        EXPECT_EQ(bits("GW_SCALL"), 0xD368D4A5u) << channel;
        EXPECT_EQ(bits("GW_SCALH"), 0x5368D4A5u) << channel;
        EXPECT_EQ(Number("GW_SCALH", kPoint7).decimals, 0);
    }
    // Neither channel nor type is a usable one here; the refresh has to cope and leave the unit
    // empty.
    Set("GW_CH", kPoint7, 63);
    Set("GW_TYPE", kPoint7, 12);
    accepts(0);
    EXPECT_EQ(Text("GW_DIM", kPoint7), u"");
    Set("GW_TYPE", kPoint7, 7);
    EXPECT_EQ(accepts(5.0e20F), 1) << "a gradient has no range";
}

TEST_F(SetPointFixture, TitlesNameChannelAndType) {
    auto title = [&](std::uint16_t point) {
        auto lock = LockSetup();
        // One more than the 56 characters passed as the limit, for the terminator.
        char16_t buffer[57] = {};
        return std::u16string(Node("M_GW").getTitle(point, 0, 56, buffer));
    };
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "A_CHNAME", 2, u"Boiler");
        // Index 7 is maths 8, channel 62 below, with a name of 16 characters.
        PresetTextValue(setup, "M_CHNAME", 7, u"ABCDEFGHIJKLMNOP");
    }
    Set("GW_CH", kPoint7, 3);
    Set("GW_TYPE", kPoint7, 2);
    EXPECT_EQ(title(kPoint7), u"Set point 7 (Boiler: Upper set point)");
    // Types 3 to 6 are titled Analysis 1 to 4, so type 5 gives 3.
    Set("GW_TYPE", kPoint7, 5);
    EXPECT_EQ(title(kPoint7), u"Set point 7 (Boiler: Analysis 3)");
    // Without a channel the whole bracket is dropped, although a type is still stored.
    Set("GW_CH", kPoint7, 0);
    EXPECT_EQ(title(kPoint7), u"Set point 7");
    // The longest reachable title fits whole.
    Set("GW_CH", 99, 62);
    Set("GW_TYPE", 99, 1);
    const std::u16string longest = title(99);
    EXPECT_EQ(longest, u"Set point 100 (ABCDEFGHIJKLMNOP: Lower set point)");
    for (std::uint16_t point = 0; point < 100; ++point) EXPECT_LE(title(point).size(), 56u);

    // Texts longer than any of today's languages leave the type out and
    // keep the bracket.
    char16_t buffer[57] = {};
    const std::u16string pattern = u"Grenzwertueberwachungspunkt Nummer %d";
    const std::u16string type = u"Oberer Grenzwert (Alarm)";
    // The pattern with its number takes 36 characters and the bracketed name 9 more, so 45. The
    // type would add 26 and pass 56, so it is left out.
    EXPECT_EQ(std::u16string(ComposeSetPointTitle(pattern, 7, u"Boiler", type, 56, buffer)),
              u"Grenzwertueberwachungspunkt Nummer 7 (Boiler)");
    // The 16-letter name gives 36 + 19 = 55, which just fits.
    EXPECT_EQ(std::u16string(ComposeSetPointTitle(pattern, 7, u"ABCDEFGHIJKLMNOP", type, 56, buffer)).size(), 55u);
    // The doubled pattern alone is longer than 56, so the text is cut, but its last place still
    // goes to the bracket.
    const std::u16string cut(ComposeSetPointTitle(pattern + pattern, 7, u"Boiler", type, 56, buffer));
    EXPECT_EQ(cut.size(), 56u);
    EXPECT_EQ(cut.back(), u')');
}

TEST_F(SetPointFixture, TypeTextsNameTheirAnalysis) {
    auto text = [&](std::uint16_t entry) {
        auto lock = LockSetup();
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* t = Handlers("GW_TYPE").getEntryText(kPoint7, entry, kEntryTextCapacity, buffer);
        // Null means that the text comes from the fixed list; only the analysis types are composed
        // in the buffer, and the out-of-range entry 12 also falls back to the list.
        return t != nullptr ? std::u16string(t) : std::u16string(u"<list>");
    };
    EXPECT_EQ(text(3), u"Analysis 1");
    EXPECT_EQ(text(6), u"Analysis 4");
    EXPECT_EQ(text(2), u"<list>");
    EXPECT_EQ(text(12), u"<list>");
}

TEST_F(SetPointFixture, CopyKeepsTheIdentifier) {
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "GW_NAME", 0, u"Boiler high");
    }
    Set("GW_CH", 0, 3);
    Set("GW_TYPE", 0, 2);
    Set("GW_RELAY", 0, 5);
    // The target is given as a number counted from 1, so 2 means index 1, and 0 means no copy is
    // wanted.
    Set("GW_COPY", 0, 2);
    {
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("GW_COPY").onChanged(0), 1);
    }
    EXPECT_EQ(Text("GW_NAME", 1), u"Boiler high");
    EXPECT_EQ(Value("GW_CH", 1), 3u);
    EXPECT_EQ(Value("GW_RELAY", 1), 5u);
    EXPECT_EQ(setup.Changed(Param("GW_NAME"), 1), 1);
    // The handler clears the request and its change mark, so that it neither repeats nor counts as
    // an edit, whereas the copied values are marked as changed.
    EXPECT_EQ(Value("GW_COPY", 0), 0u);
    EXPECT_EQ(setup.Changed(Param("GW_COPY"), 0), 0);
    for (std::uint16_t target : {1, 200}) {
        Set("GW_COPY", 0, target);
        // Counted after the request is stored, so that any difference comes from the handler.
        // Target 1 is the source itself; in both cases the request is still cleared.
        const std::size_t before = ChangedCount();
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("GW_COPY").onChanged(0), 1);
        EXPECT_EQ(ChangedCount(), before) << "itself or outside: nothing copied";
        EXPECT_EQ(Value("GW_COPY", 0), 0u);
    }
}

}  // namespace
