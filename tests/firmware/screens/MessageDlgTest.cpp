// The message boxes: the sizes and their line fitting, the button rows and
// default focus, the soft keys of the window behind, keys, wheel and soft
// keys, the icon and title rules, and the answers of the reactive variant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CMessageDlg.hpp"
#include "firmware/screens/CMessageDlg2.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

class Owner : public RecordingReceiver {};

const char16_t* kShortText = u"Delete the memory?";
constexpr uint8_t kEn = vt::params::kEnglish;

// Each line, the last one too, ends with a line feed. The letters start again at A after 26 lines.
std::u16string LongText(int lines) {
    std::u16string text;
    for (int i = 0; i < lines; ++i) text += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\n";
    return text;
}

// The fixture owns the screen and lends the box the address of behind, not its value, so a test
// can change the window behind between two shows. Boxes come from MakeBox, and the test that made
// one deletes it before TearDown removes the screen.
class MessageDlgTest : public ScreenTest {
protected:
    CBasicWindow* screen = nullptr;
    CBasicWindow* behind = nullptr;  // the window whose soft keys the box uses
    Owner owner;

    void SetUp() override {
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        behind = screen;
    }
    void TearDown() override {
        tk.Drain();
        tk.pm->Remove(screen, false);
        delete screen;
    }
    // The caller owns the box and closes it before deleting it. The first pair of numbers asks for
    // the large size, the second for the small one.
    CMessageDlg2* MakeBox(RtReactive* answerTo) {
        return new CMessageDlg2(600, 350, 500, 250, &format, &behind, "cEditor->cMsgDlg", 0, answerTo);
    }
    // All four buttons exist whatever the set is, so a pointer alone proves nothing: a shown
    // button is attached and has the box as its parent.
    static bool IsShown(CMessageDlg* box, uint16_t id) {
        CButton* button = box->Button(id);
        return button && button->IsAttached() && button->Parent() == box;
    }
    // A key as the box's handler gets it; what it queues runs after.
    void Key(CMessageDlg* box, uint16_t key, uint16_t type) {
        GuiMessage m = KeyMessage(key, 0, type);
        m.Target = box;
        box->Message(&m);
        tk.Drain();
    }
    void Wheel(CMessageDlg* box, int32_t step) {
        GuiMessage wheel(box, GuiMsg::Wheel);
        wheel.SetValue(step);
        box->Message(&wheel);
        tk.Drain();
    }
    // The codes are read from the window behind, in slot order from the left key to the right one,
    // with 0 for a slot without a function.
    std::vector<int32_t> SoftKeys() const {
        std::vector<int32_t> codes;
        for (int i = 0; i < 4; ++i) codes.push_back(screen->SoftKeyCode(i));
        return codes;
    }
};

// The asked height is cut until whole lines fit. Every size here is 97 pixels plus 26 per line: of
// 350, 253 are left for text, which gives 9 lines and a height of 331 (74 to 404, edges included).
// Likewise 250 gives 5 lines and 227. The small width of 300 grows to 362, which still holds the
// widest button row of 347 pixels.
TEST_F(MessageDlgTest, SizesFitWholeLinesAndAreCentred) {
    const struct {
        int16_t w, h, sw, sh;
        GuiArea large, small;
        int largeLines, smallLines;
    } cases[] = {
        {600, 350, 500, 250, GuiArea(100, 74, 699, 404), GuiArea(150, 126, 649, 352), 9, 5},
        {760, 420, 400, 300, GuiArea(20, 35, 779, 443), GuiArea(200, 100, 599, 378), 0, 0},
        {600, 350, 300, 250, GuiArea(100, 74, 699, 404), GuiArea(219, 126, 580, 352), 9, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " / " + std::to_string(c.sw));
        CMessageDlg box(c.w, c.h, c.sw, c.sh, &format, &behind, "box", 0);
        EXPECT_EQ(box.LargeLayout().dialog, c.large);
        EXPECT_EQ(box.SmallLayout().dialog, c.small);
        EXPECT_EQ(box.Full, c.large);
        EXPECT_EQ(box.Id(), CMessageDlg::kDialogId);
        for (const CMessageDlg::Layout* layout : {&box.LargeLayout(), &box.SmallLayout()}) {
            // From the top of the text to the button row there are 16 pixels besides the lines.
            // What is left must divide by 26, or a line would be cut in half.
            const int measure = layout->buttonRow.Top - layout->textWithIcon.Top - 16;
            EXPECT_EQ(measure % 26, 0);
            EXPECT_EQ(layout->textWithIcon.Left, layout->textWithoutIcon.Left + 40);
            EXPECT_EQ(layout->icon.Width(), 33);
        }
        // Zero in the table means that the line counts of this case aren't checked; the areas
        // above still are.
        if (c.largeLines) {
            EXPECT_EQ((box.LargeLayout().buttonRow.Top - box.LargeLayout().textWithIcon.Top - 16) / 26, c.largeLines);
            EXPECT_EQ((box.SmallLayout().buttonRow.Top - box.SmallLayout().textWithIcon.Top - 16) / 26, c.smallLines);
        }
    }
}

TEST_F(MessageDlgTest, ShortTextSmallLongTextLargeLongerScrolls) {
    CMessageDlg2* box = MakeBox(nullptr);
    box->ShowMessage(kShortText, u"Title", CMessageDlg::kInformation, CMessageDlg::kOk, 0, kEn, true);
    EXPECT_EQ(box->Full, box->SmallLayout().dialog);
    EXPECT_FALSE(box->TextScrolls());
    EXPECT_EQ(box->Parent(), tk.pm);
    box->Close();

    // Seven lines are more than the 5 of the small size and fewer than the 9 of the large one, so
    // the box must grow but not scroll. The thirty lines further down exceed both.
    const std::u16string seven = LongText(7);
    box->ShowMessage(seven.c_str(), u"Title", CMessageDlg::kInformation, CMessageDlg::kOk, 0, kEn, true);
    EXPECT_EQ(box->Full, box->LargeLayout().dialog);
    EXPECT_FALSE(box->TextScrolls());
    box->Close();

    const std::u16string thirty = LongText(30);
    box->ShowMessage(thirty.c_str(), u"Title", CMessageDlg::kInformation, CMessageDlg::kOk, 0, kEn, true);
    tk.Drain();  // what the earlier layouts queued
    EXPECT_EQ(box->Full, box->LargeLayout().dialog);
    ASSERT_TRUE(box->TextScrolls());
    EXPECT_EQ(box->Memo()->TopLine(), 0);
    Key(box, GuiKey::Down, GuiMsg::KeyDown);
    EXPECT_EQ(box->Memo()->TopLine(), 1);
    Key(box, GuiKey::Up, GuiMsg::KeyDown);
    Key(box, GuiKey::Up, GuiMsg::KeyDown);  // nothing above the first line
    EXPECT_EQ(box->Memo()->TopLine(), 0);
    Wheel(box, 2);
    EXPECT_EQ(box->Memo()->TopLine(), 1);  // one line per wheel message
    Wheel(box, -1);
    EXPECT_EQ(box->Memo()->TopLine(), 0);
    EXPECT_EQ(box->SoftKeyCode(2), 1019u);
    // Soft keys act on KeyUp, the arrow keys above on KeyDown. With a scrolling text the third
    // soft key moves down a line and the second moves up.
    Key(box, GuiKey::F1 + 2, GuiMsg::KeyUp);
    EXPECT_EQ(box->Memo()->TopLine(), 1);
    Key(box, GuiKey::F1 + 1, GuiMsg::KeyUp);
    EXPECT_EQ(box->Memo()->TopLine(), 0);
    // A null text shows an empty area, and a new show starts small again.
    box->Close();
    box->ShowMessage(nullptr, u"Title", CMessageDlg::kInformation, CMessageDlg::kOk, 0, kEn, true);
    EXPECT_EQ(box->Memo()->TextLength(), 0);
    EXPECT_EQ(box->Full, box->SmallLayout().dialog);
    box->Close();
    delete box;
}

// The ids are 1 for OK, 2 for Cancel, 3 for Yes and 4 for No. Buttons are 111 pixels wide with 7
// between them, so neighbours start 118 apart: two start at -114 and 4 from the centre, three at
// -173, -55 and 63. The unknown set 7 shows OK alone, like set 0.
TEST_F(MessageDlgTest, ButtonRowsAndDefaultFocus) {
    const struct {
        uint32_t set;
        std::vector<uint16_t> ids;
        std::vector<int> leftFromCentre;
    } rows[] = {
        {0, {1}, {-55}},
        {1, {2}, {-55}},
        {2, {2, 1}, {-114, 4}},
        {3, {3, 4}, {-114, 4}},
        {4, {2, 3, 4}, {-173, -55, 63}},
        {7, {1}, {-55}},
    };
    CMessageDlg2* box = MakeBox(nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE("set " + std::to_string(row.set));
        box->ShowMessage(kShortText, u"T", 3, row.set, 0, kEn, true);
        const int cx = box->Full.Left + box->Full.Width() / 2;
        // The loop runs over all four ids, not just the expected ones, so a button left over from
        // the row before is noticed too.
        for (uint16_t id = 1; id <= 4; ++id) {
            bool expected = false;
            for (size_t k = 0; k < row.ids.size(); ++k) {
                if (row.ids[k] != id) continue;
                expected = true;
                EXPECT_EQ(box->Button(id)->Full.Left, cx + row.leftFromCentre[k]) << id;
                EXPECT_EQ(box->Button(id)->Full.Width(), 111) << id;
                EXPECT_EQ(box->Button(id)->Full.Top, box->SmallLayout().buttonRow.Top) << id;
            }
            EXPECT_EQ(IsShown(box, id), expected) << id;
        }
        box->Close();
    }
    // The default counts from 0 and the ids from 1: default 2 asks for id 3, Yes. The out-of-range
    // default 9 gives Cancel in a set that has it.
    const struct {
        uint32_t set, defaultButton;
        uint16_t focused;
    } focus[] = {
        {0, 0, 1},
        {2, 0, 1},
        {3, 2, 3},
        {3, 3, 4},
        {4, 1, 2},
        {4, 9, 2},
        {2, 1, 2},
        // A default the set does not show focuses no button: the box keeps
        // the input (0: none).
        {0, 1, 0},
        {3, 1, 0},
        {0, 2, 0},
        {1, 0, 0},
        {2, 3, 0},
    };
    // The manager's input window and the Focus status of each button must agree. With 0 the box
    // itself has the input and no button may carry the status.
    auto expectFocus = [&](uint16_t focused) {
        GuiThing* input = tk.pm->GetInputThing();
        EXPECT_EQ(input, focused ? static_cast<GuiThing*>(box->Button(focused)) : box);
        for (uint16_t id = 1; id <= 4; ++id)
            EXPECT_EQ(box->Button(id)->HasStatus(GuiStatus::Focus), id == focused) << id;
    };
    for (const auto& f : focus) {
        SCOPED_TRACE("set " + std::to_string(f.set) + " default " + std::to_string(f.defaultButton));
        box->ShowMessage(kShortText, u"T", 3, f.set, f.defaultButton, kEn, true);
        tk.Drain();
        expectFocus(f.focused);
        box->Close();
        tk.Drain();
    }
    // Shown again while a button still shown has the focus: a default that is
    // not shown takes the focus from it, one that is shown gets it.
    box->ShowMessage(kShortText, u"T", 3, CMessageDlg::kCancelYesNo, CMessageDlg::kDefaultYes, kEn, true);
    // There is no Close between these shows. Yes has the focus and is also part of the new set,
    // yet it must lose the focus because Cancel, the asked default, is not shown.
    box->ShowMessage(kShortText, u"T", 3, CMessageDlg::kYesNo, CMessageDlg::kDefaultCancel, kEn, true);
    tk.Drain();
    expectFocus(0);
    box->ShowMessage(kShortText, u"T", 3, CMessageDlg::kYesNo, CMessageDlg::kDefaultNo, kEn, true);
    tk.Drain();
    expectFocus(4);
    box->Close();
    delete box;
}

TEST_F(MessageDlgTest, WheelFocusesAButtonWhenTheDefaultIsNotShown) {
    CMessageDlg2* box = MakeBox(nullptr);
    box->ShowMessage(kShortText, u"T", 3, CMessageDlg::kYesNo, CMessageDlg::kDefaultCancel, kEn, true);
    tk.Drain();
    ASSERT_EQ(tk.pm->GetInputThing(), box);
    Wheel(box, 1);
    // Either button will do. The wheel queues a Tab key, which the Drain inside Wheel has already
    // carried out, and the test fixes only that the focus has left the box.
    GuiThing* input = tk.pm->GetInputThing();
    EXPECT_TRUE(input == box->Button(CMessageDlg::kYesId) || input == box->Button(CMessageDlg::kNoId));
    box->Close();
    delete box;
}

// OK sits on the last slot (1003), Cancel on the first (1004), Yes and No on the two in the middle
// (1006, 1007). A text that scrolls needs the middle slots for 1018 and 1019, so Yes and No then
// have no soft key and are reached by their buttons alone. The unknown set 9 behaves like set 0.
TEST_F(MessageDlgTest, SoftKeysOfTheWindowBehind) {
    const std::u16string longText = LongText(30);
    const struct {
        uint32_t set;
        std::vector<int32_t> fits, scrolls;
    } cases[] = {
        {0, {0, 0, 0, 1003}, {0, 1018, 1019, 1003}},       {1, {1004, 0, 0, 0}, {1004, 1018, 1019, 0}},
        {2, {1004, 0, 0, 1003}, {1004, 1018, 1019, 1003}}, {3, {0, 1006, 1007, 0}, {0, 1018, 1019, 0}},
        {4, {1004, 1006, 1007, 0}, {1004, 1018, 1019, 0}}, {9, {0, 0, 0, 1003}, {0, 1018, 1019, 1003}},
    };
    CMessageDlg2* box = MakeBox(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE("set " + std::to_string(c.set));
        box->ShowMessage(kShortText, u"T", 3, c.set, 0, kEn, true);
        EXPECT_EQ(SoftKeys(), c.fits);
        // The colour follows the use of the slot: 4 where the last key has a function, 8 where it
        // is blank.
        EXPECT_EQ(screen->SoftKey(3)->Colors[0], c.fits[3] ? 4 : 8);
        box->Close();
        box->ShowMessage(longText.c_str(), u"T", 3, c.set, 0, kEn, true);
        EXPECT_EQ(SoftKeys(), c.scrolls);
        box->Close();
    }
    // Without a window behind the box still works.
    behind = nullptr;
    box->ShowMessage(kShortText, u"T", 3, 0, 0, kEn, true);
    EXPECT_EQ(box->Parent(), tk.pm);
    box->Close();
    delete box;
}

// Enter answers only for a shown OK button, and Escape only for a shown Cancel button. In a set
// without that button the key does nothing, so that the Yes/No question can't be passed over with
// either key.
TEST_F(MessageDlgTest, EnterAndEscapeOnlyWhereTheirButtonIsShown) {
    CMessageDlg2* box = MakeBox(&owner);
    const struct {
        uint32_t set;
        uint16_t key;
        std::vector<int16_t> answers;
    } cases[] = {
        {0, GuiKey::Enter, {evReturn::kId}},
        {0, GuiKey::Escape, {}},
        {3, GuiKey::Enter, {}},
        {1, GuiKey::Escape, {evEscape::kId}},
        {2, GuiKey::Escape, {evEscape::kId}},
        {3, GuiKey::Escape, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("set " + std::to_string(c.set) + " key " + std::to_string(c.key));
        // No focused button, so that the key reaches the box itself.
        box->ShowMessage(kShortText, u"T", 3, c.set, 7, kEn, true);
        // The focus is put on the box outright, since the default passed above doesn't by itself
        // rule out a focused button in each of these sets.
        tk.pm->GiveFocus(box);
        owner.ClearReceived();
        Key(box, c.key, GuiMsg::KeyUp);
        EXPECT_EQ(owner.ReceivedIds(), c.answers);
        // An answer and closing go together: with an empty answer list the box must still be on
        // display, otherwise it must be gone.
        EXPECT_EQ(box->Parent() == tk.pm, c.answers.empty());
        EXPECT_EQ(box->IsShown(), c.answers.empty());
        // Close also runs for a box that its answer has closed already, so it has to bear a second
        // call.
        box->Close();
    }
    delete box;
}

TEST_F(MessageDlgTest, EveryButtonAnswersOnceAfterClosing) {
    CMessageDlg2* box = MakeBox(&owner);
    const struct {
        uint32_t set;
        uint16_t id;
        int16_t answer;
    } cases[] = {{0, 1, evReturn::kId}, {1, 2, evEscape::kId}, {3, 3, evYes::kId}, {3, 4, evNo::kId}};
    for (const auto& c : cases) {
        box->ShowMessage(kShortText, u"T", 3, c.set, 0, kEn, true);
        EXPECT_TRUE(box->IsShown());
        owner.ClearReceived();
        box->Button(c.id)->SendSignal(4);
        tk.Drain();
        // Comparing the whole list, not just its last entry, makes a second answer to the same
        // click fail.
        EXPECT_EQ(owner.ReceivedIds(), std::vector<int16_t>{c.answer}) << c.id;
        EXPECT_NE(box->Parent(), tk.pm);
        EXPECT_FALSE(box->IsShown());
    }
    // Soft keys choose too.
    box->ShowMessage(kShortText, u"T", 3, 3, 2, kEn, true);
    owner.ClearReceived();
    // Set 3 with a short text has No on the third soft key, so F1 + 2 has to give the answer of
    // that button.
    Key(box, GuiKey::F1 + 2, GuiMsg::KeyUp);
    EXPECT_EQ(owner.ReceivedIds(), std::vector<int16_t>{evNo::kId});
    // Without an owner the box closes and tells nobody.
    box->SetOwner(nullptr);
    box->ShowMessage(kShortText, u"T", 3, 0, 0, kEn, true);
    owner.ClearReceived();
    box->Button(1)->SendSignal(4);
    tk.Drain();
    EXPECT_EQ(owner.ReceivedCount(), 0u);
    EXPECT_NE(box->Parent(), tk.pm);

    CMessageDlg2* held = box;
    // The box keeps the address of this pointer and sets it to null when it is destroyed, so the
    // pointer must live at least as long as the box.
    box->SetDialogRef(&held);
    delete box;
    EXPECT_EQ(held, nullptr);
}

TEST_F(MessageDlgTest, WheelMovesTheFocusWithTwoOrMoreButtons) {
    CMessageDlg2* box = MakeBox(nullptr);
    box->ShowMessage(kShortText, u"T", 3, CMessageDlg::kYesNo, 2, kEn, true);
    tk.Drain();
    // The size of the step doesn't count: 1 and 3 both give one Tab with value 0. Everything else,
    // 0 included, gives one Tab with value 3.
    for (const auto& [step, modifier] : {std::pair{1, 0}, std::pair{3, 0}, std::pair{-1, 3}, std::pair{0, 3}}) {
        GuiMessage wheel(box, GuiMsg::Wheel);
        wheel.SetValue(step);
        // The fixture's Wheel isn't used here, because it drains the queue and the Tab would be
        // gone before it could be looked at.
        box->Message(&wheel);
        GuiMessage pushed;
        ASSERT_TRUE(tk.queue->TryPop(pushed)) << step;
        EXPECT_EQ(pushed.Type, GuiMsg::KeyDown);
        EXPECT_EQ(pushed.Param, GuiKey::Tab);
        EXPECT_EQ(pushed.Value(), modifier) << step;
        // A queue that is now empty shows that the step made one key and no more. This relies on
        // the Drain after the show, which took out everything older.
        EXPECT_FALSE(tk.queue->TryPop(pushed));
    }
    box->Close();
    delete box;
}

// For kinds 0 to 3 the name of the kind replaces the given title unless useTitle is set. Kinds
// above 3 have no name and no icon, so the given title stays even with useTitle false.
TEST_F(MessageDlgTest, IconsAndTitles) {
    CMessageDlg2* box = MakeBox(nullptr);
    const struct {
        uint32_t kind;
        bool useTitle;
        std::u16string title;
        bool icon;
    } cases[] = {
        {0, false, u"Error", true},       {1, false, u"Confirmation", true}, {2, false, u"Warning", true},
        {3, false, u"Information", true}, {0, true, u"Given", true},         {5, false, u"Given", false},
        {4, true, u"Given", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        box->ShowMessage(kShortText, u"Given", c.kind, 0, 0, kEn, c.useTitle);
        EXPECT_EQ(TextOf(box->Title()), c.title);
        EXPECT_EQ(box->Icon()->Parent() == box, c.icon);
        // Without an icon the text takes over its place and starts 40 pixels further left.
        EXPECT_EQ(box->Memo()->Full, c.icon ? box->SmallLayout().textWithIcon : box->SmallLayout().textWithoutIcon);
        if (c.icon) {
            EXPECT_EQ(box->Icon()->Full, box->SmallLayout().icon);
        }
        box->Close();
    }
    delete box;
}

TEST_F(MessageDlgTest, LanguageSetsTheButtonTexts) {
    CMessageDlg2* box = MakeBox(nullptr);
    EXPECT_EQ(TextOf(box->Button(1)), u"OK");
    EXPECT_EQ(TextOf(box->Button(2)), u"Cancel");
    box->ShowMessage(kShortText, u"T", 3, 0, 0, vt::params::kGerman, true);
    // Set 0 shows only OK, yet button 3 is checked: a show sets the language on the hidden buttons
    // as well. The expected text comes from the text table, so a new translation doesn't break the
    // test.
    EXPECT_EQ(TextOf(box->Button(3)), std::u16string(vt::params::GuiText(vt::params::kGerman, 14)));
    box->Close();
    delete box;
}

TEST_F(MessageDlgTest, ReviewedPictureOfAnErrorBox) {
    CMessageDlg2* box = MakeBox(nullptr);
    box->ShowMessage(u"The snapshot could not be saved on the SD card.", u"T", CMessageDlg::kError,
                     CMessageDlg::kCancelOk, 0, kEn, false);
    // What the show queued has to run before painting, or the picture would miss it. As useTitle
    // is false, the title in the picture is the name of the kind and not "T".
    tk.Drain();
    tk.PaintAll();
    ExpectScreenGolden(tk, "message_box_error.bmp");
    box->Close();
    delete box;
}

TEST_F(MessageDlgTest, CtrlF4LeavesTheShownBoxAlive) {
    CMessageDlg2* box = MakeBox(nullptr);
    box->ShowMessage(kShortText, u"T", 3, 0, 0, kEn, true);
    GuiMessage key = KeyMessage(GuiKey::F4, GuiMod::Ctrl);
    key.Target = box;
    // The key goes through the manager's Dispatch and not straight to the box, so the manager's
    // own treatment of Ctrl+F4 is included. The box must survive it, as the test still closes and
    // deletes it.
    tk.pm->Dispatch(box, &key);
    tk.Drain();
    EXPECT_EQ(box->Parent(), tk.pm);
    box->Close();
    delete box;
}

}  // namespace
