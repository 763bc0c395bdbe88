// The signal-analysis display: the blocks of analog, digital and math
// channels and their lines, invalid statistics, the capacity, the title by
// period setting, the period line, the running analysis re-read every second
// and a stored one kept, and a reviewed picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

// Each test builds a raw result block, places it in the fake measurement and checks what the
// screen makes of it after Show. Put writes typed values at fixed byte offsets of the block,
// Channels registers three channels, and Lines turns a channel's label and value pairs into plain
// strings to compare. The fixture wires the owner and the measurement into the screen before it
// starts the behaviour, so events, ticks and key messages can follow. The last test compares the
// painted screen with a stored picture.
uint64_t Seconds(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    return static_cast<uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s}));
}

// The number of bytes written follows the type of the argument, so a float field needs its f
// suffix: a plain 4.2 at offset 32 of the analog record would take eight bytes and run over the
// status byte at 36. Nothing checks the range, so the offset plus the value's size must stay
// within the block.
template <class T>
void Put(std::vector<uint8_t>& block, size_t at, T value) {
    std::memcpy(block.data() + at, &value, sizeof value);
}

// A result block: period 24.12.2005 06:00 to 18:00, analog channel 0 with
// minimum 1.5 at 07:10, maximum 9.25 at 12:30, average 4.2, quantity 12.5
// and total 100; digital channel 1 with 3725 s and 7200 s.
std::vector<uint8_t> Block(uint8_t analogStatus = 0) {
    std::vector<uint8_t> b(4344, 0);
    Put(b, 24, Seconds(2005, 12, 24, 6));
    Put(b, 32, Seconds(2005, 12, 24, 18));
    const size_t a = 48;
    Put(b, a + 4, 1.5f);
    Put(b, a + 8, Seconds(2005, 12, 24, 7, 10));
    Put(b, a + 16, 9.25f);
    Put(b, a + 24, Seconds(2005, 12, 24, 12, 30));
    Put(b, a + 32, 4.2f);
    b[a + 36] = analogStatus;
    Put(b, a + 56, 12.5);
    Put(b, a + 64, 100.0);
    // The digital records are 32 bytes apart, so channel 1 starts at 3256 + 32 = 3288.
    const size_t d = 3256 + 32;
    Put(b, d, 3725.0);
    Put(b, d + 8, 7200.0);
    return b;
}

class SignalAnalysisTest : public ScreenTest {
protected:
    FakeMeasurement measurement;
    RecordingReceiver owner;
    std::unique_ptr<CDispSignalAnalysis> screen;

    SignalAnalysisTest() {
        screen = std::make_unique<CDispSignalAnalysis>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispSignalAnalysis",
                                                       0, &format, nullptr);
        screen->SetOwner(&owner);
        screen->SetMeasurement(&measurement);
        screen->StartBehaviour();
        Pump(screen.get());
    }
    // The screen leaves the presentation manager first, then what is still queued for it is
    // handled, and only then is it destroyed. No queued event is left to reach a dead object.
    ~SignalAnalysisTest() override {
        if (screen->Parent()) tk.pm->Remove(screen.get(), false);
        tk.Drain();
        Pump(screen.get());
        screen.reset();
    }
    // The first argument is the channel's index and the second its kind: 0 analog, 1 digital, 3
    // math. Index 0 may therefore appear twice, and the items keep the order of the calls.
    void Channels() {
        screen->Setup(3);
        screen->AddChannel(0, 0, u"Boiler", u"°C", 2, false, true, u"m³", true);
        screen->AddChannel(1, 1, u"Pump", u"", 0, true, true, u"", false);
        screen->AddChannel(0, 3, u"Flow sum", u"", 1, false, true, u"m³", false);
    }
    static std::vector<std::u16string> Lines(const CDispSignalAnalysisItem* item) {
        // BuildLines fills the caller's array and returns the number of lines. Five is what an
        // analog channel with statistics and quantities needs.
        CDispSignalAnalysisItem::Line lines[5];
        const int n = item->BuildLines(lines);
        std::vector<std::u16string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::u16string(vt::params::GuiText(vt::params::kEnglish, lines[i].label)) + u": " +
                          lines[i].value);
        return out;
    }
};

TEST_F(SignalAnalysisTest, BlocksShowTheirLinesByKindAndFlags) {
    Channels();
    measurement.analysisBlocks[0] = Block();
    screen->Show(0, 0, 17);
    const CDispSignalAnalysisItem* analog = screen->Item(0);
    // One more than the five lines BuildLines returns. Each takes 26 pixels and the block adds 3,
    // so this one is 6 * 26 + 3 = 159 high.
    EXPECT_EQ(analog->LineCount(), 6);
    EXPECT_EQ(analog->Full.Height(), 6 * 26 + 3);
    EXPECT_EQ(Lines(analog),
              (std::vector<std::u16string>{u"Min: 1,50 °C (24.12.2005 07:10)", u"Max: 9,25 °C (24.12.2005 12:30)",
                                           u"Average: 4,20 °C", u"Quantity: 12,50 m³", u"Total quantity: 100,00 m³"}));
    // 3725 s is 1 h, 2 min and 5 s, and 7200 s is exactly two hours.
    EXPECT_EQ(Lines(screen->Item(1)),
              (std::vector<std::u16string>{u"Operating time: 1h02:05", u"Total operating time: 2h00:00"}));
    EXPECT_EQ(screen->Item(1)->Full.Height(), 3 * 26 + 3);
    // The block holds zeros for the math channel. It shows them with its own single decimal, where
    // the boiler has two.
    EXPECT_EQ(Lines(screen->Item(2)), (std::vector<std::u16string>{u"Quantity: 0,0 m³", u"Total quantity: 0,0 m³"}));
    EXPECT_EQ(std::u16string(screen->PeriodText()), u"24.12.2005 06:00:00 .. 24.12.2005 18:00:00");
    EXPECT_EQ(std::u16string(screen->TitleText()), u"Daily analysis");
}

TEST_F(SignalAnalysisTest, InvalidStatisticsShowDashesAndKeepTheQuantities) {
    Channels();
    // Each of the three status bits alone, then all together: one bit is enough to turn minimum,
    // maximum and average into dashes.
    for (uint8_t status : {1, 2, 4, 7}) {
        measurement.analysisBlocks[0] = Block(status);
        screen->Show(0, 0, 17);
        const std::vector<std::u16string> lines = Lines(screen->Item(0));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], u"Min: - - - - -");
        EXPECT_EQ(lines[1], u"Max: - - - - -");
        EXPECT_EQ(lines[2], u"Average: - - - - -");
        EXPECT_EQ(lines[3], u"Quantity: 12,50 m³");
    }
}

// Fills the number and time fields with extremes. In fixed notation 1e300 would need 301 digits
// before the decimal comma, far more than a value text holds.
TEST_F(SignalAnalysisTest, ValuesThatAreNoNumbersOrHugeStayWithinTheirTexts) {
    Channels();
    std::vector<uint8_t> b = Block();
    Put(b, 48 + 4, std::numeric_limits<float>::quiet_NaN());
    Put(b, 48 + 16, std::numeric_limits<float>::infinity());
    Put(b, 48 + 8, std::numeric_limits<uint64_t>::max());
    Put(b, 48 + 56, 1e300);
    Put(b, 3256 + 32, 1e300);
    Put(b, 3256 + 40, std::numeric_limits<double>::quiet_NaN());
    Put(b, 24, std::numeric_limits<uint64_t>::max());
    measurement.analysisBlocks[0] = b;
    screen->Show(0, 0, 17);
    for (int i = 0; i < 3; ++i) {
        CDispSignalAnalysisItem::Line lines[5];
        const int n = screen->Item(i)->BuildLines(lines);
        // Strictly less, because the terminating zero needs a unit of its own.
        for (int k = 0; k < n; ++k)
            EXPECT_LT(std::char_traits<char16_t>::length(lines[k].value), size_t{CDispSignalAnalysisItem::kValueUnits});
    }
    EXPECT_EQ(Lines(screen->Item(1))[0], u"Operating time: - - - - -");
    EXPECT_LT(std::char_traits<char16_t>::length(screen->PeriodText()), size_t{CDispSignalAnalysis::kPeriodUnits});
    // Painting runs the same extreme texts through the drawing code as well.
    tk.pm->Add(screen.get(), true);
    tk.PaintAll();
}

TEST_F(SignalAnalysisTest, CapacityAndTitles) {
    // Zero, a negative count and one that is too large all end at the capacity of 62.
    for (int32_t n : {0, 100, -1}) {
        screen->Setup(n);
        EXPECT_EQ(screen->Capacity(), 62) << n;
    }
    screen->Setup(1);
    EXPECT_TRUE(screen->AddChannel(0, 0, u"A", u"", 0, false, true, u"", true));
    // With a capacity of one the second channel is refused and the count stays at 1.
    EXPECT_FALSE(screen->AddChannel(1, 0, u"B", u"", 0, false, true, u"", true));
    EXPECT_EQ(screen->ItemCount(), 1);
    struct Case {
        uint32_t analysis, setting;
        const char16_t* title;
    } cases[] = {
        {0, 18, u"Weekly analysis"},       {2, 1, u"Analysis 3"},        {0, 2, u"Intermediate analysis"},
        {0, 16, u"Intermediate analysis"}, {0, 19, u"Monthly analysis"}, {0, 20, u"Annual analysis"},
        {0, 21, u"Annual analysis"},  // other settings keep the title
    };
    // The order of the cases matters: setting 21 has no title of its own and passes because
    // setting 20 has just left "Annual analysis" there. "Analysis 3" comes from the analysis index
    // 2 plus one.
    for (const Case& c : cases) {
        screen->Show(c.analysis, 0, c.setting);
        EXPECT_EQ(std::u16string(screen->TitleText()), c.title) << c.setting;
        EXPECT_EQ(TextOf(screen->Header(0)), c.title);
    }
}

TEST_F(SignalAnalysisTest, TheRunningAnalysisIsReReadEverySecondAndAStoredOneStays) {
    Channels();
    measurement.analysisBlocks[1] = Block();
    screen->Show(1, 0, 17);
    tk.pm->Add(screen.get(), true);
    Send(screen.get(), new evStartUpdate);
    EXPECT_EQ(std::u16string(screen->PeriodText()), u"24.12.2005 06:00:00 .. 24.12.2005 18:00:00");
    // Only the fake's block changes here. The screen has to fetch it again by itself, which it
    // does within the ten ticks that make up a second.
    Put(measurement.analysisBlocks[1], 32, Seconds(2005, 12, 24, 19));
    Tick(screen.get(), 10);
    EXPECT_EQ(std::u16string(screen->PeriodText()), u"24.12.2005 06:00:00 .. 24.12.2005 19:00:00");
    // A stored analysis (index 1) is not replaced by the running one.
    std::vector<uint8_t> stored = Block();
    Put(stored, 32, Seconds(2005, 12, 24, 12));
    // This event goes straight to SetResult and not through the queue, so the test deletes it
    // itself.
    auto* event =
        new evSearchResultAnalysis(0, 1, reinterpret_cast<const uint32_t*>(stored.data()), nullptr, 0, nullptr);
    screen->SetResult(*event);
    delete event;
    screen->Show(1, 1, 17);
    // The fake still holds the running analysis that ends at 19:00. Had one of these two seconds
    // fetched it, the period would no longer end at 12:00.
    Tick(screen.get(), 20);
    EXPECT_EQ(std::u16string(screen->PeriodText()), u"24.12.2005 06:00:00 .. 24.12.2005 12:00:00");
}

TEST_F(SignalAnalysisTest, KeysAndSoftKeys) {
    Channels();
    tk.pm->Add(screen.get(), true);
    screen->SetSoftKeys();
    EXPECT_EQ(TextOf(screen->SoftKey(0)), u"Esc");
    EXPECT_EQ(TextOf(screen->SoftKey(1)), u"");
    GuiMessage down = KeyMessage(GuiKey::Down);
    down.Target = screen.get();
    screen->List()->SelectIndex(0);
    screen->Message(&down);
    EXPECT_EQ(screen->List()->SelectedIndex(), 1);
    // These keys act on release, and each sends the owner exactly one event, the return to the
    // last visualisation.
    for (uint16_t key : {GuiKey::Escape, GuiKey::Enter, GuiKey::F1}) {
        GuiMessage up = KeyMessage(key, 0, GuiMsg::KeyUp);
        up.Target = screen.get();
        const size_t before = owner.ReceivedCount();
        screen->Message(&up);
        EXPECT_EQ(owner.ReceivedCount(), before + 1) << key;
        EXPECT_EQ(owner.ReceivedIds().back(), evReturnToLastVisualisation::kId);
    }
}

TEST_F(SignalAnalysisTest, PictureWithTheClippedPeriodLine) {
    Channels();
    measurement.analysisBlocks[0] = Block();
    // Setting 18 gives the picture the weekly title, while the block's period is still the twelve
    // hours of one day.
    screen->Show(0, 0, 18);
    tk.pm->Add(screen.get(), true);
    Send(screen.get(), new evStartUpdate);
    screen->SetSoftKeys();
    tk.PaintAll();
    EXPECT_EQ(screen->PeriodPrompt()->Full.Height(), FontText16.Height + 1);
    ExpectScreenGolden(tk, "signal_analysis.bmp");
}

}  // namespace
