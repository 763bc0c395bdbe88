// The text editor over a module of our own: the character pages the mask
// allows, the capital at the start, deleting back to page 0, the length of
// the mask, the PC keyboard, the wheel over the pad, the soft keys, what is
// stored, a refusal by the handler, and the glyphs of every key.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/CEditText.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLib.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// The answer Validate gives: 1 accepts the value, another number refuses it and is the number of
// the text shown in the message box. SetUp puts it back to 1, so a refusal set by one test does
// not reach the next.
std::uint16_t gAnswer = 1;
std::u16string gSeen;
// Bound as a plain function pointer, so it talks to the tests through the two globals. It reads
// the value as a terminated UTF-16 string and keeps a copy, which a test can still compare after
// the editor has moved on.
std::uint16_t Validate(std::uint16_t, const void* value) {
    gSeen = static_cast<const char16_t*>(value);
    return gAnswer;
}

// The position of the key that shows a character on the current page.
int KeyOf(const CEditText& editor, char16_t c) {
    // The blank and the digits sit at fixed positions, 0 for the blank, 1 to 9 for themselves and
    // 10 for '0', so they are found whatever page is shown.
    if (c == u' ') return 0;
    if (c >= u'1' && c <= u'9') return c - u'0';
    if (c == u'0') return 10;
    // Searches just the page shown now, so a position is good only until the page changes: 'M' is
    // found on page 0 but gives -1 once the editor has gone on to the small letters.
    for (int i = 0; i < CEditText::kPageKeys; ++i)
        if (const char16_t* t = CEditText::PageText(editor.Page(), i); t && t[0] == c)
            return CEditText::kFirstPageKey + i;
    return -1;
}

class EditTextTest : public EditorTest {
protected:
    std::int16_t name, user, signs, twenty, plain;
    std::unique_ptr<CEditText> editor;

    void SetUp() override {
        EditorTest::SetUp();
        const std::int16_t node = module.AddNode("NODE", 2);
        name = module.AddParam("A_NAME", kText, 62, node, "cccccccccccccccc");
        user = module.AddParam("B_USER", kText, 62, node, "xxxxxxxx");
        signs = module.AddParam("C_SIGNS", kText, 62, node, "ssssssssss");
        // The mask has a blank at each end that must not count: the editor is expected to offer 20
        // positions, not 22.
        twenty = module.AddParam("D_TWENTY", kText, 62, node, " cccccccccccccccccccc ");
        plain = module.AddParam("E_PLAIN", kText, 62, node, "9999999999");
        FinishModule();
        gAnswer = 1;
        gSeen.clear();
        // Only A_NAME gets the check. Storing one of the other texts leaves gSeen and gAnswer out
        // of play.
        BoundHandlers()[Param(name)].validateInput = &Validate;
        editor = std::make_unique<CEditText>(menuWindow, 100, 60, 495, 250, &format, &softKeys, 0);
        editor->Relayout();
        Link(*editor);
    }
    void TearDown() override {
        // The editor was given pointers to the menu window, the format and the soft keys, so it is
        // destroyed before the base fixture is taken down.
        editor.reset();
        EditorTest::TearDown();
    }
    void Open(std::int16_t index, std::uint16_t instance = 0) {
        // Opening queues messages; they are drained here so that a test sees the finished window
        // and its focus.
        editor->Open(Param(index), instance, u"Name", true);
        tk.Drain();
    }
    void StoreText(std::int16_t index, std::uint16_t instance, std::u16string_view text) {
        fkts->SetText(Param(index), instance, text, 30);
        // Storing the starting text may mark the parameter as changed. The marks are cleared so
        // that a later ChangedByte speaks only for what the editor stored.
        std::fill(module.changed.begin(), module.changed.end(), 0);
    }
    std::u16string StoredText(std::int16_t index, std::uint16_t instance) {
        char16_t shown[CMenuFkts::kInterfaceTextCapacity] = {};
        fkts->FormatValue(Param(index), instance, 0, shown);
        return shown;
    }
    std::u16string Shown() const { return editor->Field()->GetShownText(); }
    // Presses the pad's key for each character as the wheel and Enter would.
    void Tap(std::u16string_view characters) {
        for (const char16_t c : characters) {
            // Looked up anew for each character, because a press can switch the page: in "Ab" the
            // 'A' is on page 0 and the 'b' on page 1. A failed ASSERT leaves only this helper, and
            // the test goes on.
            const int position = KeyOf(*editor, c);
            ASSERT_GE(position, 0) << "no key for " << static_cast<int>(c);
            PressKey(position);
        }
    }
    // The focus stays on the pressed key afterwards, and the next Enter goes to it. Tests that
    // step the wheel therefore set the focus themselves first.
    void PressKey(int position) {
        CButton* key = editor->Key(position);
        ASSERT_NE(key, nullptr);
        tk.pm->GiveFocus(key);
        Press(GuiKey::Enter);
    }
    void Type(std::u16string_view keys) {
        for (const char16_t c : keys) Key(c);
    }
    // Counts from 0 for F1: 0 cancels, 1 and 2 move the caret left and right, 3 is OK. The editor
    // is given the release of the key, not the press.
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
    // A key object can exist without being on the pad, so a non-null pointer is not enough: it
    // must also be a child of the editor and attached.
    bool Shows(int position) const {
        CButton* key = editor->Key(position);
        return key && key->Parent() == editor.get() && key->IsAttached();
    }
    int ShownPageKeys() const {
        int n = 0;
        for (int i = CEditText::kFirstPageKey; i < CEditText::kFirstSelectKey; ++i) n += Shows(i);
        return n;
    }
};

// Both rounds end with soft key 0, so two Escape answers are expected and the stored text is still
// empty, although "Max" was in the field.
TEST_F(EditTextTest, ATextStartsWithACapitalAndGoesOnInLowerCase) {
    // The pad's key and the PC keyboard switch the page alike.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "pad");
        StoreText(name, 0, u"");
        Open(name);
        EXPECT_EQ(Shown(), u"");
        EXPECT_EQ(editor->Page(), 0u);
        if (typed)
            Type(u"M");
        else
            Tap(u"M");
        EXPECT_EQ(Shown(), u"M");
        EXPECT_EQ(editor->Page(), 1u);
        EXPECT_EQ(TextOf(editor->Key(CEditText::kFirstPageKey)), u"a");
        Tap(u"ax");
        EXPECT_EQ(Shown(), u"Max");
        SoftKey(0);
    }
    EXPECT_EQ(Answers(), (std::vector<int16_t>{evEscape::kId, evEscape::kId}));
    EXPECT_EQ(StoredText(name, 0), u"");
}

// The signs page is chosen by hand after "Ab", so that the return to page 0 shows. Clear empties
// the field in one press; backspace needs two, and after the first the caret is at 1 and page 3
// must stay.
TEST_F(EditTextTest, DeletingBackToTheStartReturnsToPageZero) {
    const struct {
        const char* what;
        int key;  // pressed until the caret is at 0
        int presses;
    } cases[] = {{"backspace", CEditText::kBackKey, 2}, {"clear", CEditText::kClearKey, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreText(name, 0, u"");
        Open(name);
        Tap(u"Ab");
        ASSERT_EQ(editor->Page(), 1u);
        PressKey(CEditText::kFirstSelectKey + 3);  // a page of signs
        EXPECT_EQ(editor->Page(), 3u);
        EXPECT_EQ(Focus(), editor->Key(CEditText::kFirstSelectKey + 3));
        for (int i = 0; i < c.presses; ++i) {
            PressKey(c.key);
            EXPECT_EQ(editor->Page(), i + 1 < c.presses ? 3u : 0u);
        }
        EXPECT_EQ(Shown(), u"");
        SoftKey(0);
    }
    // "del" at the start of a text also lands on page 0.
    StoreText(name, 0, u"Ab");
    Open(name);
    // The caret opens behind "Ab" at 2, so two steps left bring it to 0. Page 1 is then selected,
    // since the editor might otherwise already be on page 0 and the check would prove nothing.
    SoftKey(1);
    SoftKey(1);
    PressKey(CEditText::kFirstSelectKey + 1);
    PressKey(CEditText::kDelKey);
    EXPECT_EQ(Shown(), u"b");
    EXPECT_EQ(editor->Page(), 0u);
}

// Each row opens one parameter and expects the mode, the starting page and the keys that follow
// from its mask. A mask of 'x' or 's' is held to one page and so has no page selection keys; 'c'
// and '9' have them.
TEST_F(EditTextTest, TheMaskChoosesThePages) {
    const struct {
        std::int16_t* param;
        CEditText::Mode mode;
        std::uint32_t page;
        int pageKeys;
        bool selectKeys;
    } cases[] = {
        {&name, CEditText::kAllPages, 0, 26, true},
        {&user, CEditText::kUpperOnly, 0, 26, false},
        {&signs, CEditText::kSignsOnly, 5, 7, false},
        {&plain, CEditText::kAllPages, 0, 26, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.param);
        Open(*c.param);
        EXPECT_EQ(editor->PageMode(), c.mode);
        EXPECT_EQ(editor->Page(), c.page);
        EXPECT_EQ(ShownPageKeys(), c.pageKeys);
        for (int i = CEditText::kFirstSelectKey; i < CEditText::kFontSelectKey; ++i) EXPECT_EQ(Shows(i), c.selectKeys);
        EXPECT_FALSE(Shows(CEditText::kFontSelectKey));  // never shown
        EXPECT_EQ(Focus(), editor->OkButton());
        SoftKey(0);
    }
    Open(signs);
    std::u16string labels;
    for (int i = CEditText::kFirstPageKey; i < CEditText::kFirstSelectKey; ++i)
        if (Shows(i)) labels += TextOf(editor->Key(i));
    EXPECT_EQ(labels, u"W()/-,.");
    SoftKey(0);

    // User ids stay in capitals; a lower-case letter is not on their page.
    Open(user);
    // The 'b' is dropped without stopping the input, so "Ab1" leaves "A1". Unlike a text with all
    // pages, this one stays on page 0 after its first character.
    Type(u"Ab1");
    EXPECT_EQ(Shown(), u"A1");
    EXPECT_EQ(editor->Page(), 0u);
}

TEST_F(EditTextTest, KeysWithoutACharacterLeaveTheWheelsRing) {
    Open(name);
    PressKey(CEditText::kFirstSelectKey + 2);
    ASSERT_EQ(editor->Page(), 2u);
    // Page 2 fills 18 of the 26 places, offsets 0 to 17. From offset 17 the wheel must jump over
    // the eight empty places to the first page selection key, and back again.
    EXPECT_EQ(ShownPageKeys(), 18);
    tk.pm->GiveFocus(editor->Key(CEditText::kFirstPageKey + 17));  // "}", the last sign of the page
    Wheel(editor.get(), 1);
    EXPECT_EQ(Focus(), editor->Key(CEditText::kFirstSelectKey));
    Wheel(editor.get(), -1);
    EXPECT_EQ(Focus(), editor->Key(CEditText::kFirstPageKey + 17));
    // Back on a full page the keys return in their places on the pad.
    PressKey(CEditText::kFirstSelectKey + 1);
    tk.pm->GiveFocus(editor->Key(CEditText::kFirstPageKey + 17));
    Wheel(editor.get(), 1);
    EXPECT_EQ(Focus(), editor->Key(CEditText::kFirstPageKey + 18));
    // From OK the ring goes round to the space key; huge steps are cut.
    tk.pm->GiveFocus(editor->OkButton());
    Wheel(editor.get(), 1);
    EXPECT_EQ(Focus(), editor->Key(0));
    // No position is expected after these steps, only that the editor survives them and stays
    // open.
    for (const int32_t step : {INT_MIN, INT_MAX, 0}) Wheel(editor.get(), step);
    EXPECT_TRUE(IsOpen(editor.get()));
}

// Uses instance 1, so that the changed marks also prove that instance 0 was left alone. Of the 26
// letters typed the first 20 are kept, 'a' to 't'.
TEST_F(EditTextTest, TheMaskLimitsTheLengthAndTheStoredText) {
    StoreText(twenty, 1, u"");
    Open(twenty, 1);
    EXPECT_EQ(editor->Positions(), 20);
    EXPECT_EQ(editor->Mask(), std::string(20, 'c'));
    Type(u"abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Shown(), u"abcdefghijklmnopqrst");
    // A full field takes nothing more, and its keys stay usable.
    Tap(u"z");
    EXPECT_EQ(Shown(), u"abcdefghijklmnopqrst");
    EXPECT_TRUE(editor->Key(KeyOf(*editor, u'z'))->IsEnabled());
    // Backspace takes off the 't' and a blank fills the 20th position again. Storing cuts that
    // blank, which leaves 19 characters.
    PressKey(CEditText::kBackKey);
    Type(u" ");
    SoftKey(3);
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(StoredText(twenty, 1), u"abcdefghijklmnopqrs");  // without the trailing blank
    EXPECT_EQ(ChangedByte(twenty, 1), 1);
    EXPECT_EQ(ChangedByte(twenty, 0), 0);
    EXPECT_FALSE(IsOpen(editor.get()));
}

TEST_F(EditTextTest, CursorKeysAndBackspaceAtTheStart) {
    StoreText(name, 0, u"Tank");
    Open(name);
    EXPECT_EQ(editor->Field()->GetCursorIndex(), 4);  // after the last character
    for (int i = 0; i < 5; ++i) SoftKey(1);           // one more than needed
    EXPECT_EQ(editor->Field()->GetCursorIndex(), 0);
    Key(GuiKey::Backspace);
    EXPECT_EQ(Shown(), u"Tank");
    // Two steps right put the caret at 2, behind the 'a'. Backspace removes the 'a' and moves to
    // 1, Delete removes the 'n' ahead and stays, and the '9' goes in at 1: "Tank", "Tnk", "Tk",
    // "T9k".
    SoftKey(2);
    SoftKey(2);
    Key(GuiKey::Backspace);
    EXPECT_EQ(Shown(), u"Tnk");
    EXPECT_EQ(editor->Field()->GetCursorIndex(), 1);
    Key(GuiKey::Delete);
    EXPECT_EQ(Shown(), u"Tk");
    Tap(u"9");
    EXPECT_EQ(Shown(), u"T9k");
    EXPECT_EQ(menuWindow->SoftKeyCode(0), 1005);
    EXPECT_EQ(menuWindow->SoftKeyCode(1), 1016);
    EXPECT_EQ(menuWindow->SoftKeyCode(2), 1017);
    EXPECT_EQ(menuWindow->SoftKeyCode(3), 1003);
}

TEST_F(EditTextTest, CharactersNotOnAnAllowedPageAreNotInserted) {
    StoreText(name, 0, u"");
    Open(name);
    // Below 30, above 255, not on pages 0 to 4 (only page 5 has none of its own).
    for (const uint16_t c : {uint16_t{29}, uint16_t{0x100}, uint16_t{0x20AC}, uint16_t{0xFFFF}, uint16_t{0x7F}}) Key(c);
    EXPECT_EQ(Shown(), u"");
    Type(u"\u00C4rger \u00B5");  // the characters of the pages pass
    EXPECT_EQ(Shown(), u"\u00C4rger \u00B5");
    // Keys that are not the editor's reach the window base: Escape cancels.
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    EXPECT_EQ(Answers(), std::vector<int16_t>{evEscape::kId});
}

// Covers both ways out of one edit: a refusal must leave record and menu untouched and keep the
// typed text, so that the second OK can store "New" without typing it again.
TEST_F(EditTextTest, AHandlerRefusalKeepsTheEditorOpen) {
    StoreText(name, 0, u"Old");
    Open(name);
    PressKey(CEditText::kClearKey);
    Tap(u"New");
    gAnswer = 40;
    SoftKey(3);
    EXPECT_EQ(gSeen, u"New");
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_TRUE(editor->IsMessageBoxOpen());
    EXPECT_EQ(MemoText(editor->MessageBox()), GuiText(format.language == kGerman ? kGerman : kEnglish, 40));
    EXPECT_EQ(StoredText(name, 0), u"Old");
    EXPECT_TRUE(Answers().empty());
    // The open box takes this Enter. It must be gone before the click on the editor's own OK
    // button.
    Key(GuiKey::Enter);  // the box's OK
    gAnswer = 1;
    Click(editor->OkButton());
    EXPECT_EQ(StoredText(name, 0), u"New");
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
}

TEST_F(EditTextTest, FloodsOfKeysAndClicksStoreNothingWithoutOk) {
    StoreText(name, 0, u"Keep");
    Open(name);
    std::uint32_t seed = 7;
    for (int i = 0; i < 2000 && IsOpen(editor.get()); ++i) {
        // A linear congruential generator with a fixed start, so a failing run can be repeated.
        // The unsigned product wraps, which is well defined.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder picks a key.
        const int position = static_cast<int>((seed >> 8) % CEditText::kKeyCount);
        if (CButton* key = editor->Key(position)) key->CheckSendSignal(4);  // queued beyond the queue's room
        if (i % 50 == 0) {
            Key(static_cast<uint16_t>(seed >> 16));
            Wheel(editor.get(), static_cast<int32_t>(seed));
        }
    }
    tk.Drain();
    // 16 is the length of A_NAME's mask; the flood must not push the field past it.
    EXPECT_LE(Shown().size(), 16u);
    EXPECT_EQ(StoredText(name, 0), u"Keep");
}

TEST_F(EditTextTest, EveryCharacterAndLabelHasAGlyph) {
    for (std::uint32_t page = 0; page < CEditText::kPageCount; ++page) {
        for (int i = 0; i < CEditText::kPageKeys; ++i) {
            const char16_t* t = CEditText::PageText(page, i);
            // A place without a character holds an empty string and passes; a width of 0 for a
            // real character means the font has no glyph for it.
            EXPECT_TRUE(!t[0] || GuiCharWidth(&FontText26, t[0]) > 0) << page << " " << i;
        }
    }
    for (int position = 0; position < CEditText::kKeyCount; ++position) {
        const char16_t* label = CEditText::KeyLabel(position);
        for (const char16_t* c = label; c && *c; ++c)
            EXPECT_GT(GuiCharWidth(&FontText26, *c), 0) << position << " " << static_cast<int>(*c);
    }
}

TEST_F(EditTextTest, ThePadAsDrawn) {
    StoreText(name, 0, u"Boiler");
    Open(name);
    EXPECT_EQ(editor->Full.Width(), 590);
    EXPECT_EQ(editor->WorkArea().Width(), 564);
    const GuiArea space = editor->Key(0)->Full, first = editor->Key(11)->Full, clear = editor->Key(49)->Full;
    EXPECT_EQ(first.Top - space.Top, 40);
    // The pad's columns are 44 wide, so the clear key in column 12 starts 528 from the left edge
    // of the work area.
    EXPECT_EQ(clear.Left - editor->WorkArea().Left, 12 * 44);
    EXPECT_EQ(space.Top - editor->WorkArea().Top, 26 + 12);
    EXPECT_EQ(editor->OkButton()->Full.Right, editor->WorkArea().Right);
    ExpectScreenGolden(tk, "text_editor.bmp");
}

}  // namespace
}  // namespace vt::menus::test
