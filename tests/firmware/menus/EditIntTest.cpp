// The numeric editor over a module of our own: its editing forms, cursor and
// key pad, the confirmation by OK or by moving past the end, what it stores
// for each type, the range of the stored type, refusals by the handler, and
// the editor base's frame, answers, help and message box.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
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
    std::uint16_t answer = 1;
    int calls = 0;
    double seen = 0;
};
Validation& Checks() {
    static Validation v;
    return v;
}
std::uint16_t Validate(std::uint16_t, const void* value) {
    ++Checks().calls;
    Checks().seen = *static_cast<const double*>(value);
    return Checks().answer;
}

const std::uint16_t kUnitValues[] = {0, 1};
const char16_t* const kUnitGerman[] = {u"mV", u"bar"};
const char16_t* const kUnitEnglish[] = {u"mV", u"psi"};
const char16_t* const kUnitHelp[] = {u"", u""};
const ListDesc kUnitList{2, kUnitValues, {kUnitGerman, kUnitEnglish, kUnitEnglish, kUnitEnglish, kUnitEnglish},
                         {kUnitHelp, kUnitHelp, kUnitHelp, kUnitHelp, kUnitHelp}};
const ListDesc* const kLists[] = {&kUnitList};

class EditIntTest : public EditorTest {
protected:
    std::int16_t dec2, dec0, num, num64, u8, i8, u8dec2, exp, withUnit, unitList, u64;
    std::unique_ptr<CEditInt> editor;

    void SetUp() override {
        EditorTest::SetUp();
        const std::int16_t node = module.AddNode("NODE", 2);
        dec2 = module.AddParam("A_DEC2", kI32, 4, node, "v9999999");
        module.At(dec2).decimalsSource = 1;
        module.At(dec2).decimals = 2;
        dec0 = module.AddParam("B_DEC0", kI32, 4, node, "v9999999");
        num = module.AddParam("C_NUM", kNumber, 8, node, "v9999999");
        num64 = module.AddParam("D_NUM64", kNumber64, 16, node, "v9999999999999");
        exp = module.AddParam("E_EXP", kF32Exp, 4, node, "v999999ev99");
        module.At(exp).decimalsSource = 1;
        module.At(exp).decimals = 4;
        i8 = module.AddParam("F_I8", kI8, 1, node, "v999");
        u8 = module.AddParam("G_U8", kU8, 1, node, "999");
        u8dec2 = module.AddParam("H_U8DEC2", kU8, 1, node, "9999");
        module.At(u8dec2).decimalsSource = 1;
        module.At(u8dec2).decimals = 2;
        withUnit = module.AddParam("I_UNIT", kI32, 4, node, "v999");
        unitList = module.AddParam("J_UNITS", kListValue, 2, node);
        module.At(unitList).list = 0;
        module.At(withUnit).unitSource = 2;
        module.At(withUnit).unitParam = unitList;
        u64 = module.AddParam("K_U64", kU64, 8, node, "99999999999999999999");
        module.SetLists(kLists);
        FinishModule();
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
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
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
        EXPECT_EQ(editor->Positions(), 8);
        EXPECT_EQ(Focus(), editor->Key(CEditInt::kPlusKey));
        EXPECT_EQ(TextOf(editor->Key(CEditInt::kCommaKey)), std::u16string(1, sign));
        EXPECT_EQ(TextOf(menuWindow->StatusLine(1)), GuiText(language, 360));
        EXPECT_EQ(menuWindow->SoftKeyCode(0), 1005);
        EXPECT_EQ(menuWindow->SoftKeyCode(1), 1016);
        EXPECT_EQ(menuWindow->SoftKeyCode(2), 1017);
        EXPECT_EQ(menuWindow->SoftKeyCode(3), 1003);
        SoftKey(0);
    }
    EXPECT_EQ(GuiText(kEnglish, 360), u"\u21B2 = Accept/Next position");
}

TEST_F(EditIntTest, DigitsOverwriteAndTheCursorSkipsTheSeparator) {
    StoreRaw<std::int32_t>(dec2, 0, 1250);
    Open(dec2);
    for (int i = 0; i < 4; ++i) SoftKey(2);
    EXPECT_EQ(editor->Cursor(), 4);
    EXPECT_EQ(Focus(), KeyFor(u'2'));
    Key(u'5');
    EXPECT_EQ(editor->Text(), u"+0015,50");
    EXPECT_EQ(editor->Cursor(), 6);  // 5 is the separator
    EXPECT_EQ(editor->Field()->GetMarkStart(), 6);
    EXPECT_EQ(editor->Field()->GetMarkEnd(), 7);
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 4);
    Click(KeyFor(u'7'));  // the pad's key does what the typed digit does
    EXPECT_EQ(editor->Text(), u"+0017,50");
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 1250);
}

TEST_F(EditIntTest, MovingPastTheLastPositionConfirmsAsOk) {
    StoreRaw<std::int32_t>(dec2, 1, 1250);
    Open(dec2, 1);
    Type(u"-0003,25");  // the separator position is skipped: its key is never needed
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(Stored<std::int32_t>(dec2, 1), -325);
    EXPECT_EQ(Checks().seen, -325.0);  // the handler sees the stored integer
    EXPECT_EQ(ChangedByte(dec2, 1), 1);
    EXPECT_EQ(Stored<std::int32_t>(dec2, 0), 0);
    EXPECT_EQ(ChangedByte(dec2, 0), 0);
    EXPECT_EQ(menu.closed, 1);
    EXPECT_EQ(Focus(), menuWindow);
}

}  // namespace
}  // namespace vt::menus::test
