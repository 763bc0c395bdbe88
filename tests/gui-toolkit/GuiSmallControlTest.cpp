// Progress bar, prompt, icon and spin button.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiButton.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiProgressBar.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiSpinButton.hpp"

using namespace GuiStatus;
using namespace GuiProgressStyle;

namespace {
// Tests small controls and the digit parser on a working toolkit by reading back pixels, texts and
// signals. ControlBench holds the toolkit and one parent painted in colour 2, so any other colour
// inside that parent comes from a control. Place hands a control to the parent, and the tests read
// the frame buffer straight afterwards without a separate paint. Signals to the parent go through
// the queue, so a test calls Drain before counting them. Keep one bench alive at a time: the
// toolkit installs itself as the global singletons and clears them when destroyed.
struct ControlBench {
    GuiToolkit tk;
    ProbeThing* parent;
    ControlBench() {
        parent = new ProbeThing(GuiArea(0, 0, 600, 400), 9, 0);
        // The parent paints itself with fill. Colors[0] gets the same value so that a transparent
        // child, which takes its parent's colour, also comes out as 2.
        parent->fill = 2;
        parent->Colors[0] = 2;
        tk.pm->Add(parent, true);
    }
    template <class T>
    T* Place(T* thing) {
        parent->Add(thing, true);
        return thing;
    }
    // Counts over inclusive bounds, as Right and Bottom belong to an area. An area with Right
    // below Left counts 0.
    int CountColour(const GuiArea& a, uint8_t colour) const {
        int n = 0;
        for (int y = a.Top; y <= a.Bottom; ++y)
            for (int x = a.Left; x <= a.Right; ++x) n += tk.Pixel(x, y) == colour;
        return n;
    }
};

std::u16string ValueText(GuiProgressBar& bar) {
    char16_t text[40];
    bar.ValueText(text);
    return text;
}

// A spin button whose digits a deriving class sets.
class DigitSpin : public GuiSpinButton {
public:
    // The id is fixed at 4, so the parent sees this control's signals as Signal(4, code). The
    // parameter hides the member of the same name, hence the this-> in the body.
    DigitSpin(const GuiArea& area, GuiTextThing* target, int32_t min, int32_t max, int32_t step, int digits)
        : GuiSpinButton(area, target, min, max, step, 4, GuiSpinStyle::Vertical | GuiSpinStyle::Enabled) {
        this->digits = digits;
    }
    // Hands the control the signal of its button 1010 directly, so the tests need no pointer
    // position. Down does the same with 1011.
    void Up() {
        GuiMessage m(this, GuiMsg::Signal(1010, 4));
        Message(&m);
    }
    void Down() {
        GuiMessage m(this, GuiMsg::Signal(1011, 4));
        Message(&m);
    }
};
}  // namespace

TEST(GuiProgressBar, BarAreaFollowsTheValue) {
    ControlBench b;
    struct Case {
        uint16_t style;
        int min, max, value;
        // The edge is the client size times the value's share of the range: 50 of 0..200 in 100
        // pixels gives 25. It is not clamped, so 300 gives 150 and -100 gives -50. An empty range
        // (5..5) fills the client up to 99. A vertical bar grows upwards from 99, so a full one
        // has its Top at -1.
        int edge;  // bar Right (horizontal) or Top (vertical) relative to the client
    } cases[] = {
        {GuiFrame::Flat, 0, 200, 50, 25},   {GuiFrame::Flat, 0, 200, 0, 0},      {GuiFrame::Flat, 0, 200, 200, 100},
        {GuiFrame::Flat, 0, 200, 300, 150}, {GuiFrame::Flat, 0, 200, -100, -50}, {GuiFrame::Flat, 5, 5, 3, 99},
        {Vertical, 0, 100, 25, 99 - 25},    {Vertical, 0, 100, 0, 99},           {Vertical, 0, 100, 100, -1},
    };
    for (const Case& c : cases) {
        // The bar is never placed in the parent: its area must be right as soon as the constructor
        // returns.
        GuiProgressBar bar(GuiArea(10, 10, 109, 109), c.style, c.min, c.max, c.value);
        const GuiArea& a = bar.BarArea();
        if (c.style & Vertical)
            EXPECT_EQ(a.Top - bar.Client.Top, c.edge) << c.value;
        else
            EXPECT_EQ(a.Right - bar.Client.Left, c.edge) << c.value;
        ASSERT_NE(bar.BarButton(), nullptr);
        EXPECT_EQ(bar.BarButton()->Full, a);
    }
    // The extremes of i32 neither overflow nor leave the 16-bit range.
    const int32_t extremes[][3] = {{INT32_MIN, INT32_MAX, INT32_MAX},
                                   {INT32_MIN, INT32_MAX, INT32_MIN},
                                   {0, 1, INT32_MAX},
                                   {0, 1, INT32_MIN},
                                   {INT32_MAX, INT32_MIN, 0},
                                   {-1, 0, INT32_MAX}};
    for (const auto& e : extremes) {
        // Covers the percent text, the vertical blocks and the plain number, since each scales the
        // value in its own way. INT32_MAX - INT32_MIN already needs more than 32 signed bits.
        for (uint16_t style : {uint16_t(ShowValue | Percent), uint16_t(ShowValue | Blocks | Vertical), ShowValue}) {
            auto* bar = b.Place(new GuiProgressBar(GuiArea(10, 10, 109, 30), style, e[0], e[1], e[2]));
            bar->SetValue(e[2], true);
            ValueText(*bar);
            // Taken out of the parent before the delete, so the parent keeps no pointer to a freed
            // bar when the next one is placed.
            b.parent->Remove(bar, false);
            delete bar;
        }
    }
}

TEST(GuiProgressBar, ValueTexts) {
    struct Case {
        uint16_t style;
        int min, max, value;
        // Percentages are not clamped either: 300 of 0..200 reads 150%. An empty or reversed range
        // reads 0%, although the bar area of an empty range is full. Without Percent the text is
        // the value itself.
        std::u16string text;
    } cases[] = {
        {ShowValue | Percent, 0, 200, 50, u"25%"}, {ShowValue | Percent, 0, 200, 300, u"150%"},
        {ShowValue | Percent, 7, 7, 7, u"0%"},     {ShowValue | Percent, 9, 3, 5, u"0%"},
        {ShowValue, 0, 200, -42, u"-42"},          {ShowValue | Percent, INT32_MIN, INT32_MAX, INT32_MAX, u"100%"},
    };
    // Needed although no control is placed: its constructor installs the singletons.
    ControlBench b;
    for (const Case& c : cases) {
        GuiProgressBar bar(GuiArea(10, 10, 109, 30), c.style, c.min, c.max, c.value);
        EXPECT_EQ(ValueText(bar), c.text);
    }
}

TEST(GuiProgressBar, Blocks) {
    ControlBench b;
    // Client width 40: s = 2, raised to 3; blocks 2 wide every 3 pixels.
    auto* bar = b.Place(new GuiProgressBar(GuiArea(10, 10, 49, 29), Blocks | NoFrame, 0, 100, 50));
    // Blocks are painted without a child button, so there is no BarButton to inspect and the test
    // reads pixels.
    ASSERT_EQ(bar->BarButton(), nullptr);
    const int y = 20;
    std::string row;
    // Half of 40 pixels puts the limit at 10 + 20 = 30. Blocks start at 10, 13 and so on up to 28;
    // the last covers 28 and 29, and one at 31 would lie past the limit.
    for (int x = 10; x < 10 + 24; ++x) row += b.tk.Pixel(x, y) == 4 ? '#' : '.';
    EXPECT_EQ(row, "##.##.##.##.##.##.##....");  // blocks while their right edge is left of 30
    // A framed bar above max paints over its far frame edge, and no further.
    auto* over = b.Place(new GuiProgressBar(GuiArea(100, 10, 149, 29), Blocks | GuiFrame::Line, 0, 10, 20));
    EXPECT_EQ(b.tk.Pixel(over->Full.Right, 20), 4);
    EXPECT_EQ(b.tk.Pixel(over->Full.Right + 1, 20), 2);
}

TEST(GuiProgressBar, ACutValueTextShowsBothColours) {
    ControlBench b;
    auto* bar = b.Place(new GuiProgressBar(GuiArea(10, 10, 209, 40), ShowValue | NoFrame, 0, 100, 50));
    bar->Colors[2] = 12;
    bar->Colors[3] = 14;
    // The value is unchanged; the call repaints the bar with the colours set after it was placed.
    bar->SetValue(50, true);
    // Half of 200 pixels puts the bar's Right at 110. Both areas leave that column out, so each
    // holds only one side of the cut: 10..109 and 111..209.
    const GuiArea barSide(10, 10, bar->BarArea().Right - 1, 40);
    const GuiArea otherSide(bar->BarArea().Right + 1, 10, 209, 40);
    EXPECT_GT(b.CountColour(barSide, 14), 0);
    EXPECT_EQ(b.CountColour(barSide, 12), 0);
    EXPECT_GT(b.CountColour(otherSide, 12), 0);
    EXPECT_EQ(b.CountColour(otherSide, 14), 0);
}

TEST(GuiPrompt, AlignmentAndFocus) {
    ControlBench b;
    const char16_t* text = u"Temp";
    const int width = b.tk.screen->TextWidth(text, GuiDefaultFont(GuiPrompt::FontKind), -1);
    struct Case {
        uint16_t style;
        int x;  // first text column relative to the client left
    } cases[] = {{GuiPromptStyle::AlignLeft, 1}, {GuiPromptStyle::AlignRight, 99 - width - 1}, {0, (100 - width) / 2}};
    int top = 10;
    for (const Case& c : cases) {
        auto* p = b.Place(new GuiPrompt(GuiArea(10, top, 109, top + 25), text, 1, c.style | GuiFrame::Flat));
        // Stays -1 if no text pixel is found, which then fails the lower bound below. The inner
        // break leaves only the column; the outer loop ends because first is no longer negative.
        int first = -1;
        for (int x = p->Client.Left; x <= p->Client.Right && first < 0; ++x)
            for (int y = p->Client.Top; y <= p->Client.Bottom; ++y)
                if (b.tk.Pixel(x, y) == 0) {
                    first = x - p->Client.Left;
                    break;
                }
        // The first glyph's own blank columns on its left are the font's.
        EXPECT_GE(first, c.x) << c.style;
        EXPECT_LE(first, c.x + 3) << c.style;
        // The prompts are 26 pixels high, so a step of 30 keeps them apart.
        top += 30;
    }
    auto* still = b.Place(new GuiPrompt(GuiArea(200, 10, 299, 35), u"A", 2, 0));
    EXPECT_FALSE(still->HasStatus(AcceptsFocus));
    EXPECT_FALSE(still->HasStatus(TabStop));
    auto* stop = b.Place(new GuiPrompt(GuiArea(200, 50, 299, 75), u"B", 3, GuiPromptStyle::TabStop | GuiFrame::Flat));
    EXPECT_TRUE(stop->HasStatus(TabStop));
    b.tk.pm->GiveFocus(stop);
    EXPECT_TRUE(stop->Style() & GuiPromptStyle::FocusLook);
    EXPECT_GT(b.CountColour(stop->Client, 4), 0);
    EXPECT_GT(b.CountColour(stop->Client, 15), 0);
    // Sent straight to the prompt, so this checks its own handling of the message.
    GuiMessage lose(stop, GuiMsg::LoseFocus);
    stop->Message(&lose);
    EXPECT_FALSE(stop->Style() & GuiPromptStyle::FocusLook);
    // A transparent prompt takes its parent's colour and no focus look.
    auto* clear = b.Place(new GuiPrompt(GuiArea(200, 90, 299, 115), u"C", 4,
                                        GuiPromptStyle::Transparent | GuiPromptStyle::TabStop | GuiFrame::Flat));
    b.tk.pm->GiveFocus(clear);
    EXPECT_FALSE(clear->Style() & GuiPromptStyle::FocusLook);
    // This is the prompt's top left corner, so the parent's colour must show even where a frame
    // would start.
    EXPECT_EQ(b.tk.Pixel(200, 90), 2);
}

TEST(GuiSpinButton, StepsItsTargetsNumber) {
    ControlBench b;
    auto* field = b.Place(new GuiPrompt(GuiArea(10, 10, 109, 35), u"9", 1, 0));
    auto* spin = b.Place(new DigitSpin(GuiArea(110, 10, 129, 35), field, 0, 10, 5, 0));
    // The prompt was given a string literal, which must not be written to; as a target it has to
    // hold its own copy.
    EXPECT_TRUE(field->IsCopy());
    // 9 + 5 is 14, limited to the maximum 10. The step down then starts from 10, not from 14, and
    // gives 5.
    spin->Up();
    EXPECT_EQ(std::u16string(field->GetText()), u"10");
    spin->Down();
    EXPECT_EQ(std::u16string(field->GetText()), u"5");
    b.tk.Drain();
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(4, 8)), 1);
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(4, 9)), 1);

    auto* padded = b.Place(new GuiPrompt(GuiArea(10, 50, 109, 75), u"6", 2, 0));
    auto* three = b.Place(new DigitSpin(GuiArea(110, 50, 129, 75), padded, 0, 999, 1, 3));
    three->Up();
    EXPECT_EQ(std::u16string(padded->GetText()), u"007");
    // The extremes: 64-bit steps, the 30-digit text wraps as 32 bits.
    auto* wide = b.Place(new GuiPrompt(GuiArea(10, 90, 109, 115), u"123456789012345678901234567890", 3, 0));
    auto* big = b.Place(new DigitSpin(GuiArea(110, 90, 129, 115), wide, INT32_MIN, INT32_MAX, INT32_MAX, 0));
    // The text reads as 1312754386; adding INT32_MAX is limited to 2147483647, and the second step
    // stays there. The three steps down give 0, -2147483647 and then the minimum.
    big->Up();
    big->Up();
    EXPECT_EQ(std::u16string(wide->GetText()), u"2147483647");
    big->Down();
    big->Down();
    big->Down();
    EXPECT_EQ(std::u16string(wide->GetText()), u"-2147483648");
}

TEST(GuiSpinButton, WithoutATargetItStillSignals) {
    ControlBench b;
    GuiSpinButton* spin =
        b.Place(new GuiSpinButton(GuiArea(10, 10, 49, 25), nullptr, 0, 9, 1, 6, GuiSpinStyle::Enabled));
    ASSERT_NE(spin->Find(1012, false), nullptr);
    ASSERT_NE(spin->Find(1013, false), nullptr);
    // Without Vertical the buttons are 1012 and 1013, side by side. Of 40 columns the left one
    // takes 21 (10..30) and the right one 19 (31..49).
    EXPECT_EQ(spin->Find(1012, false)->Full, GuiArea(10, 10, 10 + 20, 25));
    EXPECT_EQ(spin->Find(1013, false)->Full, GuiArea(31, 10, 49, 25));
    GuiMessage right(spin, GuiMsg::Signal(1013, 4));
    spin->Message(&right);
    GuiMessage left(spin, GuiMsg::Signal(1012, 4));
    spin->Message(&left);
    b.tk.Drain();
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(6, 8)), 1);
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(6, 9)), 1);
}

TEST(GuiLib, OverlongDigitsWrapAsThirtyTwoBits) {
    // 123456789012345678901234567890 mod 2^32, as two's complement.
    EXPECT_EQ(GuiWAtoi(u"123456789012345678901234567890"), static_cast<int32_t>(0x4E3F0AD2U));
    // 2^32 leaves 0, and 2^31 sets just the sign bit.
    EXPECT_EQ(GuiWAtoi(u"4294967296"), 0);
    EXPECT_EQ(GuiWAtoi(u"2147483648"), INT32_MIN);
}

TEST(GuiIcon, AClickWithoutATargetOnlyDoesTheDefault) {
    ControlBench b;
    auto* icon = b.Place(new GuiIcon(GuiArea(10, 10, 41, 38), nullptr, 5, 0));
    // The icon was built with nullptr as its second argument and still has a bitmap.
    EXPECT_EQ(icon->GetBitmap()->Width, 32);
    GuiMessage up = PointerMessage(GuiMsg::PointerUp, 20, 20);
    // The message does not pass through the presentation manager, so the target is set by hand.
    up.Target = icon;
    icon->Message(&up);
    // A deletion would travel through the queue, so it is emptied before the icon's parent and
    // state are checked.
    b.tk.Drain();
    EXPECT_EQ(icon->Parent(), b.parent);
    EXPECT_FALSE(icon->PendingDeletion());
}
