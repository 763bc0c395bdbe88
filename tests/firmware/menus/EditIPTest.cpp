// The address editor: the text of four three-digit groups, the cursor stops
// and the first digits of a group, confirming by the last digit, "del", a
// group above 255, the handler's refusal, and the real subnet mask check.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/menus/CEditIP.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "tests/firmware/menus/SetupRecordSnapshot.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;
using Address = std::array<std::uint8_t, 4>;

int gCalls = 0;
// Only the call count is reset for each test; these bytes keep the last address seen, so they mean
// something only after the handler has run.
Address gSeen{};
// The handler receives the address as four raw bytes, first group first. Its answer 1 accepts the
// value; any address starting with 10 gets 40, which the editor shows as the GUI text with that
// id.
std::uint16_t RefuseTen(std::uint16_t, const void* value) {
    ++gCalls;
    std::memcpy(gSeen.data(), value, 4);
    return gSeen[0] == 10 ? 40 : 1;
}

// The fixture holds two address parameters that differ only in their handler: plain has none of
// its own, checked is bound to RefuseTen. Comparing the two shows which refusals come from the
// editor itself and which from the handler.
class EditIPTest : public EditorTest {
protected:
    std::int16_t plain, checked;
    std::unique_ptr<CEditIP> editor;

    void SetUp() override {
        EditorTest::SetUp();
        format.language = kEnglish;
        const std::int16_t node = module.AddNode("NODE", 2);
        plain = module.AddParam("A_ADDR", kIpAddress, 4, node);
        checked = module.AddParam("B_CHECKED", kIpAddress, 4, node);
        // The parameters are declared before the module is finished, and the handler is bound
        // afterwards through the finished parameter's record.
        FinishModule();
        gCalls = 0;
        BoundHandlers()[Param(checked)].validateInput = &RefuseTen;
        editor = std::make_unique<CEditIP>(menuWindow, 100, 60, 300, 411, &format, &softKeys, 0);
        Link(*editor);
    }
    void TearDown() override {
        // The editor was built on the base fixture's window, so it goes before the base takes that
        // down.
        editor.reset();
        EditorTest::TearDown();
    }
    void Open(std::int16_t index, std::uint16_t instance = 0) {
        editor->Open(Param(index), instance, u"Address", true);
        tk.Drain();
    }
    // The pad stores '1' to '9' at 0 to 8 and '0' behind them at 9.
    CButton* DigitKey(char16_t digit) const { return editor->Key(digit == u'0' ? 9 : digit - u'1'); }
    void Tap(std::u16string_view digits) {
        for (const char16_t c : digits) Click(DigitKey(c));
    }
    // Soft keys act on release, hence KeyUp. Index 0 leaves without storing, 1 steps back and 2
    // steps forward.
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
    std::string EnabledDigits() const {
        std::string digits;
        for (char16_t d = u'0'; d <= u'9'; ++d)
            if (DigitKey(d)->IsEnabled()) digits.push_back(static_cast<char>(d));
        return digits;
    }
};

TEST_F(EditIPTest, GroupsOfThreeDigitsWithStopsOnlyAtDigits) {
    StoreRaw(plain, 0, Address{192, 168, 1, 10});
    Open(plain);
    EXPECT_EQ(editor->Text(), u"192.168.001.010");
    // An address needs no sign and its dots are skipped, so these three keys exist but are not
    // attached to the window.
    for (const int index : {CEditInt::kPlusKey, CEditInt::kMinusKey, CEditInt::kCommaKey})
        EXPECT_EQ(editor->Key(index)->Parent(), nullptr);
    std::vector<std::uint16_t> stops;
    std::string firstDigits;
    for (int i = 0; i < 12; ++i) {
        stops.push_back(editor->Cursor());
        // With three digits and a dot per group, the groups start at 0, 4, 8 and 12, the multiples
        // of 4.
        if (editor->Cursor() % 4 == 0) firstDigits += EnabledDigits() + " ";
        // Eleven moves visit all twelve stops; a twelfth would go past the last one, at 14.
        if (i < 11) SoftKey(2);
    }
    EXPECT_EQ(stops, (std::vector<std::uint16_t>{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}));
    EXPECT_EQ(firstDigits, "012 012 012 012 ");
    SoftKey(1);
    EXPECT_EQ(editor->Cursor(), 13);
    // Position 13 is the middle digit of a group. Every digit is offered there even behind a 2, so
    // a number such as 299 can be typed and has to be caught on confirming.
    EXPECT_EQ(EnabledDigits(), "0123456789");
    Key(u'3');  // a typed digit follows the same keys
    EXPECT_EQ(editor->Text(), u"192.168.001.030");
    EXPECT_EQ(editor->Cursor(), 14);
    SoftKey(0);
    EXPECT_EQ(Stored<Address>(plain, 0), (Address{192, 168, 1, 10}));
}

TEST_F(EditIPTest, TypingFillsGroupByGroupAndTheLastDigitConfirms) {
    StoreRaw(plain, 1, Address{192, 168, 1, 10});
    Open(plain, 1);
    // Three digits fill positions 0 to 2, and the cursor then jumps over the dot at 3.
    Tap(u"100");
    EXPECT_EQ(editor->Cursor(), 4);
    Key(u'9');  // a group starts with 0 to 2
    EXPECT_EQ(editor->Cursor(), 4);
    // These nine digits fill the groups 010, 002 and 254. The last one lands on position 14 and
    // confirms without OK.
    Tap(u"010002254");
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    // Leading zeros are only padding: 010 is read as decimal 10.
    EXPECT_EQ(Stored<Address>(plain, 1), (Address{100, 10, 2, 254}));
    EXPECT_EQ(ChangedByte(plain, 1), 1);
    EXPECT_EQ(ChangedByte(plain, 0), 0);
}

TEST_F(EditIPTest, DelClearsTheAddressAndKeepsTheCursor) {
    StoreRaw(plain, 0, Address{192, 168, 1, 10});
    Open(plain);
    // Five moves from 0 stop at 1, 2, 4, 5 and 6, the last digit of the second group.
    for (int i = 0; i < 5; ++i) SoftKey(2);
    ASSERT_EQ(editor->Cursor(), 6);
    Click(editor->Key(CEditInt::kDelKey));
    EXPECT_EQ(editor->Text(), u"000.000.000.000");
    EXPECT_EQ(editor->Cursor(), 6);
    // Clearing changed only the edited text, so leaving now keeps the stored address.
    SoftKey(0);
    EXPECT_EQ(Stored<Address>(plain, 0), (Address{192, 168, 1, 10}));
}

TEST_F(EditIPTest, AGroupAbove255IsRefusedBeforeTheHandler) {
    // Both parameters are tried to show that the range check does not depend on a handler, and
    // that it comes first where there is one.
    for (const std::int16_t param : {plain, checked}) {
        SCOPED_TRACE(param);
        StoreRaw(param, 0, Address{1, 2, 3, 4});
        Open(param);
        // Each digit of 299 is accepted by itself, since 2 may start a group; the refusal comes
        // only when the twelfth digit confirms.
        Tap(u"299000000001");
        EXPECT_TRUE(IsOpen(editor.get()));
        EXPECT_TRUE(editor->IsMessageBoxOpen());
        EXPECT_EQ(MemoText(editor->MessageBox()), u"Value must be <= 255.");
        EXPECT_EQ(gCalls, 0);
        EXPECT_TRUE(Answers().empty());
        // Enter closes the message box, and the editor starts again at the first digit.
        Key(GuiKey::Enter);
        EXPECT_EQ(editor->Cursor(), 0);
        SoftKey(0);
        // Leaving the editor sends an answer of its own, which would break the next round's check
        // for no answers.
        menu.ClearReceived();
        EXPECT_EQ(Stored<Address>(param, 0), (Address{1, 2, 3, 4}));
        EXPECT_EQ(ChangedByte(param, 0), 0);
    }
    // A parsed address reaches the handler; its refusal keeps the editor open.
    Open(checked);
    Tap(u"010000000001");
    EXPECT_EQ(gSeen, (Address{10, 0, 0, 1}));
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_EQ(MemoText(editor->MessageBox()), GuiText(kEnglish, 40));
    Key(GuiKey::Enter);
    // After the refusal the cursor is back at 0, so twelve new digits replace the whole address.
    // Its first group is 11, which RefuseTen accepts.
    Tap(u"011000000001");
    EXPECT_EQ(Stored<Address>(checked, 0), (Address{11, 0, 0, 1}));
}

TEST_F(EditIPTest, BadInputStoresOnlyParsedAddresses) {
    StoreRaw(plain, 0, Address{1, 2, 3, 4});
    // The fixed seed gives the same sequence of keys in every run, so a failure can be repeated.
    // The unsigned arithmetic may wrap.
    std::uint32_t seed = 5;
    for (int round = 0; round < 30; ++round) {
        Open(plain);
        for (int i = 0; i < 40 && IsOpen(editor.get()); ++i) {
            seed = seed * 1103515245u + 12345u;
            // Key can return null for an index, so the result is tested before it is pressed.
            if (CButton* key = editor->Key(static_cast<int>((seed >> 8) % CEditInt::kKeyCount)))
                key->CheckSendSignal(4);
            if (i % 5 == 0) Key(static_cast<uint16_t>(seed >> 16));
            // The wheel gets the extreme steps in turn: INT_MAX at i = 0 and 22, INT_MIN at 11 and
            // 33.
            if (i % 11 == 0) Wheel(editor.get(), i % 2 ? INT_MIN : INT_MAX);
        }
        tk.Drain();
        // An open message box is closed first, so that the soft key after it reaches the editor.
        if (editor->IsMessageBoxOpen()) Key(GuiKey::Enter);
        if (IsOpen(editor.get())) SoftKey(0);
        const std::u16string text = editor->Text();
        // Twelve digits and three dots make 15 characters. This is an ASSERT because the next
        // check indexes into the text.
        ASSERT_EQ(text.size(), 15u);
        EXPECT_EQ(text[3], u'.');
    }
}

// The real setup module's subnet mask with its own check.
TEST_F(EditIPTest, TheSubnetMaskIsCheckedByItsHandler) {
    SetupLock lock = LockSetup();
    ModuleState* state = StateOf(SetupModule());
    ASSERT_NE(state, nullptr);
    const ModuleFormat savedFormat = state->format;
    const std::vector<std::byte> savedValues(state->record.Bytes().begin(), state->record.Bytes().end());
    // The destructor puts the real module back even when an ASSERT returns early. It is declared
    // after the lock and after both copies, so it runs before them on the way out: the copies
    // still exist and the lock is still held.
    struct Restore {
        ModuleState* state;
        const ModuleFormat& format;
        const std::vector<std::byte>& values;
        ~Restore() {
            state->format = format;
            std::copy(values.begin(), values.end(), state->record.Bytes().begin());
        }
    } restore{state, savedFormat, savedValues};
    state->format.language = kEnglish;
    CMenuFkts setup(&state->format, &state->record, 0);
    const Record* subnet = setup.FindParameter("SUBNET");
    ASSERT_NE(subnet, nullptr);
    // Earlier tests may have left the mask at the value typed below.
    const std::uint8_t other[4] = {255, 255, 0, 0};
    setup.SetValueIP(subnet, 0, other);
    // The snapshot is taken after the other mask is set, so that only what the editor stores
    // counts as a difference.
    const SetupRecordSnapshot before(*state);
    // The editor runs on the GUI side, which never waits for the GUI lock
    // under the setup lock; only the direct look at the model holds it.
    lock.unlock();
    {
        // The inner scope destroys this editor before the lock is taken again.
        CEditIP real(menuWindow, 100, 60, 300, 411, &state->format, &softKeys, 0);
        real.SetItsCMenu(&menu);
        real.SetItsCMenuFkts(&setup);
        real.Open(subnet, 0, u"Subnet", true);
        tk.Drain();
        auto tap = [&](std::u16string_view digits) {
            for (const char16_t c : digits) Click(real.Key(c == u'0' ? 9 : c - u'1'));
        };
        // Each group is within 255, so the editor's own range check passes; the handler refuses
        // the mask because ones follow zeros.
        tap(u"255255000255");
        EXPECT_TRUE(real.IsMessageBoxOpen());
        EXPECT_EQ(MemoText(real.MessageBox()), u"Invalid Subnetmask!");
        Key(GuiKey::Enter);
        tap(u"255255255000");
        EXPECT_FALSE(IsOpen(&real));
        std::uint8_t stored[4] = {};
        setup.GetValueIP(subnet, 0, &stored);
        EXPECT_EQ(Address(std::to_array(stored)), (Address{255, 255, 255, 0}));
    }
    lock.lock();
    // Apart from instance 0 of the subnet mask, the record must be as it was in the snapshot.
    before.ExpectOnly({{subnet, 0}});
}

}  // namespace
}  // namespace vt::menus::test
