// Lists: selection by keys and pages, inserting and removing items, the
// change signal, scrolling the selection into view and the items' clicks.
#include <gtest/gtest.h>

#include <vector>

#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiTextButton.hpp"
#include "gui-toolkit/GuiVScroll.hpp"
#include "gui-toolkit/GuiVertList.hpp"

using namespace GuiStatus;

namespace {
// A parent that records the list's messages and answers signals with 77.
class ListParent : public ProbeThing {
public:
    using ProbeThing::ProbeThing;
    // The probe records the message first, so the tests can count it whatever is answered. The
    // answer 77 covers types from SignalBase up to but not including User; a list that hands it
    // back shows that it passed the signal on and returned the parent's own result.
    int32_t Message(GuiMessage* msg) override {
        ProbeThing::Message(msg);
        return msg->Type >= GuiMsg::SignalBase && msg->Type < GuiMsg::User ? 77 : 0;
    }
};

// A toolkit, a parent and a list wired up for one test. The raw pointers in items stay in creation
// order, so items[i] has id 100 + i even after a test reorders or removes items in the list.
struct ListBench {
    GuiToolkit tk;
    ListParent* parent;
    GuiVertList* list;
    std::vector<GuiTextButton*> items;
    // count items 20 pixels high (ids 100, 101, ...) in a list with a
    // 200 x 100 client area.
    ListBench(int count, uint16_t style = 0, uint8_t scrollMode = 0, bool show = true) {
        // Corners are inclusive: 10 to 211 is 202 pixels, and the line frame takes one on each
        // side, which leaves 11 to 210, or 200. The scroll mode is set before the items go in, and
        // the list joins its parent last, so that showing it finds all items present and can
        // select the first.
        parent = new ListParent(GuiArea(0, 0, 500, 400), 0, 0);
        tk.pm->Add(parent, true);
        list = new GuiVertList(GuiArea(10, 10, 211, 111), 7, static_cast<uint16_t>(style | GuiFrame::Line));
        if (scrollMode) list->SetScrollMode(scrollMode);
        for (int i = 0; i < count; ++i) items.push_back(NewItem(static_cast<uint16_t>(100 + i)));
        for (GuiTextButton* item : items) list->AddToEnd(item, false);
        if (show) parent->Add(list, true);
    }
    // Rows 0 to 19 inclusive make 20 pixels. The width given here does not last, as the list lays
    // its items out at its client width.
    static GuiTextButton* NewItem(uint16_t id) {
        return new GuiTextButton(GuiArea(0, 0, 50, 19), u"item", id, GuiButtonStyle::Enabled);
    }
    // Hands the key straight to the list, past the queue and the focus, so a test sees its effect
    // as soon as this returns.
    void Key(uint16_t code) {
        GuiMessage key = KeyMessage(code);
        key.Target = list;
        list->Message(&key);
    }
    // Stops at the first null, which GetItem returns for the index just past the last item.
    std::vector<uint16_t> Order() {
        std::vector<uint16_t> ids;
        for (int i = 0; GuiThing* t = list->GetItem(i); ++i) ids.push_back(t->Id());
        return ids;
    }
};
}  // namespace

TEST(GuiList, ShowingSelectsTheFirstItem) {
    ListBench b(3);
    EXPECT_EQ(b.list->Type(), GuiType::VertList);
    EXPECT_EQ(b.list->GetSelected(), b.items[0]);
    EXPECT_TRUE(b.items[0]->Style() & GuiListStyle::Selected);
    EXPECT_FALSE(b.items[1]->Style() & GuiListStyle::Selected);
    // Laid out at the client width, touching.
    EXPECT_EQ(b.items[0]->Full, GuiArea(11, 11, 210, 30));
    // The second item starts on the row after the first one's last: 30 + 1 = 31, and 31 to 50 is
    // again 20 rows.
    EXPECT_EQ(b.items[1]->Full, GuiArea(11, 31, 210, 50));
    EXPECT_TRUE(b.items[2]->Signals() & 0x10);
}

// Two Downs from the first of three items reach index 2. One more step without Wrap returns null
// and leaves the selection where it was; with Wrap it returns and selects the item at the other
// end.
TEST(GuiList, UpAndDownAtTheEnds) {
    for (bool wrap : {false, true}) {
        ListBench b(3, wrap ? GuiListStyle::Wrap : 0);
        b.Key(GuiKey::Down);
        b.Key(GuiKey::Down);
        EXPECT_EQ(b.list->SelectedIndex(), 2);
        EXPECT_EQ(b.list->SelectNext(), wrap ? b.items[0] : nullptr);
        EXPECT_EQ(b.list->GetSelected(), wrap ? b.items[0] : b.items[2]);
        EXPECT_TRUE(b.list->GetSelected()->Style() & GuiListStyle::Selected);
        b.list->SelectIndex(0);
        EXPECT_EQ(b.list->SelectPrevious(), wrap ? b.items[2] : nullptr);
    }
}

// A disabled item cannot be selected, so Down goes from 0 to 2 and Up from 2 to 0, both in a
// single step.
TEST(GuiList, NonSelectableItemsAreSkipped) {
    ListBench b(3);
    b.items[1]->Disable();
    b.Key(GuiKey::Down);
    EXPECT_EQ(b.list->GetSelected(), b.items[2]);
    b.Key(GuiKey::Up);
    EXPECT_EQ(b.list->GetSelected(), b.items[0]);
}

TEST(GuiList, InsertPutsTheItemInItsPlace) {
    ListBench b(3);
    b.list->Insert(ListBench::NewItem(1), 1, false, true);
    EXPECT_EQ(b.Order(), (std::vector<uint16_t>{100, 1, 101, 102}));
    // Index 5 lies past the four items present, so the item goes to the end; the third argument
    // makes it the selection.
    b.list->Insert(ListBench::NewItem(2), 5, true, true);
    EXPECT_EQ(b.Order(), (std::vector<uint16_t>{100, 1, 101, 102, 2}));
    EXPECT_EQ(b.list->GetSelected()->Id(), 2);
    // A negative index puts the item at the front, which pushes item 100 down from row 11 to row
    // 31.
    b.list->Insert(ListBench::NewItem(3), -1, false, true);
    EXPECT_EQ(b.Order(), (std::vector<uint16_t>{3, 100, 1, 101, 102, 2}));
    EXPECT_EQ(b.list->GetItem(1)->Full.Top, 11 + 20);  // laid out again
    EXPECT_EQ(b.list->Parent(), b.parent);
    EXPECT_TRUE(b.list->IsVisible());
}

TEST(GuiList, SelectionChangesAreSignalled) {
    ListBench b(3);
    // Messages left from building the bench are dispatched and forgotten first, so that
    // received[0] and received[1] below can only stem from the two keys.
    b.tk.Drain();
    b.parent->received.clear();
    b.Key(GuiKey::Down);
    b.Key(GuiKey::Down);
    b.tk.Drain();
    // Message 252 carries the id of the newly selected item in Param and the list in Source.
    ASSERT_EQ(b.parent->Count(252), 2);
    EXPECT_EQ(b.parent->received[0].Param, 101);
    EXPECT_EQ(b.parent->received[1].Param, 102);
    EXPECT_EQ(b.parent->received[1].Source, b.list);
    // Removing the selected item leaves no selection.
    b.list->Remove(b.items[2], true);
    EXPECT_EQ(b.list->SelectedIndex(), -1);
    EXPECT_EQ(b.list->GetSelected(), nullptr);
    // A removed item belongs to the caller again, so the test deletes it.
    delete b.items[2];
}

TEST(GuiList, PagesMoveByTheClientHeight) {
    ListBench b(10);
    // The fifth item is the first whose sum passes the client height of 100, so a page moves four
    // places: 0, 4, 8 and back.
    EXPECT_EQ(b.list->PageDown(), b.items[4]);  // sums 20, 41, 62, 83, 104
    b.Key(GuiKey::PageDown);
    EXPECT_EQ(b.list->SelectedIndex(), 8);
    b.Key(GuiKey::PageUp);
    EXPECT_EQ(b.list->SelectedIndex(), 4);
    EXPECT_EQ(b.list->PageUp(), b.items[0]);
}

TEST(GuiList, ClearEmptiesTheListAndItsBar) {
    // Ten items need 200 pixels and the client area has 100, so the automatic bar appears.
    ListBench b(10, 0, GuiScrollMode::VAuto);
    ASSERT_NE(b.list->VerticalBar(), nullptr);
    EXPECT_EQ(b.list->Clear(), 10);
    EXPECT_EQ(b.list->VerticalBar(), nullptr);
    EXPECT_EQ(b.list->CountSelectable(), 0);
    EXPECT_EQ(b.list->GetSelected(), nullptr);
    // Whatever is still queued gets dispatched after the items and the bar have left the list.
    b.tk.Drain();
}

TEST(GuiList, TheLastItemStaysWhollyVisible) {
    ListBench b(10, 0, GuiScrollMode::VAuto);
    GuiVScroll* bar = b.list->VerticalBar();
    ASSERT_NE(bar, nullptr);
    b.list->SelectIndex(9);
    EXPECT_EQ(b.items[9]->Full.Bottom, b.list->Client.Bottom);
    // Resetting the bar again and again must not shift the scrolled position by even a pixel.
    for (int i = 0; i < 3; ++i) {
        bar->Reset();
        EXPECT_EQ(b.items[9]->Full.Bottom, b.list->Client.Bottom);
    }
    b.list->SelectIndex(0);
    EXPECT_EQ(b.items[0]->Full.Top, b.list->Client.Top);
}

TEST(GuiList, ItemClicksReachTheParent) {
    ListBench b(3);
    // Built as item 102 would send it. The list selects the Source item, forwards the signal and
    // returns the parent's 77.
    GuiMessage click(b.list, GuiMsg::Signal(102, 4));
    click.Param = 102;
    click.Source = b.items[2];
    EXPECT_EQ(b.list->Message(&click), 77);
    EXPECT_EQ(b.list->GetSelected(), b.items[2]);
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(102, 4)), 1);
    // Enter on the selected item: the button's click goes the same way.
    b.tk.pm->GiveFocus(b.list);
    // Focus given to the list ends up at its selected item, so Enter operates that button.
    EXPECT_EQ(b.tk.pm->GetInputThing(), b.items[2]);
    GuiMessage enter = KeyMessage(GuiKey::Enter);
    b.tk.pm->Dispatch(b.tk.pm, &enter);
    GuiMessage release = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    b.tk.pm->Dispatch(b.tk.pm, &release);
    b.tk.Drain();
    EXPECT_EQ(b.parent->Count(GuiMsg::Signal(102, 4)), 2);
}

TEST(GuiList, BadIndexesAndStrangers) {
    ListBench b(3);
    GuiTextButton stranger(GuiArea(0, 0, 10, 10), u"x", 5, GuiButtonStyle::Enabled);
    EXPECT_EQ(b.list->IndexOf(&stranger), -1);
    EXPECT_EQ(b.list->GetItem(-1), nullptr);
    EXPECT_EQ(b.list->GetItem(3), nullptr);
    b.list->SelectIndex(1);
    // An index out of range changes nothing, whereas selecting a stranger further down clears the
    // selection.
    EXPECT_EQ(b.list->SelectIndex(3), nullptr);
    EXPECT_EQ(b.list->SelectedIndex(), 1);
    EXPECT_EQ(b.list->Remove(&stranger, true), nullptr);
    b.list->SetSelected(&stranger);
    EXPECT_EQ(b.list->GetSelected(), nullptr);
    EXPECT_EQ(b.list->SelectIndex(-1), nullptr);

    // With Wrap and no items, a search for the next selectable item has to end without finding
    // one.
    ListBench empty(0, GuiListStyle::Wrap, GuiScrollMode::VAuto);
    for (uint16_t key : {GuiKey::Down, GuiKey::Up, GuiKey::PageDown, GuiKey::PageUp}) empty.Key(key);
    EXPECT_EQ(empty.list->SelectNext(), nullptr);
    EXPECT_EQ(empty.list->PageDown(), nullptr);
    EXPECT_EQ(empty.list->SelectIndex(0), nullptr);
    EXPECT_EQ(empty.list->Clear(), 0);
    EXPECT_EQ(empty.list->SelectedIndex(), -1);
    empty.list->ScrollIntoView(true);
}
