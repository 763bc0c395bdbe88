// The access-code entry: every four-digit code against each mode's codes,
// the masked field, the check on the fourth digit, "Invalid code!" and the
// restart, the release code of 0 that "0000" opens and the built-in codes of 0
// that unlock nothing.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/CEnterCode.hpp"
#include "firmware/menus/EditorTestSupport.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// The fixture sets up one code entry, linked to the recording menu, that the tests drive in two
// ways. Sweep writes codes straight into the field and calls the check itself, while the other
// tests send keys and look at the windows and answers that follow.
class EnterCodeTest : public EditorTest {
protected:
    std::unique_ptr<CEnterCode> entry;

    void SetUp() override {
        EditorTest::SetUp();
        module.AddParam("A", kU8, 1);
        // FinishModule creates the library that Link hands to the entry, so it has to come first;
        // before it, Link would pass a null pointer.
        FinishModule();
        entry = std::make_unique<CEnterCode>(menuWindow, 100, 100, 300, 300, &format, &softKeys, 0);
        Link(*entry);
    }
    void TearDown() override {
        // The entry was built on the menu window, which the base tear-down deletes, so it has to
        // go first.
        entry.reset();
        EditorTest::TearDown();
    }
    static std::u16string Code(int n) {
        std::u16string s(4, u'0');
        // Fills from the last place backwards, so short numbers keep their leading zeros: 739 puts
        // down 9, 3 and 7 and then 0, giving "0739". Above 9999 the upper digits would be lost.
        for (int i = 3; i >= 0; --i, n /= 10) s[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + n % 10);
        return s;
    }
    // Checks every code 0000 to 9999 in the mode; the accepted ones with their level.
    std::map<int, std::uint32_t> Sweep(std::uint32_t mode, std::uint16_t release, std::uint16_t setPoint) {
        std::map<int, std::uint32_t> accepted;
        entry->SetItsCMenuFkts(nullptr);  // refusals without the box: ten thousand of them
        entry->OpenCode(u"Code", mode, release, setPoint, false);
        for (int n = 0; n <= 9999; ++n) {
            // Clears the last round's answer, so that an evCodeValid found below belongs to this
            // code.
            menu.ClearReceived();
            entry->Field()->SetText(Code(n).c_str());
            const bool done = entry->CheckCode();
            if (!done) {
                // A refused code puts the field back to zeros and leaves the entry open, so the
                // next round needs no new OpenCode.
                EXPECT_EQ(entry->Text(), u"0000");
                EXPECT_TRUE(menu.ReceivedIds().empty());
                continue;
            }
            const auto* valid = menu.Last<evCodeValid>();
            EXPECT_NE(valid, nullptr) << n;
            if (valid) accepted[n] = valid->accessLevel;
            EXPECT_FALSE(IsOpen(entry.get()));
            // An accepted code closes the entry, so it is opened again with the same mode and
            // codes for the next number.
            entry->OpenCode(u"Code", mode, release, setPoint, false);
        }
        entry->SetItsCMenuFkts(fkts.get());
        return accepted;
    }
};

TEST_F(EnterCodeTest, EachModeAcceptsItsCodesAndNothingElse) {
    // Every row runs with release code 1234 and set-point code 5678. The maps are compared whole,
    // so a missing code, an extra one or a wrong level all fail: 5678 counts in mode 2 alone, and
    // mode 3 refuses both.
    const struct {
        std::uint32_t mode;
        std::map<int, std::uint32_t> accepted;
    } cases[] = {
        {1, {{1234, 0}, {739, 2}, {587, 2}}},
        {2, {{5678, 1}, {1234, 0}, {739, 2}, {587, 2}}},
        {3, {{739, 2}, {587, 2}}},
        {4, {{739, 2}, {587, 2}, {962, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Sweep(c.mode, 1234, 5678), c.accepted);
    }
}

TEST_F(EnterCodeTest, AReleaseCodeOfZeroIsZeroAndEqualCodesGiveTheSetPointLevel) {
    EXPECT_EQ(Sweep(1, 0, 0), (std::map<int, std::uint32_t>{{0, 0}, {739, 2}, {587, 2}}));
    // With both codes 4321, mode 2 reports level 1, the set-point level, and not the release
    // code's 0.
    EXPECT_EQ(Sweep(2, 4321, 4321), (std::map<int, std::uint32_t>{{4321, 1}, {739, 2}, {587, 2}}));
    EXPECT_EQ(Sweep(1, 5, 0), (std::map<int, std::uint32_t>{{5, 0}, {739, 2}, {587, 2}}));
    vt::core::ServiceCodes codes;
    codes.service1 = "1111";
    codes.service2 = "0";  // never comes from the settings; a built-in 0 matches nothing
    codes.highService = "2222";
    entry->SetServiceCodes(codes);
    // The set codes replace 739, 587 and 962. Code 0 is missing from the result although service2
    // is "0".
    EXPECT_EQ(Sweep(4, 1234, 0), (std::map<int, std::uint32_t>{{1111, 2}, {2222, 3}}));
}

TEST_F(EnterCodeTest, ModesWithoutCheckCloseWithEscape) {
    for (const std::uint32_t mode : {0u, 5u, 99u}) {
        menu.ClearReceived();
        entry->OpenCode(u"Code", mode, 1234, 0, true);
        Key(GuiKey::F4, GuiMsg::KeyUp);
        EXPECT_FALSE(IsOpen(entry.get()));
        // The release code passed in plays no part here: confirming gives evEscape, not
        // evCodeValid.
        EXPECT_EQ(Answers(), std::vector<int16_t>{evEscape::kId});
    }
}

TEST_F(EnterCodeTest, TheFourthDigitChecksAndTheFieldNeverShowsADigit) {
    entry->OpenCode(u"Release code", 1, 1234, 0, true);
    EXPECT_EQ(TextOf(entry->Field()), u"****");
    // A key without a parent is not in the toolkit's tree, so sign and comma cannot be clicked.
    EXPECT_EQ(entry->Key(CEditInt::kPlusKey)->Parent(), nullptr);
    EXPECT_EQ(entry->Key(CEditInt::kCommaKey)->Parent(), nullptr);
    for (const char16_t c : std::u16string(u"123")) {
        Key(c);
        EXPECT_EQ(TextOf(entry->Field()), u"****");
    }
    // TextOf gives the masked text, GetShownText the digits behind it. The fourth place still
    // holds its starting 0.
    EXPECT_EQ(std::u16string(entry->Field()->GetShownText()), u"1230");
    Key(GuiKey::Delete);  // "del"
    EXPECT_EQ(TextOf(entry->Field()), u"****");
    EXPECT_EQ(std::u16string(entry->Field()->GetShownText()), u"0000");
    EXPECT_EQ(entry->Cursor(), 0);
    for (const char16_t c : std::u16string(u"999")) Key(c);
    EXPECT_TRUE(Answers().empty());
    Key(u'9');  // the fourth digit checks at once
    EXPECT_TRUE(IsOpen(entry.get()));
    ASSERT_TRUE(IsOpen(entry->MessageBox()));
    EXPECT_EQ(MemoText(entry->MessageBox()), u"Invalid code!");
    EXPECT_EQ(std::u16string(entry->Field()->GetShownText()), u"0000");
    Press(GuiKey::Enter);
    EXPECT_FALSE(IsOpen(entry->MessageBox()));
    EXPECT_EQ(entry->Cursor(), 0);
    for (const char16_t c : std::u16string(u"1234")) Key(c);
    EXPECT_FALSE(IsOpen(entry.get()));
    ASSERT_EQ(Answers(), std::vector<int16_t>{evCodeValid::kId});
    EXPECT_EQ(menu.Last<evCodeValid>()->accessLevel, 0u);
    // A release code of 0: "0000" confirmed at once is the release code.
    menu.ClearReceived();
    entry->OpenCode(u"Release code", 1, 0, 0, true);
    Key(GuiKey::F4, GuiMsg::KeyUp);
    EXPECT_FALSE(IsOpen(entry->MessageBox()));
    EXPECT_FALSE(IsOpen(entry.get()));
    ASSERT_EQ(Answers(), std::vector<int16_t>{evCodeValid::kId});
    EXPECT_EQ(menu.Last<evCodeValid>()->accessLevel, 0u);
}

TEST_F(EnterCodeTest, BadInputUnlocksNothingAndTheCodeIsNotKept) {
    entry->OpenCode(u"Service code", 3, 0, 0, true);
    // The counter is wider than the 16-bit key codes, so the loop can pass 0xFFFF and end. Steps
    // of 3 from 0 would hit the digits 0, 3, 6 and 9 (48, 51, 54, 57), hence the skip below.
    for (std::uint32_t c = 0; c <= 0xFFFF; c += 3) {
        if (c >= u'0' && c <= u'9') continue;
        GuiMessage m = KeyMessage(static_cast<uint16_t>(c));
        m.Target = entry.get();
        entry->Message(&m);
    }
    for (int i = 0; i < 100; ++i) tk.queue->PushMessage(KeyMessage(GuiKey::Tab));
    tk.Drain();
    for (const int32_t step : {INT_MIN, INT_MAX}) Wheel(entry.get(), step);
    EXPECT_TRUE(menu.Last<evCodeValid>() == nullptr);
    while (IsOpen(entry->MessageBox())) Press(GuiKey::Enter);
    for (const char16_t c : std::u16string(u"0587")) Key(c);
    ASSERT_NE(menu.Last<evCodeValid>(), nullptr);
    EXPECT_EQ(menu.Last<evCodeValid>()->accessLevel, 2u);
    EXPECT_EQ(std::u16string(entry->Field()->GetShownText()), u"0000");  // the accepted code is not kept
    EXPECT_EQ(entry->Text(), u"0000");
}

}  // namespace
}  // namespace vt::menus::test
