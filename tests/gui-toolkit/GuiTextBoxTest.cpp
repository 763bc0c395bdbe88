// The text box: line breaking and word wrap, the line table around the view,
// scrolling by lines and pixels with partial redraw, Append under a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTextScene.hpp"
#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiTextBox.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiTextBoxStyle;

namespace {
using CountingTextBox = CountingLines<GuiTextBox>;

// Tests a text box by giving it known text and comparing line starts, scroll positions, drawn
// lines and whole frames. NewBox places a box in a scene, settles queued messages, paints once and
// then empties the box's drawn list, so that later entries stem from the test's own calls. Lines
// supplies numbered lines of seven characters with their line feed, which makes line n start at 7
// * n. Scroll tests save the frame first and ask for a full redraw afterwards, because the redraw
// overwrites the pixels under test and adds to the drawn list.
std::u16string Lines(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"\n";
    return text;
}

// A box whose client area is width x height (frame kind 2 takes one pixel a side).
CountingTextBox* NewBox(TextScene& s, int width, int height, uint16_t style, const std::u16string& text,
                        uint8_t scrollMode = 0, int32_t maxChars = 1000) {
    // Right and Bottom are inclusive, so width + 1 makes the box width + 2 pixels wide, and the
    // frame takes two of them. Boxes made in one scene share this position, so a later one lies
    // over the earlier ones.
    auto* box = new CountingTextBox(GuiArea(100, 50, 100 + width + 1, 50 + height + 1), 7, GuiFrame::Line | style,
                                    nullptr, maxChars);
    s.Place(box);
    if (scrollMode) box->SetScrollMode(scrollMode);
    // maxChars does not shorten this text: 250 lines are 1750 characters, above the default 1000,
    // and the tests still expect all 250 lines. The limit takes effect in Append.
    box->SetText(text.c_str());
    // Queued messages are dispatched before the paint, so that the picture and the scroll bars are
    // settled when the test starts. The drawn list is emptied last, or it would hold the lines of
    // this first paint.
    s.tk.Drain();
    s.tk.PaintAll();
    box->drawn.clear();
    return box;
}

// Goes through LineStartIndex, which may rebuild the box's line table, so the table can cover
// other lines afterwards.
std::vector<int32_t> StartsOf(GuiTextBox* box) {
    std::vector<int32_t> starts;
    for (int32_t line = 0; line < box->LineCount(); ++line) starts.push_back(box->LineStartIndex(line));
    return starts;
}
}  // namespace

TEST(GuiTextBox, BreaksLinesAtCarriageReturnsAndLineFeeds) {
    const struct {
        const char16_t* text;
        // A line feed at the very end opens no further line, but a carriage return there does,
        // with or without a line feed after it: "abc\n" is 1 line, "abc\r" and "abc\r\n" are 2.
        // Empty text has 0 lines, not 1.
        int lines;
    } cases[] = {
        {u"abc", 1}, {u"abc\n", 1}, {u"abc\r\n", 2}, {u"a\n\nb", 3},   {u"a\rb", 2},       {u"abc\r", 2},
        {u"\n", 1},  {u"\n\n", 2},  {u"", 0},        {u"a\r\rb\n", 3}, {u"a\r\n\r\nb", 3},
    };
    TextScene s;
    CountingTextBox* box = NewBox(s, 300, 200, 0, u"");
    for (const auto& c : cases) {
        box->SetText(c.text);
        EXPECT_EQ(box->LineCount(), c.lines)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    box->SetText(u"ab\r\ncd\ne");
    // The pair \r\n is one break of two characters: "ab" plus the pair puts the second line at 4,
    // and "cd" plus one line feed puts the third at 7.
    EXPECT_EQ(StartsOf(box), (std::vector<int32_t>{0, 4, 7}));
    int32_t length = 0;
    EXPECT_EQ(box->GetLineStart(0, length), 0);
    // The length leaves out the break characters. A line past the last gives -1 as its start.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(box->GetLineStart(3, length), -1);
}

TEST(GuiTextBox, WordWrapBreaksAfterBlanksCommasAndHyphensAndInsideLongWords) {
    TextScene s;
    // Client width w gives a wrap width of w - 5: each box wraps where the
    // first "b" reaches its width.
    for (const char16_t* text : {u"aaa bbb", u"aaa,bbb", u"aaa-bbb"}) {
        const std::u16string t(text);
        // The wrap width equals the width of the first five characters, so the "b" at index 4 is
        // the one that reaches it. The break falls behind the separator at index 3, which stays on
        // the first line.
        CountingTextBox* box = NewBox(s, WidthOf(t.substr(0, 5)) + 5, 200, WordWrap, t);
        EXPECT_EQ(box->LineCount(), 2);
        EXPECT_EQ(box->LineStartIndex(1), 4);
    }
    // A word longer than the width breaks at the character that reaches it.
    const int wrapAt = 50;
    CountingTextBox* box = NewBox(s, wrapAt + 5, 200, WordWrap, u"mmmmmmmmmmmmmmmmmmmm");
    const int m = GuiCharWidth(&GuiFont16, u'm');
    // The division rounds up to the number of characters that first reach the width, and the last
    // of those moves to the next line. Were an "m" 12 pixels wide, five would make 60, so the
    // second line would start at 4.
    EXPECT_EQ(box->LineStartIndex(1), (wrapAt + m - 1) / m - 1);
    // A blank that reaches the width right before the end or a line break
    // leaves no line without characters.
    CountingTextBox* blank = NewBox(s, WidthOf(u"aaa ") + 5, 200, WordWrap, u"aaa \nbbb");
    EXPECT_EQ(blank->LineCount(), 2);
    blank->SetText(u"aaa ");
    EXPECT_EQ(blank->LineCount(), 1);
    blank->SetText(u"aaa \r\nbbb");
    EXPECT_EQ(blank->LineCount(), 2);
}

TEST(GuiTextBox, WrappingInAOnePixelBoxGivesOneCharacterALine) {
    TextScene s;
    // A client width of 1 makes the wrap width 1 - 5 = -4, so even the first character reaches it.
    // A line must still take one character, or wrapping would never advance.
    CountingTextBox* box = NewBox(s, 1, 200, WordWrap, u"ab, c-d");
    EXPECT_EQ(box->LineCount(), 7);
    for (int32_t line = 0; line < box->LineCount(); ++line) {
        int32_t length = 0;
        EXPECT_EQ(box->GetLineStart(line, length), line);
        EXPECT_EQ(length, 1);
    }
}

TEST(GuiTextBox, ABoxWithoutTextDrawsOnlyItsFrameAndBackground) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, 0, u"");
    box->Invalidate(box->Full);
    box->Draw();
    EXPECT_TRUE(box->drawn.empty());
    for (int y = box->Full.Top; y <= box->Full.Bottom; ++y)
        for (int x = box->Full.Left; x <= box->Full.Right; ++x) {
            const bool frame = !box->Client.Contains(x, y);
            // Colour 0 is the frame and 15 the background; the test visits every pixel of the box.
            EXPECT_EQ(s.tk.Pixel(x, y), frame ? 0 : 15) << x << "," << y;
        }
}

TEST(GuiTextBox, TwoHundredFiftyLinesScrolledToTheEndShowLine249Last) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 164, 0, Lines(250), GuiScrollMode::VAuto);
    EXPECT_EQ(box->LineCount(), 250);
    box->ScrollToEnd(true);
    // 164 pixels hold ten lines of 16, so the top line is 240 and the last one 249. The bar's Max
    // is that last index, not the number of lines.
    EXPECT_EQ(box->TopLine() + box->VisibleLines() - 1, 249);
    ASSERT_FALSE(box->drawn.empty());
    EXPECT_EQ(box->drawn.back(), 249);
    ASSERT_NE(box->VerticalBar(), nullptr);
    EXPECT_EQ(box->VerticalBar()->GetScrollInfo().Max, 249);
}

TEST(GuiTextBox, AppendKeepsTheNewestCharactersAndShowsTheLastPage) {
    TextScene s;
    const struct {
        const char16_t* before;
        const char16_t* appended;
        const char16_t* after;
    } cases[] = {
        {u"0123456789", u"abc", u"3456789abc"}, {u"0123", u"abc", u"0123abc"},
        {u"0123456", u"abc", u"0123456abc"},    {u"01", u"abcdefghijkl", u"cdefghijkl"},
        {u"", u"abcdefghijkl", u"cdefghijkl"},  {u"0123456789", u"", u"0123456789"},
    };
    for (const auto& c : cases) {
        CountingTextBox* box = NewBox(s, 200, 100, 0, c.before, 0, 10);
        // Characters are dropped from the front until ten are left. With "01" and twelve new ones,
        // four go: both old ones and the first two of the new text.
        box->Append(c.appended, true);
        EXPECT_EQ(TextOf(box), c.after);
    }
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(30), GuiScrollMode::VAuto, 200);
    // 210 + 14 characters exceed the limit by 24, which is three whole lines and three characters.
    // The cut may therefore fall inside a line.
    box->Append(u"more\nand more\n", true);
    EXPECT_EQ(box->TextLength(), 200);
    EXPECT_EQ(box->TopLine(), box->LineCount() - box->VisibleLines());
}

TEST(GuiTextBox, PageKeysStopAtTheEnds) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, Editable, Lines(30), GuiScrollMode::VAuto);
    s.Focus(box);
    const int visible = box->VisibleLines();
    s.Key(GuiKey::PageDown);
    EXPECT_EQ(box->TopLine(), visible);
    // More presses than needed: six lines are visible, so the top line has to stop at 30 - 6 = 24
    // and not run on past the text.
    for (int i = 0; i < 10; ++i) s.Key(GuiKey::PageDown);
    EXPECT_EQ(box->TopLine(), 30 - visible);
    s.Key(GuiKey::PageUp);
    EXPECT_EQ(box->TopLine(), 30 - 2 * visible);
    for (int i = 0; i < 10; ++i) s.Key(GuiKey::PageUp);
    EXPECT_EQ(box->TopLine(), 0);
}

TEST(GuiTextBox, LineScrollsReturnWhetherTheyMoved) {
    TextScene s;
    CountingTextBox* bare = NewBox(s, 200, 100, 0, Lines(30));
    // Without a scroll mode the line scrolls do nothing and return 0, although the text is longer
    // than the box.
    EXPECT_EQ(bare->ScrollLineDown(), 0);
    EXPECT_EQ(bare->ScrollLineUp(), 0);
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(30), GuiScrollMode::VAuto);
    EXPECT_EQ(box->ScrollLineUp(), 0);
    EXPECT_EQ(box->ScrollLineDown(), 1);
    EXPECT_EQ(box->TopLine(), 1);
    EXPECT_EQ(box->ScrollLineUp(), 1);
    EXPECT_EQ(box->TopLine(), 0);
    box->ScrollToEnd(true);
    EXPECT_EQ(box->ScrollLineDown(), 0);
    EXPECT_EQ(box->TopLine(), 30 - box->VisibleLines());
}

TEST(GuiTextBox, ALineOutsideTheTableRebuildsItAroundThatLine) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(300));
    std::vector<int32_t> walked;
    const std::u16string text = TextOf(box);
    walked.push_back(0);
    // Finds the starts independently of the box. The bound skips the final line feed, which opens
    // no line.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\n') walked.push_back(static_cast<int32_t>(i + 1));
    // The table holds 100 of the 300 lines. These two checks must come before the lookups, since a
    // lookup outside the table moves it.
    EXPECT_EQ(box->FirstTableLine(), 0);
    EXPECT_EQ(box->LastTableLine(), 99);
    EXPECT_EQ(box->LineStartIndex(200), walked[200]);
    EXPECT_EQ(box->FirstTableLine(), 150);
    EXPECT_EQ(box->LineStartIndex(100), walked[100]);
    EXPECT_EQ(box->FirstTableLine(), 75);
    EXPECT_EQ(box->LineStartIndex(299), walked[299]);
    EXPECT_EQ(box->LastTableLine(), 299);
    // Valid lines are 0 to 299; a number outside them gives -1.
    EXPECT_EQ(box->LineStartIndex(300), -1);
    EXPECT_EQ(box->LineStartIndex(-1), -1);
    EXPECT_EQ(StartsOf(box), walked);
}

TEST(GuiTextBox, AShortTextGivenToABoxScrolledFarDownShowsItsLines) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(300), GuiScrollMode::VAuto);
    box->ScrollToEnd(true);
    ASSERT_GT(box->TopLine(), 200);
    box->SetText(Lines(3).c_str());
    // Dispatches what the new text has queued before the view and the bar are examined. Three
    // lines fit, so the automatic bar has to be gone; with 40 lines it has to be back.
    s.tk.Drain();
    EXPECT_EQ(box->LineCount(), 3);
    EXPECT_EQ(box->TopLine(), 0);
    EXPECT_EQ(box->VerticalBar(), nullptr);
    s.tk.PaintAll();
    box->ScrollToEnd(true);
    box->SetText(Lines(40).c_str());
    s.tk.Drain();
    EXPECT_EQ(box->LineCount(), 40);
    ASSERT_NE(box->VerticalBar(), nullptr);
    EXPECT_EQ(box->VerticalBar()->GetScrollInfo().Max, 39);
    EXPECT_EQ(box->VerticalBar()->GetScrollInfo().Current, box->TopLine());
}

TEST(GuiTextBox, ATransparentBoxRedrawsThroughItsParent) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, Transparent, Lines(30), GuiScrollMode::VAuto);
    // A spot near the lower right corner, clear of the short lines, so only the background shows
    // there.
    const int x = box->Client.Right - 3, y = box->Client.Bottom - 3;
    EXPECT_EQ(s.tk.Pixel(x, y), 7);  // the owner's colour shows through
    ASSERT_EQ(box->ScrollLineDown(), 1);
    EXPECT_EQ(s.tk.Pixel(x, y), 7);
    EXPECT_FALSE(box->drawn.empty());
}

TEST(GuiTextBox, AHorizontalBarScrollsTheLinesByPixels) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 100, 100, 0, u"a rather long line of text\nshort", GuiScrollMode::HAlways);
    GuiScrollInfo info;
    box->GetHScrollInfo(info);
    EXPECT_EQ(box->WidestLine(), WidthOf(u"a rather long line of text"));
    // The range is the widest line plus 18 pixels. For a client 100 pixels wide the step is 100 /
    // 16 + 1 = 7 and the visible part 96.
    EXPECT_EQ(info.Max, box->WidestLine() + 18);
    EXPECT_EQ(info.Step, box->Client.Width() / 16 + 1);
    EXPECT_EQ(info.Visible, box->Client.Width() - 4);
    GuiMessage scroll(box, GuiMsg::HScroll);
    scroll.SetValue(10);
    box->Message(&scroll);
    EXPECT_EQ(box->HorizontalOffset(), 10);
    // Compared with a full redraw, so pixels left behind by the scroll would show up as a
    // difference.
    const std::vector<uint8_t> scrolled = s.Frame();
    EXPECT_EQ(s.Redrawn(box), scrolled);
}

// Scrolling by fewer lines than are visible moves the pixels and draws only
// the uncovered lines; the result equals a full redraw, also in a box that
// leaves a strip below its last whole line.
TEST(GuiTextBox, ALineScrollDrawsOneLineAndEqualsAFullRedraw) {
    for (int strip : {0, 7}) {
        TextScene s;
        // Four pixels plus six lines of 16 show six lines; the strip of 7 is too low for a seventh
        // and must stay free of leftovers.
        CountingTextBox* box = NewBox(s, 200, 4 + 6 * 16 + strip, 0, Lines(50), GuiScrollMode::VAuto);
        ASSERT_EQ(box->VisibleLines(), 6);
        for (int step = 0; step < 3; ++step) {
            box->drawn.clear();
            ASSERT_EQ(box->ScrollLineDown(), 1);
            // Six lines are visible, so the uncovered one is the top line plus 5. Scrolling up
            // uncovers the top line itself.
            EXPECT_EQ(box->drawn, std::vector<int32_t>{box->TopLine() + 5}) << strip;
            const std::vector<uint8_t> moved = s.Frame();
            EXPECT_EQ(s.Redrawn(box), moved) << "strip " << strip << " down " << step;
        }
        for (int step = 0; step < 3; ++step) {
            box->drawn.clear();
            ASSERT_EQ(box->ScrollLineUp(), 1);
            EXPECT_EQ(box->drawn, std::vector<int32_t>{box->TopLine()}) << strip;
            const std::vector<uint8_t> moved = s.Frame();
            EXPECT_EQ(s.Redrawn(box), moved) << "strip " << strip << " up " << step;
        }
    }
}

TEST(GuiTextBox, APageScrollRedrawsTheWholeBox) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(50), GuiScrollMode::VAuto);
    GuiMessage scroll(box, GuiMsg::VScroll);
    scroll.SetValue(box->VisibleLines());
    box->Message(&scroll);
    EXPECT_EQ(static_cast<int>(box->drawn.size()), box->VisibleLines());
    EXPECT_EQ(box->drawn.front(), box->VisibleLines());
}

// A text box at its end keeps its last line when resized, and a box with an
// always-on horizontal bar and short lines keeps offset 0 when shown.
TEST(GuiTextBox, ABarFetchingItsInformationKeepsTheView) {
    TextScene s;
    CountingTextBox* box = NewBox(s, 200, 100, 0, Lines(30), GuiScrollMode::VAuto);
    box->ScrollToEnd(true);
    const int32_t top = box->TopLine();
    GuiMessage resize(box, GuiMsg::Resize);
    // The box had its Right at 301 and its Bottom at 151, so it only grows 20 pixels wider. The
    // number of visible lines stays the same, and so must the top line.
    resize.SetArea(GuiArea(100, 50, 301 + 20, 151));
    box->Message(&resize);
    s.tk.Drain();
    EXPECT_EQ(box->TopLine(), top);
    EXPECT_EQ(box->TopLine() + box->VisibleLines(), 30);

    auto* shortLines = new GuiTextBox(GuiArea(400, 50, 600, 150), 8, GuiFrame::Line, u"ab\ncd", 100);
    // The mode is set before the box is placed, so the bar first asks for its values while the box
    // is being shown. NewBox does it the other way round and would not cover this.
    shortLines->SetScrollMode(GuiScrollMode::HAlways);
    s.Place(shortLines);
    EXPECT_EQ(shortLines->HorizontalOffset(), 0);
    ASSERT_NE(shortLines->HorizontalBar(), nullptr);
    EXPECT_EQ(shortLines->HorizontalBar()->GetScrollInfo().Current, 0);
}

#ifndef NDEBUG
// Built only where NDEBUG is not defined, because that macro switches assert off.
TEST(GuiTextBoxDeathTest, ANegativeLimitIsAProgrammingError) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(GuiTextBox(GuiArea(0, 0, 50, 50), 1, 0, nullptr, -1), "");
}
#endif
