// The numeric editor over a module of our own: its editing forms, cursor and
// key pad, the confirmation by OK or by moving past the end, what it stores
// for each type, the range of the stored type, refusals by the handler, and
// the editor base's frame, answers, help and message box.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// Handler state shared with the bound functions.
struct Validation {
    // The value 1 accepts; another value, such as the 180 used below, is the id of the text to
    // show as the refusal.
    std::uint16_t answer = 1;
    // A count of 0 proves that a value was refused before it came to the handler.
    int calls = 0;
    double seen = 0;
};
// The handlers are plain functions without access to the fixture, so both sides share this one
// object. It outlives each test, and SetUp has to reset it.
Validation& Checks() {
    static Validation v;
    return v;
}
// The value arrives as a double holding the scaled integer: -3.25 with two decimals is seen as
// -325.
std::uint16_t Validate(std::uint16_t, const void* value) {
    ++Checks().calls;
    Checks().seen = *static_cast<const double*>(value);
    return Checks().answer;
}

// The stored list value picks the text: 0 is mV in each language, 1 is bar in German and psi in
// the other tables.
const std::uint16_t kUnitValues[] = {0, 1};
const char16_t* const kUnitGerman[] = {u"mV", u"bar"};
const char16_t* const kUnitEnglish[] = {u"mV", u"psi"};
const char16_t* const kUnitHelp[] = {u"", u""};
const ListDesc kUnitList{2,
                         kUnitValues,
                         {kUnitGerman, kUnitEnglish, kUnitEnglish, kUnitEnglish, kUnitEnglish},
                         {kUnitHelp, kUnitHelp, kUnitHelp, kUnitHelp, kUnitHelp}};
const ListDesc* const kLists[] = {&kUnitList};

// The fixture builds a module with one parameter per case: scaled and plain integers, reals that
// carry their own decimals, an exponent form, narrow and wide types, and a value whose unit comes
// from another parameter. Only dec2 and u8dec2 are bound to Validate.
class EditIntTest : public EditorTest {
protected:
    std::int16_t dec2, dec0, num, num64, u8, i8, u8dec2, exp, withUnit, unitList, u64;
    std::unique_ptr<CEditInt> editor;

    void SetUp() override {
        EditorTest::SetUp();
        const std::int16_t node = module.AddNode("NODE", 2);
        // The mask gives eight positions, the sign included. With two decimals the separator takes
        // one of them, so 1250 appears as +0012,50.
        dec2 = module.AddParam("A_DEC2", kI32, 4, node, "v9999999");
        module.At(dec2).decimalsSource = 1;
        module.At(dec2).decimals = 2;
        dec0 = module.AddParam("B_DEC0", kI32, 4, node, "v9999999");
        num = module.AddParam("C_NUM", kNumber, 8, node, "v9999999");
        num64 = module.AddParam("D_NUM64", kNumber64, 16, node, "v9999999999999");
        exp = module.AddParam("E_EXP", kF32Exp, 4, node, "v999999ev99");
        module.At(exp).decimalsSource = 1;
        module.At(exp).decimals = 4;
        // The masks of the one-byte types are wider than their range, so that 300 or -200 can be
        // typed at all and the range check has something to refuse.
        i8 = module.AddParam("F_I8", kI8, 1, node, "v999");
        u8 = module.AddParam("G_U8", kU8, 1, node, "999");
        u8dec2 = module.AddParam("H_U8DEC2", kU8, 1, node, "9999");
        module.At(u8dec2).decimalsSource = 1;
        module.At(u8dec2).decimals = 2;
        withUnit = module.AddParam("I_UNIT", kI32, 4, node, "v999");
        unitList = module.AddParam("J_UNITS", kListValue, 2, node);
        module.At(unitList).list = 0;
        // The unit is not fixed here: it is looked up through unitList, whose index must therefore
        // be known by now.
        module.At(withUnit).unitSource = 2;
        module.At(withUnit).unitParam = unitList;
        // Twenty digits, as many as the largest 64-bit value has, so that both this value and the
        // next higher one can be typed.
        u64 = module.AddParam("K_U64", kU64, 8, node, "99999999999999999999");
        module.SetLists(kLists);
        FinishModule();
        // The reset comes before the handlers are bound, since the shared state still holds what
        // the previous test left.
        Checks() = Validation{};
        BoundHandlers()[Param(dec2)].validateInput = &Validate;
        BoundHandlers()[Param(u8dec2)].validateInput = &Validate;
        editor = std::make_unique<CEditInt>(menuWindow, 100, 100, 300, 300, &format, &softKeys, 0);
        Link(*editor);
    }
    void TearDown() override {
        editor.reset();
        EditorTest::TearDown();
    }
    void Open(std::int16_t index, std::uint16_t instance = 0) {
        editor->Open(Param(index), instance, u"Value", true);
        tk.Drain();
    }
    // Types a text on the PC keyboard, one key down per character.
    void Type(std::u16string_view keys) {
        for (const char16_t c : keys) Key(c);
    }
    // Beside leaving (0), back (1) and forward (2), this editor has OK on index 3.
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
    // Whatever is neither digit nor sign means the separator key, so a comma and a point lead to
    // the same key.
    CButton* KeyFor(char16_t c) const {
        if (c >= u'1' && c <= u'9') return editor->Key(c - u'1');
        if (c == u'0') return editor->Key(9);
        if (c == u'+') return editor->Key(CEditInt::kPlusKey);
        if (c == u'-') return editor->Key(CEditInt::kMinusKey);
        return editor->Key(CEditInt::kCommaKey);
    }
    std::u16string BoxText() { return MemoText(editor->MessageBox()); }
};

TEST_F(EditIntTest, OpensOnTheEditingFormInTheModulesDecimalSign) {
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    for (const auto& [language, sign, text] : {std::tuple{kGerman, ',', u"+0012,50"}, {kEnglish, '.', u"+0012.50"}}) {
        format.language = language;
        format.decimalSeparator = sign;
        Open(dec2);
        EXPECT_EQ(editor->Text(), text);
        EXPECT_EQ(std::u16string(editor->Field()->GetShownText()), text);
        EXPECT_EQ(editor->Cursor(), 0);
        // The separator counts as a position even though the cursor never stops there.
        EXPECT_EQ(editor->Positions(), 8);
        // The focus follows the character under the cursor, here the '+' at position 0.
        EXPECT_EQ(Focus(), editor->Key(CEditInt::kPlusKey));
        EXPECT_EQ(TextOf(editor->Key(CEditInt::kCommaKey)), std::u16string(1, sign));
        EXPECT_EQ(TextOf(menuWindow->StatusLine(0)), GuiText(language, 360));
        EXPECT_EQ(menuWindow->SoftKeyCode(0), 1005);
        EXPECT_EQ(menuWindow->SoftKeyCode(1), 1016);
        EXPECT_EQ(menuWindow->SoftKeyCode(2), 1017);
        EXPECT_EQ(menuWindow->SoftKeyCode(3), 1003);
        // Leaving lets the second language open the same stored value afresh.
        SoftKey(0);
    }
    EXPECT_EQ(GuiText(kEnglish, 360), u"\u21B2 = Accept/Next position");
}

TEST_F(EditIntTest, DigitsOverwriteAndTheCursorSkipsTheSeparator) {
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    Open(dec2);
    // Four moves lead from the sign at 0 to position 4, the 2 in +0012,50.
    for (int i = 0; i < 4; ++i) SoftKey(2);
    EXPECT_EQ(editor->Cursor(), 4);
    EXPECT_EQ(Focus(), KeyFor(u'2'));
    Key(u'5');
    EXPECT_EQ(editor->Text(), u"+0015,50");
    EXPECT_EQ(editor->Cursor(), 6);  // 5 is the separator
    EXPECT_EQ(editor->Field()->GetMarkStart(), 6);
    // The mark covers just the character under the cursor; its end is exclusive.
    EXPECT_EQ(editor->Field()->GetMarkEnd(), 7);
    // Going back skips the separator too, from 6 to 4.
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 4);
    Click(KeyFor(u'7'));  // the pad's key does what the typed digit does
    EXPECT_EQ(editor->Text(), u"+0017,50");
    // Both edits so far live in the text alone; nothing is answered or stored before the
    // confirmation.
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 1250);
}

TEST_F(EditIntTest, MovingPastTheLastPositionConfirmsAsOk) {
    StoreRaw<std::int32_t>(dec2, 1, 1250);
    Open(dec2, 1);
    Type(u"-0003,25");  // the separator position is skipped: its key is never needed
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    // The text -0003,25 with two decimals is stored as -325, in instance 1 only.
    EXPECT_EQ(Stored<std::int32_t>(dec2, 1), -325);
    EXPECT_EQ(Checks().seen, -325.0);  // the handler sees the stored integer
    EXPECT_EQ(ChangedByte(dec2, 1), 1);
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 0);
    EXPECT_EQ(ChangedByte(dec2, 0), 0);
    EXPECT_EQ(menu.closed, 1);
    EXPECT_EQ(Focus(), menuWindow);
}

TEST_F(EditIntTest, StoresEachTypeFromItsText) {
    format.decimalSeparator = '.';
    // Reals with their own decimals: the separator's place sets them.
    Open(num);
    // A real without decimals starts with no separator. The user places it, and until then all
    // positions behind the sign are digits.
    EXPECT_EQ(editor->Text(), u"+0000000");
    EXPECT_FALSE(editor->Key(CEditInt::kCommaKey)->IsEnabled());
    Type(u"+0");
    EXPECT_TRUE(editor->Key(CEditInt::kCommaKey)->IsEnabled());  // from position 2 with a sign
    // With the two characters before, this gives +001.250. Three digits follow the separator, so 3
    // decimals are stored beside the value 1.25, and the eighth character confirms.
    Type(u"01.250");
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    const auto stored = Stored<TValueF32Dec>(num, 0);
    EXPECT_FLOAT_EQ(stored.value, 1.25f);
    EXPECT_EQ(stored.decimals, 3);
    EXPECT_EQ(ChangedByte(num, 0), 1);

    // Integers are stored scaled by their decimals.
    const struct {
        // The rows point to the fixture's indices, which SetUp has filled by the time the test
        // runs.
        std::int16_t* param;
        std::int32_t stored;
        const char16_t* text;
    } integers[] = {{&dec2, 1250, u"+0012.50"}, {&dec0, 12, u"00000012"}, {&dec2, -7, u"-0000.07"}};
    for (const auto& c : integers) {
        SCOPED_TRACE(std::string(c.text, c.text + 8));
        menu.ClearReceived();
        StoreRaw(*c.param, 1, c.stored);
        Open(*c.param, 1);
        EXPECT_EQ(editor->Text(), c.text);
        // OK without any edit must read the text back to the very integer it was made from, as
        // with -7, shown as -0000.07.
        SoftKey(3);
        EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
        EXPECT_EQ(Stored<std::int32_t>(*c.param, 1), c.stored);
        EXPECT_EQ(ChangedByte(*c.param, 1), 0);  // the same value marks nothing
    }
    Open(dec2, 1);
    Type(u"-0000.07");
    Open(dec2, 0);
    // One character is missing, so the editor stays open. The last 0 is still the one from the
    // opening text, and OK has to confirm.
    Type(u"+0012.5");
    EXPECT_EQ(editor->Text(), u"+0012.50");
    SoftKey(3);
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 1250);
    EXPECT_EQ(ChangedByte(dec2, 0), 1);
}

TEST_F(EditIntTest, DecimalsOfALongMaskAreClampedToTen) {
    format.decimalSeparator = ',';
    Open(num64);
    Type(u"+0");
    Click(editor->Key(CEditInt::kCommaKey));
    EXPECT_EQ(editor->Text().substr(0, 3), u"+0,");
    // The sign, the 0, the separator and these eleven digits fill the fourteen positions, so the
    // last digit confirms.
    Type(u"12345678901");
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    const auto stored = Stored<TValueF64Dec>(num64, 0);
    // Only the count of decimals is limited to 10; the value keeps all eleven digits.
    EXPECT_EQ(stored.decimals, 10);
    EXPECT_DOUBLE_EQ(stored.value, 0.12345678901);
}

TEST_F(EditIntTest, AValueOutsideTheStoredTypeIsRefusedWithItsLimit) {
    const struct {
        std::int16_t* param;
        Language language;
        char sign;
        const char16_t* typed;
        std::uint16_t textId;
        // The limit is written as the user would type it, with the parameter's decimals and the
        // module's sign: 255 with two decimals in German is 2,55.
        const char16_t* limit;
    } cases[] = {
        {&u8, kEnglish, '.', u"300", 320, u"255"},
        {&i8, kEnglish, '.', u"-200", 321, u"-128"},
        {&u8dec2, kGerman, ',', u"3,00", 320, u"2,55"},  // the check sees 300
    };
    EXPECT_EQ(GuiText(kEnglish, 320), u"Value must be <= %s.");
    EXPECT_EQ(GuiText(kEnglish, 321), u"Value must be >= %s.");
    for (const auto& c : cases) {
        format.language = c.language;
        format.decimalSeparator = c.sign;
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        // The known start value proves afterwards that the refused input did not overwrite it.
        StoreRaw<std::uint8_t>(*c.param, 0, 100);
        Checks().calls = 0;
        Open(*c.param);
        // Each text fills its mask completely, so the last key already confirms and starts the
        // check.
        Type(c.typed);
        EXPECT_TRUE(IsOpen(editor.get()));
        EXPECT_TRUE(IsOpen(editor->MessageBox()));
        // The expected message comes from the text table, with the limit put in place of %s.
        std::u16string expected(GuiText(c.language, c.textId));
        expected.replace(expected.find(u"%s"), 2, c.limit);
        EXPECT_EQ(BoxText(), expected);
        // The range check comes before the handler, which matters for u8dec2, the one case here
        // that is bound to Validate.
        EXPECT_EQ(Checks().calls, 0);
        EXPECT_EQ(Stored<std::uint8_t>(*c.param, 0), 100);
        EXPECT_EQ(ChangedByte(*c.param, 0), 0);
        EXPECT_TRUE(Answers().empty());
        Press(GuiKey::Enter);  // the box's OK
        EXPECT_FALSE(IsOpen(editor->MessageBox()));
        // After the box is closed, editing starts again at the first position.
        EXPECT_EQ(editor->Cursor(), 0);
        SoftKey(0);
        menu.ClearReceived();
    }
}

TEST_F(EditIntTest, TheWideTypesAreRefusedBeyondTheirRange) {
    Open(u64);
    Type(u"18446744073709551615");  // the largest value passes
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(Stored<std::uint64_t>(u64, 0), UINT64_MAX);
    menu.ClearReceived();
    Open(u64, 1);
    // This is the largest value plus one. A double cannot tell the two apart, so the check has to
    // be exact to refuse only this one.
    Type(u"18446744073709551616");
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(BoxText(), u"Value must be <= 18446744073709551615.");
    EXPECT_EQ(Stored<std::uint64_t>(u64, 1), 0u);
}

TEST_F(EditIntTest, AHandlersRefusalShowsItsTextAndKeepsTheEditorOpen) {
    format.decimalSeparator = '.';
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    Checks().answer = 180;  // a GUI text id
    Open(dec2);
    // The cursor is moved off the start, so that its return to 0 after the refusal shows a real
    // reset.
    SoftKey(2);
    SoftKey(3);  // OK
    // The handler is asked even though the value was not changed.
    EXPECT_EQ(Checks().calls, 1);
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_EQ(BoxText(), GuiText(kEnglish, 180));
    EXPECT_EQ(TitleOf(editor->MessageBox()), GuiText(kEnglish, 40));
    EXPECT_TRUE(editor->IsMessageBoxOpen());
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(ChangedByte(dec2, 0), 0);
    // Escape released while the box is open goes to the box (which shows
    // no Cancel), not to the editor.
    Key(GuiKey::Escape, GuiMsg::KeyUp);
    EXPECT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_TRUE(Answers().empty());
    Press(GuiKey::Enter);
    EXPECT_FALSE(IsOpen(editor->MessageBox()));
    EXPECT_FALSE(editor->IsMessageBoxOpen());
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(editor->Cursor(), 0);
    // The sign position holds '+', so its key has the focus again, as on opening.
    EXPECT_EQ(Focus(), editor->Key(CEditInt::kPlusKey));
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 1250);
}

TEST_F(EditIntTest, EscapeCancelAndTheFirstSoftKeyLeaveWithoutStoring) {
    StoreRaw<std::int32_t>(dec0, 0, 5);
    // Each way runs on a freshly opened editor and must give the same result: one Escape answer,
    // the old value, and the focus back at the menu window.
    const std::function<void()> ways[] = {
        [&] { Key(GuiKey::Escape, GuiMsg::KeyUp); },
        [&] { Click(editor->CancelButton()); },
        [&] { SoftKey(0); },
    };
    for (const auto& way : ways) {
        menu.ClearReceived();
        Open(dec0);
        // Four keys cannot fill the eight positions, so the editor is still open when it is left.
        Type(u"0009");
        way();
        EXPECT_FALSE(IsOpen(editor.get()));
        EXPECT_EQ(Answers(), std::vector<int16_t>{evEscape::kId});
        EXPECT_EQ(Stored<std::int32_t>(dec0, 0), 5);
        EXPECT_EQ(ChangedByte(dec0, 0), 0);
        EXPECT_EQ(Focus(), menuWindow);
    }
}

TEST_F(EditIntTest, DelZeroesOnlyTheEditedTextAndCancelKeepsEveryValue) {
    format.decimalSeparator = '.';
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    StoreRaw<std::int32_t>(dec2, 1, -300);
    Open(dec2, 1);
    EXPECT_EQ(editor->Text(), u"-0003.00");
    Type(u"+1");
    // The Delete key clears the text as the pad's key does, and it also returns the cursor to the
    // start.
    Key(GuiKey::Delete);
    EXPECT_EQ(editor->Text(), u"+0000.00");
    EXPECT_EQ(editor->Cursor(), 0);
    SoftKey(0);
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 1250);
    EXPECT_EQ(Stored<std::int32_t>(dec2, 1), -300);
    // Opening, editing and clearing leave both instances unmarked, not just the edited one.
    EXPECT_EQ(ChangedByte(dec2, 0) + ChangedByte(dec2, 1), 0);
    // The reals with their own decimals keep them when cleared.
    TValueF32Dec number{2.5f, 3, {}};
    StoreRaw(num, 0, number);
    Open(num);
    EXPECT_EQ(editor->Text(), u"+002.500");
    Click(editor->Key(CEditInt::kDelKey));
    // The digits become zero but the separator stays in front of the last three.
    EXPECT_EQ(editor->Text(), u"+000.000");
}

TEST_F(EditIntTest, BackIsDisabledAtTheStartAndTheWheelSkipsDisabledKeys) {
    Open(dec0);  // "00000000" on the mask "v9999999": a sign position first
    EXPECT_FALSE(editor->Key(CEditInt::kBackKey)->IsEnabled());
    Key(GuiKey::Backspace);
    EXPECT_EQ(editor->Cursor(), 0);
    EXPECT_EQ(Focus(), editor->OkButton());  // the '0' key is disabled at a sign
    // Six single steps must visit the six enabled keys and come back to OK, where the ring began.
    // The digits, Back and the separator do not appear, as they are disabled at the sign position.
    std::vector<GuiThing*> ring;
    for (int i = 0; i < 6; ++i) {
        ring.push_back(Focus());
        Wheel(editor.get(), 1);
    }
    const std::vector<GuiThing*> expected = {editor->OkButton(),
                                             editor->Key(CEditInt::kPlusKey),
                                             editor->Key(CEditInt::kMinusKey),
                                             editor->Key(CEditInt::kDelKey),
                                             editor->HelpButton(),
                                             editor->CancelButton()};
    EXPECT_EQ(ring, expected);
    EXPECT_EQ(Focus(), editor->OkButton());
    // A step of 0 leaves the focus alone, and -1 from OK wraps round to Cancel.
    Wheel(editor.get(), 0);
    EXPECT_EQ(Focus(), editor->OkButton());
    Wheel(editor.get(), -1);
    EXPECT_EQ(Focus(), editor->CancelButton());
    // Three steps forward from Cancel pass OK and '+' and end on '-'.
    Wheel(editor.get(), 3);
    EXPECT_EQ(Focus(), editor->Key(CEditInt::kMinusKey));
    // Typing the sign moves the cursor to position 1, where going back is possible and a sign is
    // not.
    Type(u"+");
    EXPECT_TRUE(editor->Key(CEditInt::kBackKey)->IsEnabled());
    EXPECT_FALSE(editor->Key(CEditInt::kPlusKey)->IsEnabled());
    Key(GuiKey::Backspace);
    EXPECT_EQ(editor->Cursor(), 0);
    EXPECT_FALSE(editor->Key(CEditInt::kBackKey)->IsEnabled());
}

TEST_F(EditIntTest, ArrowKeysOnAFocusedKeyGoToTheEditor) {
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    Open(dec2);
    // These keys rewrite the characters already there and only bring the cursor to 3.
    Type(u"+00");
    ASSERT_EQ(editor->Cursor(), 3);
    CButton* focused = KeyFor(u'1');  // the digit under the cursor
    ASSERT_EQ(Focus(), focused);
    // The toolkit would move the focus to the nearest key; the editor's
    // table consumes these keys, so focus, cursor and text stay.
    for (const uint16_t key : {GuiKey::Up, GuiKey::Down, GuiKey::Left, GuiKey::Right, GuiKey::Home, GuiKey::PageDown}) {
        Key(key);
        EXPECT_EQ(Focus(), focused) << key;
        EXPECT_EQ(editor->Cursor(), 3) << key;
    }
    EXPECT_EQ(editor->Text(), u"+0012,50");
    // The keys the pad still takes from a focused key: Enter presses it,
    // typed digits and Backspace go through the editor's table.
    Press(GuiKey::Enter);
    EXPECT_EQ(editor->Text(), u"+0012,50");
    EXPECT_EQ(editor->Cursor(), 4);
    Key(GuiKey::Backspace);
    EXPECT_EQ(editor->Cursor(), 3);
    Key(u'9');
    // Backspace only moved the cursor back to 3 and deleted nothing, so the 9 replaces the 1.
    EXPECT_EQ(editor->Text(), u"+0092,50");
}

TEST_F(EditIntTest, UnitsComeFromTheUnitParameterOfTheSameInstance) {
    // Only instance 1 gets list value 1; instance 0 keeps 0. The two units differ only if the
    // lookup uses the instance being edited.
    StoreRaw<std::uint16_t>(unitList, 1, 1);
    format.language = kGerman;
    Open(withUnit, 1);
    EXPECT_EQ(editor->Unit(), u"bar");
    ASSERT_NE(editor->UnitLabel(), nullptr);
    EXPECT_EQ(editor->UnitLabel()->Parent(), editor.get());
    // The field has to end before the label begins.
    EXPECT_LT(editor->Field()->Full.Right, editor->UnitLabel()->Full.Left);
    Open(withUnit, 0);
    EXPECT_EQ(editor->Unit(), u"mV");
    Open(dec0);
    EXPECT_TRUE(editor->Unit().empty());
    // For a value without a unit the label is detached from the window but not destroyed.
    EXPECT_EQ(editor->UnitLabel()->Parent(), nullptr);
}

TEST_F(EditIntTest, ExponentFormsSkipTheMarkAndJumpToTheExponentSign) {
    format.decimalSeparator = '.';
    Open(exp);
    EXPECT_EQ(editor->Mask(), "v999999ev99");
    EXPECT_EQ(editor->Text().size(), 11u);
    // In the mask the sign is at 0, six positions follow, the mark e is at 7 and the exponent's
    // sign at 8, which is where this key jumps.
    Key(u'E');
    EXPECT_EQ(editor->Cursor(), 8);
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 6);  // 7 is never a stop
    SoftKey(2);
    EXPECT_EQ(editor->Cursor(), 8);
}

TEST_F(EditIntTest, BadInputNeverStoresWithoutOk) {
    StoreRaw<std::int32_t>(dec0, 0, 5);
    Open(dec0);
    for (std::uint32_t c = 0; c <= 0xFFFF; c += 7) {
        // Enter and Escape would end the editing and digits could fill the text up to the
        // confirmation, so they are left out; the other units must not store anything.
        if (c == GuiKey::Enter || c == GuiKey::Escape || (c >= u'0' && c <= u'9')) continue;
        GuiMessage m = KeyMessage(static_cast<uint16_t>(c));
        // These messages go to the editor directly, without passing through the queue.
        m.Target = editor.get();
        editor->Message(&m);
    }
    for (int i = 0; i < 100; ++i) {  // more than the queue's 41 nodes
        tk.queue->PushMessage(KeyMessage(i % 2 ? u'x' : GuiKey::Tab));
        tk.queue->PushMessage(KeyMessage(GuiKey::Left));
    }
    tk.Drain();
    // The extreme wheel steps must neither store nor mark anything.
    for (const int32_t step : {INT_MIN, INT_MAX, 0, -1}) Wheel(editor.get(), step);
    EXPECT_EQ(Stored<std::int32_t>(dec0, 0), 5);
    EXPECT_EQ(ChangedByte(dec0, 0), 0);
    SoftKey(0);
}

TEST_F(EditIntTest, HelpShowsTheParametersHelpTitledHelp) {
    Open(dec0);
    Click(editor->HelpButton());
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_EQ(TitleOf(editor->MessageBox()), u"Help");
    // The parameter was given no help, so the box opens with an empty text.
    EXPECT_EQ(BoxText(), u"");
    Press(GuiKey::Enter);
    EXPECT_FALSE(IsOpen(editor->MessageBox()));
    EXPECT_TRUE(IsOpen(editor.get()));
}

TEST_F(EditIntTest, TheFrameHasItsEdgesShadowAndTitle) {
    format.language = kGerman;
    format.decimalSeparator = ',';
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    Open(dec2);
    // Painting has to come first, since the checks below read the finished screen.
    tk.PaintAll();
    const GuiArea a = editor->Full;
    const int l = a.Left, t = a.Top, r = a.Right, b = a.Bottom;
    // The points are given relative to the editor's edges, so they follow the frame if it is
    // placed elsewhere.
    const struct {
        int x, y;
        uint8_t colour;
    } pixels[] = {
        {l, t, 15},
        {l + 1, t + 1, 15},
        {r - 8, t, 15},
        {l, b - 8, 15},  // white edges, 2 wide
        {r - 4, t + 20, 8},
        {l + 20, b - 4, 8},  // shadow bands
        {r, t + 30, 7},
        {l + 30, b, 7},
        {l + 8, b - 3, 7},  // their outline
        {r, b, 15},
        {l + 8, b, 15},
        {r, t + 8, 15},                                             // corner pixels
        {l + 2, editor->Client.Bottom - 3, 0},                      // the client's outline
        {editor->Client.Left + 1, editor->Client.Top + 20, 4},      // the title line
        {editor->Client.Left + 3, editor->Client.Bottom - 3, 245},  // the background
    };
    // A failure prints the offset from the top left corner, which can be matched with the rows
    // above.
    for (const auto& p : pixels) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x - l << "," << p.y - t;
    EXPECT_EQ(TextOf(editor->HelpButton()), u"\uE004");
    EXPECT_EQ(TextOf(editor->CancelButton()), u"Esc");
    EXPECT_EQ(TextOf(editor->OkButton()), u"OK");
    EXPECT_EQ(editor->Full.Width(), 238);
    ExpectScreenGolden(tk, "numeric_editor.bmp");
}

TEST_F(EditIntTest, TitlesAreCutTo56Characters) {
    const std::u16string longTitle(80, u'T');
    // Of the eighty characters the first 56 are kept.
    editor->Open(Param(dec0), 0, longTitle.c_str(), false);
    EXPECT_EQ(std::u16string(editor->TitleText()), longTitle.substr(0, 56));
    // A null title must also clear the long one left by the previous opening.
    editor->Open(Param(dec0), 0, nullptr, false);
    EXPECT_EQ(std::u16string(editor->TitleText()), u"");
}

}  // namespace
}  // namespace vt::menus::test
