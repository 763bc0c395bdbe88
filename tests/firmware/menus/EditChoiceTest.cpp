// The choice editor: the entries a handler allows with the stored value
// selected and the cancel entry last, yes/no values, the keys and the wheel
// around the ends, the window fitted to short lists, the handler's refusal,
// the list help of the editor base, and the soft keys.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/EditorTestSupport.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CVertList.hpp"

namespace vt::menus::test {
namespace {

using namespace vt::params;

// Drives a CEditChoice over a small module of six parameters, five of them tied to one of two
// lists, four of them with handler functions bound. A test stores raw values, opens the editor on
// a parameter and an instance, then sends keys, clicks or wheel steps. What it checks is the entry
// list, the answers the menu received and the value and changed byte in the module. The handlers
// are plain functions, so the refusal code a test wants travels through the global gAnswer, which
// has to be set before OK is given.
const std::uint16_t kValues[] = {3, 5, 0xFFFF, 9, 11};
const char16_t* const kTexts[] = {u"Three", u"Five", u"None", u"Nine", u"Eleven"};
// The empty help of 9 and the text for 0xFFFF are there for the help tests: an entry without help
// is left out, and "none help" would show up if 0xFFFF were taken for an entry.
const char16_t* const kHelps[] = {u"three help", u"five help", u"none help", u"", u"eleven help"};
const char16_t* const kNoHelps[] = {u"", u"", u"", u"", u""};
// All five text slots share one array and so do the help slots, so the expected texts do not
// depend on which slot is picked.
const ListDesc kList{5, kValues, {kTexts, kTexts, kTexts, kTexts, kTexts}, {kHelps, kHelps, kHelps, kHelps, kHelps}};

// Filled by SetUp with 100 to 119 and L0 to L19. kLongList keeps only the addresses, so it can be
// const and defined before the contents exist.
std::uint16_t kLongValues[20];
const char16_t* kLongTexts[20];
const ListDesc kLongList{20,
                         kLongValues,
                         {kLongTexts, kLongTexts, kLongTexts, kLongTexts, kLongTexts},
                         {kNoHelps, kNoHelps, kNoHelps, kNoHelps, kNoHelps}};
// The position here is the number SetUp writes into a parameter's list field: 0 for the short
// list, 1 for the long one.
const ListDesc* const kLists[] = {&kList, &kLongList};

std::uint16_t AllowAllBut5(std::uint16_t, std::uint16_t value) { return value == 5 ? 0 : 1; }
std::uint16_t AllowNone(std::uint16_t, std::uint16_t) { return 0; }
std::uint16_t AllowTwo(std::uint16_t, std::uint16_t value) { return value == 9 ? 2 : 1; }  // only exactly 1 counts
// Refuses 5 with a nonzero answer, so a check for "not 0" would wrongly offer it.
std::uint16_t TwoForFive(std::uint16_t, std::uint16_t value) { return value == 5 ? 2 : 1; }
// Returns a valid pointer to an empty text, which is a different case from the nullptr of OwnText;
// both must fall back to the list's text.
const char16_t* EmptyText(std::uint16_t, std::uint16_t, std::uint16_t, char16_t* buffer) {
    buffer[0] = 0;
    return buffer;
}
// Gives a text for 11 alone; for the other values nullptr leaves the list's text in place.
const char16_t* OwnText(std::uint16_t, std::uint16_t value, std::uint16_t capacity, char16_t* buffer) {
    return value == 11 ? CopyBounded(u"Own eleven", buffer, capacity) : nullptr;
}
// 1 accepts the input, and 180 makes the editor show "Invalid code!". Being global it outlives a
// test, hence the reset in SetUp.
std::uint16_t gAnswer = 1;
std::uint16_t Refuse(std::uint16_t, const void*) { return gAnswer; }

// Holds the editor and the indexes of its parameters. An index becomes a record through Param(),
// and the same index picks the handlers, the stored value and the changed byte.
class EditChoiceTest : public EditorTest {
protected:
    std::int16_t list, yesNo, none, texts, longList, twos;
    std::unique_ptr<CEditChoice> editor;

    void SetUp() override {
        EditorTest::SetUp();
        // Static because kLongTexts keeps the c_str() pointers after SetUp has returned.
        static const std::u16string names[20] = {u"L0",  u"L1",  u"L2",  u"L3",  u"L4",  u"L5",  u"L6",
                                                 u"L7",  u"L8",  u"L9",  u"L10", u"L11", u"L12", u"L13",
                                                 u"L14", u"L15", u"L16", u"L17", u"L18", u"L19"};
        for (int i = 0; i < 20; ++i) {
            kLongValues[i] = static_cast<std::uint16_t>(100 + i);
            kLongTexts[i] = names[i].c_str();
        }
        const std::int16_t node = module.AddNode("NODE", 2);
        list = module.AddParam("A_LIST", kListValue, 2, node);
        yesNo = module.AddParam("B_YESNO", kYesNo, 1, node);
        none = module.AddParam("C_NONE", kListValue, 2, node);
        texts = module.AddParam("D_TEXTS", kListValue, 2, node);
        longList = module.AddParam("E_LONG", kListValue, 2, node);
        twos = module.AddParam("F_TWOS", kListValue, 2, node);
        // yesNo gets no list: its two entries come from the editor's own texts.
        for (const std::int16_t p : {list, none, texts, twos}) module.At(p).list = 0;
        module.At(longList).list = 1;
        module.SetLists(kLists);
        FinishModule();
        gAnswer = 1;
        // Handlers are bound after FinishModule, when the parameters are complete. list gets a
        // filter and the validator, none a filter that allows nothing, texts an empty text, twos
        // both a filter and a text.
        BoundHandlers()[Param(list)].isEntryAllowed = &AllowAllBut5;
        BoundHandlers()[Param(list)].validateInput = &Refuse;
        BoundHandlers()[Param(none)].isEntryAllowed = &AllowNone;
        BoundHandlers()[Param(texts)].getEntryText = &EmptyText;
        BoundHandlers()[Param(twos)].isEntryAllowed = &AllowTwo;
        BoundHandlers()[Param(twos)].getEntryText = &OwnText;
        editor = std::make_unique<CEditChoice>(menuWindow, 110, 60, 400, 400, &format, CEditChoice::kMaxEntries,
                                               &softKeys, 0);
        Link(*editor);
    }
    void TearDown() override {
        // The editor was built with the base's window, format and soft keys, so it has to go
        // before the base takes those down.
        editor.reset();
        EditorTest::TearDown();
    }
    void Open(std::int16_t index, std::uint16_t instance = 0) {
        editor->Open(Param(index), instance, u"Choice", true);
        // Handles what Open left in the queue, so the checks that follow see the finished window.
        tk.Drain();
    }
    // Includes the cancel entry, so a list with three allowed values yields four texts.
    std::vector<std::u16string> Entries() const {
        std::vector<std::u16string> texts;
        for (int i = 0; i < editor->EntryCount(); ++i) texts.emplace_back(editor->Item(i)->ItemText());
        return texts;
    }
    std::vector<std::uint16_t> Ids() const {
        std::vector<std::uint16_t> ids;
        for (int i = 0; i < editor->EntryCount(); ++i) ids.push_back(editor->Item(i)->ItemId());
        return ids;
    }
    static constexpr const char16_t* kCancel = u"\u2717";
    // Index 0 is F1 and index 3 is F4. The key is sent as KeyUp, the message the tests use for the
    // soft keys.
    void SoftKey(int index) { Key(static_cast<uint16_t>(GuiKey::F1 + index), GuiMsg::KeyUp); }
};

// With 5 forbidden and 0xFFFF no entry, 3, 9 and 11 remain, so the stored 9 sits at index 1
// although it is the fourth value of the list.
TEST_F(EditChoiceTest, OffersTheAllowedEntriesWithTheStoredValueSelected) {
    StoreRaw<std::uint16_t>(list, 1, 9);
    Open(list, 1);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Three", u"Nine", u"Eleven", kCancel}));
    // The last 3 is the id of the cancel entry. It equals the id of the first entry here, so an id
    // alone does not tell the two apart.
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{3, 9, 11, 3}));
    EXPECT_EQ(editor->SelectedIndex(), 1);
    EXPECT_EQ(Focus(), editor->OkButton());
    // No parent means the button is not part of the window; cancel and help are reached through
    // the soft keys.
    EXPECT_EQ(editor->CancelButton()->Parent(), nullptr);
    EXPECT_EQ(editor->HelpButton()->Parent(), nullptr);
    // A stored value that is not offered selects the first entry.
    StoreRaw<std::uint16_t>(list, 0, 5);
    Open(list, 0);
    EXPECT_EQ(editor->SelectedIndex(), 0);
    // Only an answer of exactly 1 allows; a handler's empty text gives the list's own.
    Open(twos);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Three", u"Five", u"Own eleven", kCancel}));
    Open(texts);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Three", u"Five", u"Nine", u"Eleven", kCancel}));
}

// The editor's help is the help window's: an entry is offered only when its
// check answers exactly 1, under the text its handler gives.
TEST_F(EditChoiceTest, HelpListsTheEntriesTheChoiceOffers) {
    // Must replace AllowTwo before Open. Now 5 drops out, while 9 is offered but has no help,
    // which leaves 3 and 11 in the help text.
    BoundHandlers()[Param(twos)].isEntryAllowed = &TwoForFive;
    Open(twos);
    editor->ShowHelp();
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_EQ(MemoText(editor->MessageBox()), u"\n\n\"Three\": three help\n\n\"Own eleven\": eleven help");
    char16_t built[CHelp::kHelpLength + 1] = {};
    // Builds the text a second time without the editor, from the same record, list and handlers,
    // to prove that both ways agree.
    CHelp::BuildParamHelp(*Param(twos), &kList, &BoundHandlers()[Param(twos)], kEnglish, built);
    EXPECT_EQ(MemoText(editor->MessageBox()), built);
    Press(GuiKey::Enter);
}

TEST_F(EditChoiceTest, OkStoresTheChoiceAndTheCancelEntryStoresNothing) {
    // Instance 1 still holds 0, which is not offered, so the selection starts at index 0 and two
    // steps down reach 11 at index 2.
    Open(list, 1);
    Key(GuiKey::Down);
    Key(GuiKey::Down);
    Press(GuiKey::Enter);  // on the OK button
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(Stored<std::uint16_t>(list, 1), 11);
    EXPECT_EQ(ChangedByte(list, 1), 1);
    // Instance 0 must stay untouched when instance 1 is stored.
    EXPECT_EQ(Stored<std::uint16_t>(list, 0), 0);

    // Answers pile up over the test, so they are cleared before the next editor is opened.
    menu.ClearReceived();
    Open(none);
    EXPECT_EQ(Entries(), std::vector<std::u16string>{kCancel});
    // The cancel entry is the only one and therefore selected: even the OK soft key then answers
    // with escape.
    Key(GuiKey::F4, GuiMsg::KeyUp);
    EXPECT_EQ(Answers(), std::vector<int16_t>{evEscape::kId});
    EXPECT_EQ(ChangedByte(none, 0), 0);

    menu.ClearReceived();
    // 7 is neither 0 nor 1. It opens as Yes, and OK then writes a plain 1 and marks the value as
    // changed.
    StoreRaw<std::uint8_t>(yesNo, 0, 7);
    Open(yesNo);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"No", u"Yes", kCancel}));
    EXPECT_EQ(editor->SelectedIndex(), 1);
    Click(editor->OkButton());
    EXPECT_EQ(Answers(), std::vector<int16_t>{evReturn::kId});
    EXPECT_EQ(Stored<std::uint8_t>(yesNo, 0), 1);
    EXPECT_EQ(ChangedByte(yesNo, 0), 1);
}

TEST_F(EditChoiceTest, TheSelectionWrapsAtBothEnds) {
    Open(list);
    const int last = editor->EntryCount() - 1;
    // The steps build on each other, so their order matters. With three values and the cancel
    // entry, last is 3. A wheel step wraps only from an end; from elsewhere it stops there: 2 at
    // index 3 gives 0, INT_MAX at index 2 gives 3, INT_MIN at index 3 gives 0.
    const struct {
        std::function<void()> action;
        int expected;
    } steps[] = {
        {[&] { Key(GuiKey::Up); }, last},
        {[&] { Key(GuiKey::Down); }, 0},
        {[&] { Key(GuiKey::Left); }, last},
        {[&] { Key(GuiKey::Right); }, 0},
        {[&] { Wheel(editor.get(), -1); }, last},
        {[&] { Wheel(editor.get(), 2); }, 0},  // at the end: the other end
        {[&] { Wheel(editor.get(), 2); }, 2},
        {[&] { Wheel(editor.get(), 0); }, 2},
        {[&] { Wheel(editor.get(), INT_MAX); }, last},
        {[&] { Wheel(editor.get(), INT_MIN); }, 0},
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(editor->SelectedIndex(), step.expected);
    }
    // Moving the selection alone neither answers the menu nor touches the stored value.
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(ChangedByte(list, 0), 0);
}

TEST_F(EditChoiceTest, TheWindowFitsShortListsAndScrollsLongOnes) {
    Open(yesNo);
    const int line = editor->LineHeight();
    // No, Yes and cancel make three lines, and the list is two pixels higher than its lines.
    EXPECT_EQ(editor->List()->Full.Height(), 3 * line + 2);
    EXPECT_EQ(editor->List()->VerticalBar(), nullptr);
    const int centreY = (editor->Full.Top + editor->Full.Bottom) / 2;
    EXPECT_NEAR(centreY, 239, 1);
    EXPECT_GT(editor->OkButton()->Full.Top, editor->List()->Full.Bottom);
    EXPECT_LT(editor->OkButton()->Full.Bottom, editor->Client.Bottom);
    Open(none);  // one entry: still two lines high
    EXPECT_EQ(editor->List()->Full.Height(), 2 * line + 2);
    Open(longList);
    // Twenty values and the cancel entry.
    EXPECT_EQ(editor->EntryCount(), 21);
    EXPECT_GT(editor->EntryCount(), editor->VisibleLines());
    EXPECT_EQ(editor->Full.Height(), editor->FullWindowArea().Height());
    EXPECT_EQ(editor->List()->Full.Height(), editor->VisibleLines() * line + 2);
    EXPECT_NE(editor->List()->VerticalBar(), nullptr);
}

TEST_F(EditChoiceTest, ARefusalShowsTheHandlersTextAndKeepsTheSelection) {
    // Set before OK, because the validator is asked when the choice is confirmed.
    gAnswer = 180;
    Open(list);
    Key(GuiKey::Down);
    Key(GuiKey::F4, GuiMsg::KeyUp);
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_EQ(MemoText(editor->MessageBox()), u"Invalid code!");
    EXPECT_TRUE(Answers().empty());
    // This Enter closes the message box; the editor below stays open with Nine still selected.
    Press(GuiKey::Enter);
    EXPECT_FALSE(IsOpen(editor->MessageBox()));
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_EQ(editor->SelectedIndex(), 1);
    EXPECT_EQ(ChangedByte(list, 0), 0);
}

TEST_F(EditChoiceTest, SoftKeysAndTheListHelpOfAllowedEntries) {
    Open(list);
    EXPECT_EQ(menuWindow->SoftKeyCode(0), 1005);
    // The second soft key is empty, and pressing F2 below must leave the editor open.
    EXPECT_EQ(menuWindow->SoftKeyCode(1), 0);
    EXPECT_EQ(menuWindow->SoftKeyCode(2), 1013);
    EXPECT_EQ(menuWindow->SoftKeyCode(3), 1003);
    Key(GuiKey::F1 + 1, GuiMsg::KeyUp);
    EXPECT_TRUE(IsOpen(editor.get()));
    Key(GuiKey::F1 + 2, GuiMsg::KeyUp);
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    EXPECT_EQ(TitleOf(editor->MessageBox()), u"Help");
    // 5 is forbidden, 0xFFFF is no entry, 9 has no help.
    EXPECT_EQ(MemoText(editor->MessageBox()), u"\n\n\"Three\": three help\n\n\"Eleven\": eleven help");
    Press(GuiKey::Enter);
    Key(GuiKey::F1, GuiMsg::KeyUp);
    EXPECT_FALSE(IsOpen(editor.get()));
    EXPECT_EQ(Answers(), std::vector<int16_t>{evEscape::kId});
}

TEST_F(EditChoiceTest, ACapacityAbove123IsAProgrammingError) {
    // The threadsafe style runs the child process from the start of the test binary rather than
    // going on after a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CEditChoice(menuWindow, 0, 0, 400, 400, &format, 124, &softKeys, 0), "internal check failed");
}

TEST_F(EditChoiceTest, AShortListOverTheMenu) {
    // Fixes the selection, so the picture does not depend on a default.
    StoreRaw<std::uint16_t>(list, 0, 9);
    Open(list);
    tk.PaintAll();
    ExpectScreenGolden(tk, "choice_editor.bmp");
}

TEST_F(EditChoiceTest, BadInputStoresNothingAndTextsFollowTheLanguage) {
    Open(list);
    // The counter is 32 bits wide: a 16-bit one would wrap after 0xFFFF and the loop would not
    // end.
    for (std::uint32_t c = 0; c <= 0xFFFF; c += 5) {
        // These keys close the editor or open its help, which would end the run early.
        if (c == GuiKey::Escape || (c >= GuiKey::F1 && c <= GuiKey::F4)) continue;
        for (const uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage m = KeyMessage(static_cast<uint16_t>(c), 0, type);
            m.Target = editor.get();
            // Handed straight to the editor, past the queue and the focus.
            editor->Message(&m);
        }
    }
    // Queued without draining in between, so the editor meets a full backlog at once.
    for (int i = 0; i < 100; ++i) tk.queue->PushMessage(KeyMessage(GuiKey::Down));
    tk.Drain();
    for (const int32_t step : {INT_MIN, INT_MAX, 0}) Wheel(editor.get(), step);
    EXPECT_TRUE(IsOpen(editor.get()));
    EXPECT_EQ(ChangedByte(list, 0), 0);
    // Closes the editor so that the language change is met by a fresh Open.
    SoftKey(0);
    format.language = kGerman;
    Open(yesNo);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{std::u16string(GuiText(kGerman, 15)),
                                                      std::u16string(GuiText(kGerman, 14)), kCancel}));
    EXPECT_NE(Entries()[0], u"No");
}

TEST_F(EditChoiceTest, HelpStopsAt1500Units) {
    // Static because the record keeps the bare pointer.
    static const std::u16string longHelp(2000, u'h');
    Record& r = module.At(list);
    for (auto& text : r.help.text) text = longHelp.c_str();
    Open(list);
    Key(static_cast<uint16_t>(GuiKey::F1 + 2), GuiMsg::KeyUp);
    ASSERT_TRUE(IsOpen(editor->MessageBox()));
    // The parameter's own help comes first and uses up the limit, so nothing of the entries' help
    // is left in the text.
    EXPECT_EQ(MemoText(editor->MessageBox()), longHelp.substr(0, 1500));
    for (auto& text : r.help.text) text = nullptr;
}

}  // namespace
}  // namespace vt::menus::test
