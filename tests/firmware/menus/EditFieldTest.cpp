// The editors' edit field: masked text and its hidden copy, typing into a
// marked text, the maximum length, the allowed characters, and the caret.
#include <gtest/gtest.h>

#include <string>

#include "firmware/menus/CEdit.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"

namespace {

// The fixture puts one edit field into a probe parent and hands keys straight to the field's
// Message, then drains the toolkit so that whatever the field passed on has arrived before a check
// reads it. Make has to run first, because both pointers are null until then.
class EditFieldTest : public ScreenTest {
protected:
    ProbeThing* parent = nullptr;
    CEdit* field = nullptr;

    void Make(uint16_t style, int32_t maxLength = 30) {
        parent = new ProbeThing(GuiArea(0, 0, 799, 479), 7, 0);
        field = new CEdit(GuiArea(20, 20, 400, 50), u"", 5, style, maxLength, u'*');
        field->SetFont(&FontText26);
        parent->Add(field, false);
        tk.pm->Add(parent, true);
        tk.pm->GiveFocus(field);
    }
    void TearDown() override {
        // Queued messages are delivered while the field they may target still exists.
        tk.Drain();
        // Tests that loop over variants call TearDown themselves and then clear parent, so the
        // framework's own call at the end finds null and does not delete the window twice.
        if (parent) {
            tk.pm->Remove(parent, false);
            delete parent;  // with the field
        }
    }
    int32_t Type(uint16_t key) {
        GuiMessage m = KeyMessage(key);
        m.Target = field;
        const int32_t result = field->Message(&m);
        tk.Drain();
        return result;
    }
    std::u16string Shown() const { return field->GetShownText(); }
    std::u16string Drawn() const { return TextOf(field); }
    // Focus elsewhere and back: editing begins with the whole text marked.
    void Refocus() {
        tk.pm->GiveFocus(parent);
        tk.pm->GiveFocus(field);
    }
};

constexpr uint16_t kEditable = 0x0100;

TEST_F(EditFieldTest, AMaskedFieldShowsMaskCharactersAndKeepsTheEnteredText) {
    Make(kEditable);
    field->SetMasked(true, false);
    for (const char16_t c : std::u16string(u"ab1Z")) Type(c);
    EXPECT_EQ(Drawn(), u"****");
    EXPECT_EQ(Shown(), u"ab1Z");
    Type(GuiKey::Backspace);
    EXPECT_EQ(Shown(), u"ab1");
    EXPECT_EQ(Drawn(), u"***");
    // Setting a text while masked must update both copies: three entered characters, three mask
    // characters.
    field->SetText(u"xyz");
    EXPECT_EQ(Shown(), u"xyz");
    EXPECT_EQ(Drawn(), u"***");
    // Switching the mask off shows the entered text again.
    field->SetMasked(false, true);
    EXPECT_EQ(Drawn(), u"xyz");
    EXPECT_EQ(Shown(), u"xyz");
}

TEST_F(EditFieldTest, TypingIntoAWhollyMarkedTextReplacesIt) {
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        Make(kEditable);
        field->SetMasked(masked, false);
        field->SetText(u"old text");
        Refocus();
        EXPECT_TRUE(field->Flags() & GuiEditField::MarkShown);
        Type(u'n');
        EXPECT_EQ(Shown(), u"n");
        // Had the key been added to the eight old characters, the cursor would stand at 9; after a
        // replacement it stands at 1.
        EXPECT_EQ(field->GetCursorIndex(), 1);
        TearDown();
        parent = nullptr;
    }
}

TEST_F(EditFieldTest, EditingKeysAtTheEndsChangeNothing) {
    Make(kEditable);
    field->SetText(u"abc");
    Refocus();
    Type(GuiKey::Home);  // unmarks, cursor at 0
    Type(GuiKey::Backspace);
    EXPECT_EQ(Shown(), u"abc");
    EXPECT_EQ(field->GetCursorIndex(), 0);
    Type(GuiKey::End);
    // End already puts the cursor behind the last character, at 3, so Right has nowhere to go.
    Type(GuiKey::Right);
    EXPECT_EQ(field->GetCursorIndex(), 3);
    EXPECT_EQ(Shown(), u"abc");
}

TEST_F(EditFieldTest, TheThirtyFirstCharacterIsRefused) {
    Make(kEditable, 30);
    // The letters wrap after 'z', so the thirty characters are a to z followed by a to d.
    for (int i = 0; i < 30; ++i) Type(static_cast<uint16_t>(u'a' + i % 26));
    EXPECT_EQ(Shown().size(), 30u);
    const std::u16string before = Shown();
    Type(u'x');
    EXPECT_EQ(Shown(), before);
}

TEST_F(EditFieldTest, CharactersOutsideTheAllowedListGoToTheToolkit) {
    Make(kEditable);
    static const char16_t allowed[] = u"0123456789";
    field->SetAllowedChars(allowed);
    EXPECT_TRUE(field->IsCharAllowed(u'5'));
    EXPECT_FALSE(field->IsCharAllowed(u'a'));
    EXPECT_FALSE(field->IsCharAllowed(0x1F));
    Type(u'7');
    // The count is taken after the accepted '7', so the one extra KeyDown at the parent can only
    // come from the refused 'a'.
    const int before = parent->Count(GuiMsg::KeyDown);
    Type(u'a');
    EXPECT_EQ(Shown(), u"7");
    EXPECT_EQ(parent->Count(GuiMsg::KeyDown), before + 1);  // passed on
    // A null list lifts the restriction, and the same 'a' is now entered.
    field->SetAllowedChars(nullptr);
    Type(u'a');
    EXPECT_EQ(Shown(), u"7a");
}

TEST_F(EditFieldTest, ARightJustifiedFieldNeverShowsTheCaret) {
    for (const uint16_t style : {static_cast<uint16_t>(kEditable | 0x20), kEditable}) {
        Make(style);
        field->SetCaretAlwaysShown(1);
        field->Invalidate(field->Full);
        field->Draw();
        bool caret = false;
        // One pixel of colour 12 inside the client area counts as a visible caret; the top and
        // bottom rows are left out of the search.
        for (int y = field->Client.Top + 1; y < field->Client.Bottom; ++y)
            for (int x = field->Client.Left; x <= field->Client.Right; ++x) caret = caret || Pixel(x, y) == 12;
        EXPECT_EQ(caret, !(style & 0x20)) << style;
        TearDown();
        parent = nullptr;
    }
}

TEST_F(EditFieldTest, EveryTypedUnitLeavesTheFieldSound) {
    Make(kEditable, 30);
    field->SetMasked(true, false);
    // Steps of 3 run from 0 to 0xFFFF inclusive, 21846 units. Some of them are editing keys that
    // move or delete, so only the upper bound of the length can be checked.
    for (uint32_t c = 0; c <= 0xFFFF; c += 3) Type(static_cast<uint16_t>(c));
    EXPECT_LE(Shown().size(), 30u);
    // Whatever was accepted or deleted, the mask must keep one character for each entered one.
    EXPECT_EQ(Drawn().size(), Shown().size());
}

}  // namespace
