// The edit box: typing under a limit, line breaks, deleting, cursor keys,
// Shift and pointer selections, the clipboard, its signals, and the partial
// redraw of a typed line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTextScene.hpp"
#include "gui-toolkit/GuiEditBox.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiTextBoxStyle;

namespace {
using CountingEditBox = CountingLines<GuiEditBox>;

// Scene with the box under test, id 5, and a second box, id 6, which exists to take the input
// away. The height argument counts client rows: 4 + 6 * 16 is a margin of 2 pixels above and below
// six lines of 16, and 4 + 3 * 16 shows three lines. In the mask, bit n lets signal n through, so
// 0x0700 opens 8, 9 and 10.
struct BoxScene : TextScene {
    CountingEditBox* box = nullptr;
    GuiEditBox* other = nullptr;
    BoxScene(const char16_t* text, int32_t limit = 1000, int height = 4 + 6 * 16, uint8_t scrollMode = 0,
             uint16_t signals = 0x0700) {
        // Built with a null text; SetText supplies it once the mask and the scroll mode are set,
        // so the text is laid out in a fully configured box.
        box =
            new CountingEditBox(GuiArea(100, 100, 301, 100 + height + 1), 5, GuiFrame::Line | Editable, nullptr, limit);
        box->SetSignals(signals);
        Place(box);
        if (scrollMode) box->SetScrollMode(scrollMode);
        box->SetText(text);
        other = Place(new GuiEditBox(GuiArea(400, 100, 500, 200), 6, GuiFrame::Line | Editable, nullptr, 100));
        // Messages queued during setup are handled and the screen is painted before a test starts,
        // so later partial redraws work on a complete picture.
        tk.Drain();
        tk.PaintAll();
    }
    std::u16string Text() const { return TextOf(box); }
    GuiTextPos Cursor() const { return box->Cursor(); }
    // Gives the box the input first and clears the records afterwards, so signals and line draws
    // caused by the focus change do not count in the test. The cursor then stands at the end of
    // the text.
    void Edit() {
        Focus(box);
        ClearSignals();
        box->drawn.clear();
    }
    // Hands the message straight to the box instead of going through the manager's pointer
    // routing, then drains what the box queued, such as signals to its owner.
    void Pointer(uint16_t type, int x, int y) {
        GuiMessage m = PointerMessage(type, x, y);
        m.Target = box;
        box->Message(&m);
        tk.Drain();
    }
};

bool operator==(const GuiTextPos& a, std::pair<int, int> b) { return a.Column == b.first && a.Line == b.second; }
}  // namespace

// The limit is checked against what remains after the selection is gone. With limit 4, x is
// refused at length 4; two Shift+Left presses select "cd", and replacing them gives 4 - 2 + 1 = 3
// characters with the cursor at column 3.
TEST(GuiEditBox, AFullBoxIgnoresTypingButASelectionIsStillReplaced) {
    BoxScene s(u"abcd", 4);
    s.Edit();
    s.Key(u'x');
    EXPECT_EQ(s.Text(), u"abcd");
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Key(u'x');
    EXPECT_EQ(s.Text(), u"abx");
    EXPECT_TRUE(s.Cursor() == std::make_pair(3, 0));
    EXPECT_TRUE(s.box->Flags() & GuiEditBox::CursorShown);

    // With a limit of 0 even an empty box is full.
    BoxScene empty(u"", 0);
    empty.Edit();
    empty.Key(u'x');
    EXPECT_EQ(empty.Text(), u"");
}

// A line break is a single '\r' in the text. Two Left presses bring the cursor from column 4 to 2,
// Enter splits there and moves it to (0, 1), and Backspace at column 0 removes the '\r', which
// joins the lines and returns the cursor to (2, 0).
TEST(GuiEditBox, EnterInsertsOneCarriageReturn) {
    BoxScene s(u"abcd");
    s.Edit();
    s.Key(GuiKey::Left);
    s.Key(GuiKey::Left);
    s.Key(GuiKey::Enter);
    EXPECT_EQ(s.Text(), u"ab\rcd");
    EXPECT_TRUE(s.Cursor() == std::make_pair(0, 1));
    EXPECT_EQ(s.box->LineCount(), 2);
    s.Key(GuiKey::Backspace);
    EXPECT_EQ(s.Text(), u"abcd");
    EXPECT_TRUE(s.Cursor() == std::make_pair(2, 0));
}

TEST(GuiEditBox, DeletingAtTheEndsChangesNothingButIsHandled) {
    BoxScene s(u"abc\rde");
    s.Edit();
    s.Key(GuiKey::Delete);  // at the end of the text
    EXPECT_EQ(s.Text(), u"abc\rde");
    // Signal 9 reports a handled key, not a changed text: Delete had nothing to remove and still
    // counts.
    EXPECT_EQ(s.Signals(s.box, 9), 1);
    s.Key(GuiKey::Up);
    s.Key(GuiKey::Home);
    s.Key(GuiKey::Backspace);  // at (0, 0)
    EXPECT_TRUE(s.Cursor() == std::make_pair(0, 0));
    EXPECT_EQ(s.Text(), u"abc\rde");
    // Up, Home and Backspace add three to the first signal, although none of them changed the
    // text.
    EXPECT_EQ(s.Signals(s.box, 9), 4);

    BoxScene one(u"a");
    one.Edit();
    one.Key(GuiKey::Delete);
    EXPECT_EQ(one.Text(), u"a");
    one.Key(GuiKey::Backspace);
    EXPECT_EQ(one.Text(), u"");
    // An emptied box returns a null pointer from GetText, not an empty string, so callers have to
    // check for null. TextOf turns it into an empty string for the tests.
    EXPECT_EQ(one.box->GetText(), nullptr);
}

TEST(GuiEditBox, LeftAtColumnZeroGoesToThePreviousLine) {
    BoxScene s(u"abc\rde");
    s.Edit();
    s.Key(GuiKey::Home);
    EXPECT_TRUE(s.Cursor() == std::make_pair(0, 1));
    s.Key(GuiKey::Left);
    EXPECT_TRUE(s.Cursor() == std::make_pair(3, 0));
    // Brings the cursor back to (0, 1), so that both variants start from the same position.
    s.Key(GuiKey::Down);
    s.Key(GuiKey::Home);
    s.Key(GuiKey::Left, GuiMod::Shift);
    EXPECT_TRUE(s.Cursor() == std::make_pair(2, 0));
    EXPECT_TRUE(s.box->Flags() & GuiEditBox::SelectionShown);
}

TEST(GuiEditBox, ShiftEndMovesWithoutSelecting) {
    BoxScene s(u"abc\rde");
    s.Edit();
    // Starts at (0, 0), so End has three columns to cross and a selection, if one were made, would
    // not be empty.
    s.Key(GuiKey::Up);
    s.Key(GuiKey::Home);
    s.Key(GuiKey::End, GuiMod::Shift);
    EXPECT_TRUE(s.Cursor() == std::make_pair(3, 0));
    EXPECT_FALSE(s.box->Flags() & GuiEditBox::SelectionShown);
}

// Paste differs from typing here. Shift+Left selects "d" and leaves the cursor at column 3; "XY"
// goes in at that column and the "d" stays, where a typed character would have replaced it.
TEST(GuiEditBox, PasteOverASelectionInsertsAndLeavesTheCursorHidden) {
    BoxScene s(u"abcd");
    s.Edit();
    s.tk.pm->SetClipboardText(u"XY");
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Send(GuiMsg::Paste);
    EXPECT_EQ(s.Text(), u"abcXYd");
    EXPECT_EQ(s.box->Flags() & (GuiEditBox::CursorShown | GuiEditBox::SelectionShown), 0);
    // While the cursor is hidden, a typed character is dropped.
    s.Key(u'z');
    EXPECT_EQ(s.Text(), u"abcXYd");
    // Losing and regaining the input shows the cursor again, at the end of the text, so the next z
    // lands after the "d".
    s.Focus(s.other);
    s.Focus(s.box);
    s.Key(u'z');
    EXPECT_EQ(s.Text(), u"abcXYdz");
}

TEST(GuiEditBox, TheClipboardCutsCopiesAndPastesUnderTheLimit) {
    BoxScene s(u"one\rtwo", 10);
    s.Edit();
    // From (3, 1) three presses reach column 0 and the fourth crosses the break to (2, 0), which
    // selects the five characters "e\rtwo".
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Key(GuiKey::Left, GuiMod::Shift);
    s.Send(GuiMsg::Copy);
    EXPECT_EQ(s.Clipboard(), u"e\rtwo");  // Shift+Left at column 0 stops before the line's end
    s.Send(GuiMsg::Cut);
    EXPECT_EQ(s.Text(), u"on");
    EXPECT_TRUE(s.Cursor() == std::make_pair(2, 0));
    // After the cut 10 - 2 = 8 characters still fit, so the paste keeps the first eight of nine
    // instead of being refused as a whole.
    s.tk.pm->SetClipboardText(u"123456789");
    s.Send(GuiMsg::Paste);
    EXPECT_EQ(s.Text(), u"on12345678");
    // Two matches the cut and the paste, which change the text. The four Shift+Left presses cannot
    // each have sent a 9, unlike the plain cursor keys in the deleting test.
    EXPECT_EQ(s.Signals(s.box, 9), 2);
}

TEST(GuiEditBox, ABoxWithoutASignalMaskSendsNothing) {
    BoxScene s(u"abc", 1000, 4 + 6 * 16, 0, 0);
    s.Edit();
    // Typing, deleting, pasting and leaving are the actions that bring signals 9 and 10 in the
    // other tests.
    s.Type(u"xy");
    s.Key(GuiKey::Backspace);
    s.Send(GuiMsg::Paste);
    s.Focus(s.other);
    // Looks through all that the owner received, over signal numbers 0 to 15 of id 5, so an
    // unexpected number would show up too.
    for (const GuiMessage& m : s.owner->received)
        EXPECT_FALSE(m.Type >= GuiMsg::Signal(5, 0) && m.Type <= GuiMsg::Signal(5, 15)) << m.Type;
}

TEST(GuiEditBox, EndingTheEditSendsSignal10) {
    BoxScene s(u"abc");
    s.Edit();
    s.Focus(s.other);
    EXPECT_EQ(s.Signals(s.box, 10), 1);
    s.Focus(s.box);
    // Hiding a box that is being edited ends the edit just as losing the input does. The message
    // goes directly to the box, which has to hold the input again for a second signal 10.
    GuiMessage hide(s.box, GuiMsg::Hide);
    s.box->Message(&hide);
    s.tk.Drain();
    EXPECT_EQ(s.Signals(s.box, 10), 2);
}

TEST(GuiEditBox, UpAndDownFollowThePixelsAndTypingScrollsToTheCursor) {
    BoxScene s(u"mmmm\riiiiiiii\rmm", 1000, 4 + 3 * 16, GuiScrollMode::VAlways);
    s.Edit();
    EXPECT_TRUE(s.Cursor() == std::make_pair(2, 2));
    s.Key(GuiKey::Up);
    // Two m's are as wide as some number of i's: the cursor keeps its x.
    const int x = 2 * GuiCharWidth(&GuiFont16, u'm');
    const int i = GuiCharWidth(&GuiFont16, u'i');
    EXPECT_EQ(s.Cursor().Line, 1);
    // Allows one i of difference. With made-up widths of 12 for m and 4 for i, x is 24, the exact
    // column is 6, and columns 5 to 7 pass.
    EXPECT_NEAR(s.Cursor().Column * i, x, i);
    s.Key(GuiKey::Down);
    EXPECT_EQ(s.Cursor().Line, 2);
    // Going up and down may round the column, so End makes sure that Enter appends a line instead
    // of splitting "mm".
    s.Key(GuiKey::End);
    ASSERT_EQ(s.box->VisibleLines(), 3);
    // The new line has index 3 and three lines fit, so the view has to move its top line from 0 to
    // 1 to keep the cursor visible.
    s.Key(GuiKey::Enter);
    EXPECT_EQ(s.box->TopLine(), 1);
    EXPECT_EQ(s.Cursor().Line, 3);
    s.Type(u"ab");
    EXPECT_EQ(s.Text(), u"mmmm\riiiiiiii\rmm\rab");
}

// Typing into a line whose following lines do not move draws only that
// line, and the frame buffer equals a full redraw: the glyphs leave the top
// row of a line blank, which the erased cursor reaches into.
TEST(GuiEditBox, TypingRedrawsOnlyTheCursorLine) {
    BoxScene s(u"first line\rsecond line\rthird line");
    s.Edit();
    // Up, Home and Right put the cursor at (1, 1), behind the "s". The record is cleared
    // afterwards because cursor moves may draw lines as well.
    s.Key(GuiKey::Up);
    s.Key(GuiKey::Home);
    s.Key(GuiKey::Right);
    s.box->drawn.clear();
    s.Key(u'x');
    EXPECT_EQ(s.Text(), u"first line\rsxecond line\rthird line");
    EXPECT_EQ(s.box->drawn, std::vector<int32_t>{1});
    // The frame has to be saved before Redrawn paints the box again; taken later, it would compare
    // the full redraw with itself.
    const std::vector<uint8_t> typed = s.Frame();
    EXPECT_EQ(s.Redrawn(s.box), typed);
    // The full redraw drew lines through the counting box too, so the record is emptied before
    // Backspace is measured.
    s.box->drawn.clear();
    s.Key(GuiKey::Backspace);
    EXPECT_EQ(s.box->drawn, std::vector<int32_t>{1});
    const std::vector<uint8_t> deleted = s.Frame();
    EXPECT_EQ(s.Redrawn(s.box), deleted);
}

TEST(GuiEditBox, APointerSelectionOverThreeLinesSignalsAtTheRelease) {
    BoxScene s(u"alpha\rbeta\rgamma\rdelta");
    s.Edit();
    const int top = s.box->Client.Top + 2;
    const int left = s.box->Client.Left + 2;
    s.Pointer(GuiMsg::PointerEntered, left + 10, top + 4);
    s.Pointer(GuiMsg::PointerDown, left + 10, top + 4);
    EXPECT_TRUE(s.box->Flags() & GuiEditBox::Selecting);
    s.Pointer(GuiMsg::PointerMove, left + 20, top + 16 + 4);
    s.Pointer(GuiMsg::PointerMove, left + 20, top + 32 + 4);
    // Signal 8 is held back while the pointer moves; the release sends it once for the whole
    // selection.
    EXPECT_EQ(s.Signals(s.box, 8), 0);
    s.Pointer(GuiMsg::PointerUp, left + 20, top + 32 + 4);
    EXPECT_EQ(s.Signals(s.box, 8), 1);
    EXPECT_TRUE(s.box->Flags() & GuiEditBox::SelectionShown);
    EXPECT_EQ(s.box->SelectionStart().Line, 0);
    EXPECT_EQ(s.box->SelectionEnd().Line, 2);
    EXPECT_EQ(s.tk.display.cursors.back(), 5);
    s.Pointer(GuiMsg::PointerLeft, 0, 0);
    EXPECT_EQ(s.tk.display.cursors.back(), 0);
    s.Send(GuiMsg::Copy);
    // The end columns depend on glyph widths, so only the middle line is checked, which has to be
    // copied whole with the breaks on both sides.
    EXPECT_NE(s.Clipboard().find(u"\rbeta\r"), std::u16string::npos);
}

// Shift+Up with the cursor on line 0 above a view scrolled down: there is no
// line before it, so nothing moves out of the text.
TEST(GuiEditBox, ShiftUpOnTheFirstLineAboveAScrolledViewStaysInTheText) {
    BoxScene s(u"0\r1\r2\r3\r4\r5\r6\r7\r8\r9", 1000, 4 + 3 * 16, GuiScrollMode::VAlways);
    s.Edit();
    s.Key(GuiKey::Home, GuiMod::Ctrl);  // Ctrl alone moves as Home does
    for (int line = 9; line > 0; --line) s.Key(GuiKey::Up);
    ASSERT_TRUE(s.Cursor() == std::make_pair(0, 0));
    s.Key(GuiKey::PageDown);
    ASSERT_GT(s.box->TopLine(), 0);
    s.Key(GuiKey::Up, GuiMod::Shift);
    EXPECT_TRUE(s.Cursor() == std::make_pair(0, 0));
    EXPECT_GE(s.box->TopLine(), 0);
}
