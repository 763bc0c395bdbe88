// The edit field: marking on becoming the input thing, Enter and Escape,
// the maximum length, scrolling by characters, Shift marking and the
// clipboard, with the cursor kept inside the text.
#include <gtest/gtest.h>

#include <string>

#include "GuiTextScene.hpp"
#include "gui-toolkit/GuiEditField.hpp"

namespace {
// Style bit that makes a field editable. Without it a field takes no input and starts with an
// empty signal mask, as the plain field below shows.
constexpr uint16_t Editable = 0x0100;

// Scene with the field under test, id 5, and a second field, id 6. The text goes in through the
// constructor, which, unlike SetText, does not cut it to maxLength. Area edges are inclusive,
// hence the width - 1.
struct FieldScene : TextScene {
    GuiEditField* field = nullptr;
    GuiEditField* other = nullptr;  // a second field to move the input to
    explicit FieldScene(const char16_t* text, int32_t maxLength = 8, int width = 120,
                        uint16_t style = GuiFrame::Line | Editable) {
        field = Place(new GuiEditField(GuiArea(100, 100, 100 + width - 1, 123), text, 5, style, maxLength));
        other = Place(new GuiEditField(GuiArea(100, 200, 219, 223), u"x", 6, GuiFrame::Line | Editable, 8));
    }
    std::u16string Text() const { return TextOf(field); }
    bool Marked() const { return field->Flags() & GuiEditField::MarkShown; }
};
}  // namespace

// Becoming the input thing marks the whole text, 0 to 4 with the end exclusive, so the first typed
// character replaces all of it. Escape brings back "12.5", marks it again and drops the edit, and
// therefore leaving the field sends no signal 10.
TEST(GuiEditField, EscapeBringsBackTheTextAndSendsNoEditSignal) {
    FieldScene s(u"12.5");
    s.Focus(s.field);
    EXPECT_TRUE(s.Marked());
    EXPECT_EQ(s.field->GetMarkStart(), 0);
    EXPECT_EQ(s.field->GetMarkEnd(), 4);
    s.Key(u'7');
    EXPECT_EQ(s.Text(), u"7");
    EXPECT_EQ(s.field->Cursor(), 1);
    EXPECT_FALSE(s.Marked());
    s.Key(GuiKey::Escape);
    EXPECT_EQ(s.Text(), u"12.5");
    EXPECT_TRUE(s.Marked());
    // Compares with the full AllMarked value, so each bit in it has to be set, not just one of
    // them.
    EXPECT_EQ(s.field->Flags() & GuiEditField::AllMarked, GuiEditField::AllMarked);
    s.Focus(s.other);
    EXPECT_EQ(s.Signals(s.field, 10), 0);
}

TEST(GuiEditField, EnterConfirmsAndMarksAllAgain) {
    FieldScene s(u"12.5");
    s.Focus(s.field);
    // End drops the whole mark and puts the cursor behind the text. Without it the 0 would replace
    // "12.5" instead of making it "12.50", five characters long.
    s.Key(GuiKey::End);
    s.Key(u'0');
    s.Key(GuiKey::Enter);
    EXPECT_EQ(s.Signals(s.field, 10), 1);
    EXPECT_TRUE(s.Marked());
    EXPECT_EQ(s.field->GetMarkEnd(), 5);
    // Enter confirms even when nothing has changed since the last Enter, so the count rises to 2.
    // Leaving afterwards adds nothing, because no edit is open.
    s.Key(GuiKey::Enter);
    EXPECT_EQ(s.Signals(s.field, 10), 2);
    s.Focus(s.other);
    EXPECT_EQ(s.Signals(s.field, 10), 2);
}

TEST(GuiEditField, TheMaximumLengthLimitsTypingAndPasting) {
    FieldScene s(u"", 4);
    s.Focus(s.field);
    s.Type(u"1234");
    EXPECT_EQ(s.Text(), u"1234");
    s.Key(u'5');
    EXPECT_EQ(s.Text(), u"1234");
    EXPECT_EQ(s.field->Cursor(), 4);

    FieldScene p(u"", 4);
    p.Focus(p.field);
    // Eight characters meet room for four: the paste is cut to what fits, not refused, and the
    // cursor ends behind the last stored character.
    p.tk.pm->SetClipboardText(u"abcdefgh");
    p.Send(GuiMsg::Paste);
    EXPECT_EQ(p.Text(), u"abcd");
    EXPECT_EQ(p.field->Cursor(), 4);
}

TEST(GuiEditField, AMaximumOfZeroStoresNothingButHandlesTheKey) {
    FieldScene s(u"", 0);
    // Opens signals 9 and 10; the default mask of an editable field would hide the 9 that is
    // checked here.
    s.field->SetSignals(0x0600);
    s.Focus(s.field);
    s.Key(u'1');
    EXPECT_EQ(s.Text(), u"");
    EXPECT_EQ(s.field->Cursor(), 0);
    EXPECT_EQ(s.Signals(s.field, 9), 1);
    s.Focus(s.other);
    // The key stored nothing but still opened an edit, so leaving the field ends it with signal
    // 10.
    EXPECT_EQ(s.Signals(s.field, 10), 1);
}

TEST(GuiEditField, TypingPastTheRightEdgeScrollsOneCharacterAtATime) {
    FieldScene s(u"", 30, 60);
    s.Focus(s.field);
    const int w = GuiCharWidth(&GuiFont16, u'8');
    // The cursor starts at client left + 1 and stays left of the right edge.
    const int fits = (s.field->Client.Right - s.field->Client.Left - 2) / w;
    // The cursor stands at Left + 1 + n * w and must stay below Right, which gives n <= (Right -
    // Left - 2) / w. For example, with Right - Left = 57 and w = 8, six digits put it at Left +
    // 49, while a seventh would put it on Right itself. From there each further digit scrolls by
    // one character.
    for (int i = 1; i <= fits + 3; ++i) {
        s.Key(u'8');
        EXPECT_EQ(s.field->ScrollOffset(), std::max(0, i - fits)) << i;
        EXPECT_LT(s.field->CursorPosition().X, s.field->Client.Right);
    }
    s.Key(GuiKey::Home);
    EXPECT_EQ(s.field->ScrollOffset(), 0);
    EXPECT_EQ(s.field->Cursor(), 0);
    s.Key(GuiKey::End);
    EXPECT_EQ(s.field->Cursor(), fits + 3);
    EXPECT_GT(s.field->ScrollOffset(), 0);
    EXPECT_LT(s.field->CursorPosition().X, s.field->Client.Right);
}

// Moving the cursor opens an edit although the text stays the same, so leaving sends signal 10.
// Each key gets a new scene, so an edit opened by one cannot count for the next.
TEST(GuiEditField, CursorKeysCountAsEdits) {
    for (uint16_t key : {GuiKey::Home, GuiKey::End, GuiKey::Left, GuiKey::Right}) {
        FieldScene s(u"12.5");
        s.Focus(s.field);
        s.Key(key);
        EXPECT_EQ(s.Text(), u"12.5");
        s.Focus(s.other);
        EXPECT_EQ(s.Signals(s.field, 10), 1) << key;
    }
}

TEST(GuiEditField, ARightAlignedFieldShowsNoCursorAndAPlainFieldTakesNoFocus) {
    FieldScene s(u"", 8, 120, GuiFrame::Line | Editable | 0x0020);
    s.Focus(s.field);
    // The flag and the pixels are separate things: CursorShown is set, yet no pixel of the client
    // area may have the value 12.
    EXPECT_TRUE(s.field->Flags() & GuiEditField::CursorShown);
    for (int y = s.field->Client.Top; y <= s.field->Client.Bottom; ++y)
        for (int x = s.field->Client.Left; x <= s.field->Client.Right; ++x) ASSERT_NE(s.tk.Pixel(x, y), 12);

    FieldScene plain(u"12", 8, 120, GuiFrame::Line);
    plain.Focus(plain.field);
    EXPECT_NE(plain.tk.pm->GetInputThing(), plain.field);
    EXPECT_EQ(plain.field->Signals(), 0);
}

// The constructor keeps a text longer than the maximum; every later text is
// cut, and the cursor stays inside what is stored.
TEST(GuiEditField, ALongConstructorTextIsKeptAndLaterTextsAreCut) {
    FieldScene s(u"123456", 4);
    EXPECT_EQ(s.Text(), u"123456");
    s.Focus(s.field);
    // At six characters with a maximum of four the field counts as full: the 7 is refused, and the
    // long text is not cut by the attempt.
    s.Key(GuiKey::End);
    s.Key(u'7');
    EXPECT_EQ(s.Text(), u"123456");
    // Marks the last character, "6". Replacing it would give "12345x"; storing that cuts it to
    // "1234", and the cursor is pulled back from behind the x to 4.
    s.field->SelectRange(5, 6);
    s.Key(u'x');
    EXPECT_EQ(s.Text(), u"1234");
    EXPECT_EQ(s.field->Cursor(), 4);
    s.Key(GuiKey::Backspace);
    EXPECT_EQ(s.Text(), u"123");
    EXPECT_EQ(s.field->Cursor(), 3);
    s.Key(GuiKey::Left);
    EXPECT_EQ(s.field->Cursor(), 2);
    s.field->SetText(u"abcdefg");
    EXPECT_EQ(s.Text(), u"abcd");
    // Checks just the bound: SetText may put the cursor anywhere within the stored text.
    EXPECT_LE(s.field->Cursor(), 4);
}

TEST(GuiEditField, ShiftArrowsMarkAndTheClipboardWorksOnTheMark) {
    FieldScene s(u"12.5");
    s.Focus(s.field);
    s.Key(GuiKey::End);
    s.Key(GuiKey::Left, GuiMod::Shift);
    EXPECT_EQ(s.Signals(s.field, 8), 0);  // the editable mask lets only 10 through
    // Opens signals 8 and 10, so the next Shift+Left can report the change of the mark.
    s.field->SetSignals(0x0500);
    s.Key(GuiKey::Left, GuiMod::Shift);
    EXPECT_EQ(s.Signals(s.field, 8), 1);
    EXPECT_EQ(s.field->GetMarkStart(), 2);
    EXPECT_EQ(s.field->GetMarkEnd(), 4);
    s.Send(GuiMsg::Copy);
    EXPECT_EQ(s.Clipboard(), u".5");
    s.Send(GuiMsg::Cut);
    EXPECT_EQ(s.Text(), u"12");
    EXPECT_EQ(s.field->Cursor(), 2);
    s.Key(GuiKey::Home);
    // The paste leaves the cursor in front of the inserted text, which is why Shift+Right
    // afterwards marks 0 to 1. In the empty field of the length test the cursor ended behind it.
    s.Send(GuiMsg::Paste);
    EXPECT_EQ(s.Text(), u".512");
    s.Key(GuiKey::Right, GuiMod::Shift);
    EXPECT_EQ(s.field->GetMarkStart(), 0);
    EXPECT_EQ(s.field->GetMarkEnd(), 1);
    // A Shift mark out of the whole mark is what a paste replaces.
    s.Key(GuiKey::End);
    // Enter marks everything, 0 to 4. Shift+Left then starts a new mark from the cursor at the
    // end, 3 to 4, instead of shrinking the whole one.
    s.Key(GuiKey::Enter);
    s.Key(GuiKey::Left, GuiMod::Shift);
    EXPECT_EQ(s.field->GetMarkStart(), 3);
    EXPECT_EQ(s.field->GetMarkEnd(), 4);
    s.tk.pm->SetClipboardText(u"9");
    s.Send(GuiMsg::Paste);
    EXPECT_EQ(s.Text(), u".519");
    EXPECT_EQ(s.field->Cursor(), 3);
    // A start behind the end, or an end beyond the four characters, leaves no mark at all; such
    // ranges are not clamped.
    s.field->SelectRange(3, 2);
    EXPECT_FALSE(s.Marked());
    s.field->SelectRange(0, 9);
    EXPECT_FALSE(s.Marked());
    s.field->SelectRange(1, 3);
    EXPECT_TRUE(s.Marked());
    // The pointers given to SelectPointerRange have to point into the field's own text. Nothing
    // edits the text between here and the last call, so this one stays usable.
    const char16_t* text = s.field->GetText();
    s.field->SelectPointerRange(text + 2, text + 4);  // the end lies past the last character
    EXPECT_EQ(s.field->GetMarkEnd(), 3);
    s.field->SelectPointerRange(text, text + 3);
    EXPECT_EQ(s.field->GetMarkStart(), 0);
    EXPECT_EQ(s.field->GetMarkEnd(), 3);
}

TEST(GuiEditField, APointLeftOfTheFieldPutsTheCursorAtTheFirstShownCharacter) {
    FieldScene s(u"12.5");
    s.field->SetCursorFromX(s.field->Client.Left - 20);
    EXPECT_EQ(s.field->Cursor(), 0);
    EXPECT_EQ(s.field->CursorPosition().X, s.field->Client.Left + 1);
    const int w = GuiCharWidth(&GuiFont16, u'1');
    // The first character begins at Left + 1 and ends where the next begins, at Left + 1 + w. One
    // pixel beyond that boundary selects position 1.
    s.field->SetCursorFromX(s.field->Client.Left + 1 + w + 1);
    EXPECT_EQ(s.field->Cursor(), 1);
}
