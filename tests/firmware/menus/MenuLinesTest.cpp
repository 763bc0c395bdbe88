// Menu lines on the frame buffer, the title path of deep pages, the page
// build's pause without the setup lock, and the check of a direct-access
// target.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CMenuSpecialItem.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CVertList.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

using State = CMenu::State;

// Fixture with one page of top-level lines. The members hold record indices, not pointers, because
// an index stays right while the module still grows; m.Ptr and m.At turn them into records once
// the module is finished.
class MenuLinesTest : public MenuTest {
public:
    MenuModule m;
    std::int16_t value, inactive, masked, sep, node, longText, target, direct;

    MenuLinesTest() {
        // The lambdas in Source() capture nothing and find the handler maps through this static
        // pointer, so it has to name this module before a menu asks for a handler.
        MenuModule::current = &m;
        value = m.AddParam("VALUE", vt::params::kU16, 2, -1, "99999");
        inactive = m.AddParam("INACTIVE", vt::params::kU16, 2, -1, "99999");
        masked = m.AddParam("MASKED", vt::params::kU16, 2, -1, "9999");
        sep = m.AddParam("SEP", 0, 0, -1, "", vt::params::RecordKind::Separator);
        node = m.AddNode("NODE", 1);
        m.AddParam("INNER", vt::params::kU16, 2, node);
        // The long-text test sees this width of 201 as a value capacity of 200.
        longText = m.AddParam("LONG", vt::params::kFormula, 201);
        target = m.AddParam("TARGET", vt::params::kU16, 2);
        // Mode 3 puts a code entry in front of this parameter's editor, which the direct-access
        // test relies on.
        m.At(target).accessMode = 3;
        direct = m.AddParam("DIRECT", vt::params::kDirectAccess, 8);
        // Finish comes after the last Add call: it lays views over the record table, and a further
        // record could move that table.
        values = &m.Finish();
        // Handlers are keyed by record address, so they are registered only now that the table has
        // stopped growing. The tests below see a result of 2 as a greyed line and a result of 3 as
        // a value shown in stars.
        m.paramHandlers[m.Ptr(inactive)].isVisible = [](std::uint16_t) -> std::uint16_t { return 2; };
        m.paramHandlers[m.Ptr(masked)].isVisible = [](std::uint16_t) -> std::uint16_t { return 3; };
        desc.values = values;
        desc.handlers = MenuModule::Source();
        // With this set, a value whose changed byte is up is drawn in the changed-value colour, 12
        // in the first test.
        desc.changedColour = 1;
    }
    // Finds a line by the address of its record, so equal titles cannot be confused. The result is
    // null when the record has no line on the current page.
    CMenuItem* LineOf(std::int16_t index) {
        for (int i = 0; i < menu->LinesOnPage(); ++i)
            if (menu->Item(i)->GetRecord() == m.Ptr(index)) return menu->Item(i);
        return nullptr;
    }
    // Pixels of the colour in the columns [x0, x1) across the line's rows.
    int Count(const CMenuItem* line, int x0, int x1, std::uint8_t colour) {
        int n = 0;
        // Bottom is the last row of the line and is counted, while the column x1 is not.
        for (int y = line->Client.Top; y <= line->Client.Bottom; ++y)
            for (int x = x0; x < x1; ++x) n += Pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // Points to the record that m owns and that Finish returned.
    vt::params::ValueRecord* values = nullptr;
};

TEST_F(MenuLinesTest, ParameterLineDrawsTitleColonAndValueAtTheirColumns) {
    Make();
    // The counts below tell the parts of the line apart by colour alone: 0 for title and colon, 1
    // for the value and 12 for a changed value. They must therefore differ from one another.
    menu->SetColors(15, 0, 4, 15, 1, 14, 12);
    Start();
    // The selection is put on the back line after each page build, so that the measured line is
    // not the selected one when it is drawn.
    SelectBack();
    menu->BuildPage();
    SelectBack();
    CMenuItem* line = LineOf(value);
    ASSERT_NE(line, nullptr);
    line->Draw();
    const int left = line->Client.Left;
    const int tw = line->GetTitleWidth();
    // All column ranges below are offsets from this width. With left at 0 and a width of 100, the
    // title is counted in columns 3 to 99, the colon in 103 to 110 and the value from 112 on.
    EXPECT_EQ(tw, menu->ValueColumn()) << "a short title: the colon at the value column";
    EXPECT_GT(Count(line, left + 3, left + tw, 0), 0) << "title in the text colour";
    EXPECT_GT(Count(line, left + tw + 3, left + tw + 11, 0), 0) << "the colon";
    EXPECT_EQ(Count(line, left + tw + 12, line->Client.Right, 0), 0);
    EXPECT_GT(Count(line, left + tw + 12, line->Client.Right, 1), 0) << "the value in the value colour";

    {
        // The block gives the setup lock back before the page is built.
        auto lock = vt::params::LockSetup();
        // Finish filled the storage with zeros, so writing 7 is a real change and raises the
        // changed byte.
        menu->GetItsCMenuFkts()->SetValueU16(m.Ptr(value), 0, 7);
    }
    menu->BuildPage();
    SelectBack();
    line = LineOf(value);
    line->Draw();
    EXPECT_TRUE(line->IsChanged());
    EXPECT_GT(Count(line, left + tw + 12, line->Client.Right, 12), 0) << "changed: the changed-value colour";
    // Instance 0 has its changed byte at changedOffset itself. Clearing it behind the menu's back
    // shows only after the next page build, hence the BuildPage that follows.
    m.changed[m.Ptr(value)->changedOffset] = 0;
    menu->BuildPage();
    SelectBack();
    line = LineOf(value);
    line->Draw();
    EXPECT_EQ(Count(line, left + tw + 12, line->Client.Right, 12), 0) << "until the changed byte is cleared";
}

TEST_F(MenuLinesTest, InactiveMaskedSeparatorNodeAndSpecialLines) {
    Make();
    Start();
    SelectBack();
    CMenuItem* grey = LineOf(inactive);
    ASSERT_NE(grey, nullptr);
    EXPECT_FALSE(grey->IsActive());
    grey->Draw();
    EXPECT_GT(Count(grey, grey->Client.Left, grey->Client.Right, 8), 0) << "dark grey";
    EXPECT_EQ(Count(grey, grey->Client.Left, grey->Client.Right, 0), 0);

    // The number of stars comes from the four places of the mask; the stored value is a plain 0.
    EXPECT_EQ(MenuTest::Narrow(LineOf(masked)->GetValueText()), "****") << "mask 9999";

    CMenuItem* rule = LineOf(sep);
    ASSERT_NE(rule, nullptr);
    rule->Draw();
    // Upper of the two rows of the rule. A line with its top at 100 and a height of 20 gives 109,
    // so the rule fills rows 109 and 110.
    const int mid = rule->Client.Top + rule->Client.Height() / 2 - 1;
    EXPECT_EQ(Pixel(rule->Client.Left + 3, mid), 8);
    EXPECT_EQ(Pixel(rule->Client.Left + 3, mid + 1), 8);
    EXPECT_EQ(Pixel(rule->Client.Right - 3, mid), 8);
    EXPECT_NE(Pixel(rule->Client.Left + 2, mid), 8) << "3 pixels inside the edge";
    EXPECT_NE(Pixel(rule->Client.Left + 3, mid - 1), 8) << "2 pixels thick";
    EXPECT_EQ(MenuTest::Narrow(rule->GetTitle()), "") << "no text";

    CMenuItem* nodeLine = LineOf(node);
    ASSERT_NE(nodeLine, nullptr);
    EXPECT_EQ(nodeLine->GetKind(), CMenuItem::kNode);
    EXPECT_EQ(nodeLine->GetValueText()[0], u'\0');

    CMenuItem* back = menu->Item(CMenu::kBackLine);
    EXPECT_TRUE(back->IsActive());
    // The menu's window layout points at this same format object, so the new language needs no
    // page build; Refresh alone fetches the title again.
    format.language = vt::params::kGerman;
    back->Refresh();
    EXPECT_EQ(std::u16string(back->GetTitle()), u"✗ Zurück");
    format.language = vt::params::kEnglish;
    back->Refresh();
    EXPECT_EQ(std::u16string(back->GetTitle()), u"✗ Back");
}

TEST_F(MenuLinesTest, LongTextGrowsItsBufferAndIsShownWhole) {
    Make();
    const std::u16string text(60, u'x');
    {
        auto lock = vt::params::LockSetup();
        // The text is stored before Start, so the first page build already has to cope with it.
        // The last argument is the longest length accepted, well above the 60 characters used.
        menu->GetItsCMenuFkts()->SetLongText(m.Ptr(longText), 0, text, 200);
    }
    Start();
    CMenuItem* line = LineOf(longText);
    ASSERT_NE(line, nullptr);
    // The capacity follows the record, not the 60 characters stored.
    EXPECT_EQ(line->GetValueCapacity(), 200);
    EXPECT_EQ(std::u16string(line->GetValueText()), text);
}

TEST_F(MenuLinesTest, NoRecordShowsError) {
    Make();
    // Item 0 exists as soon as the menu is made; no page has been started here.
    CMenuItem* line = menu->Item(0);
    line->SetItem(nullptr, CMenuItem::kParameter, nullptr, 0, 0, 1);
    EXPECT_EQ(MenuTest::Narrow(line->GetTitle()), "ERROR");
}

// A chain of five nested nodes with long titles.
class MenuPathTest : public MenuTest {
public:
    MenuModule m;
    // Record indices from the top node at 0 down to the deepest at 4.
    std::int16_t levels[5];
    MenuPathTest() {
        MenuModule::current = &m;
        // Each title has 7 characters, so the full path would take 5 * 7 characters plus 4
        // separators of 3, 47 in all. The test below expects that to be too wide for the header.
        const char* names[] = {"ALPHA_1", "BRAVO_2", "CHARL_3", "DELTA_4", "ECHO__5"};
        std::int16_t parent = -1;
        // Each new index becomes the parent of the next node; the first parent of -1 makes ALPHA_1
        // a top-level node.
        for (int i = 0; i < 5; ++i) parent = levels[i] = m.AddNode(names[i], 1, parent);
        m.AddParam("LEAF", vt::params::kU16, 2, parent);
        desc.values = &m.Finish();
        desc.handlers = MenuModule::Source();
    }
};

TEST_F(MenuPathTest, DeepPathStartsWithDotsAndEndsWithTheDeepestTitles) {
    Make();
    // Starting at a node opens its page directly, yet the depth counts all the nodes above it too.
    Start(m.Ptr(levels[4]));
    ASSERT_EQ(menu->GetDepth(), 5);
    const std::string path = MenuTest::Narrow(menu->TitlePath());
    // A search backwards from position 0 can match only there, so this checks the start of the
    // path.
    EXPECT_EQ(path.rfind(".. / ", 0), 0u) << path;
    EXPECT_TRUE(path.ends_with(" / DELTA_4 / ECHO__5")) << path;
    EXPECT_EQ(path.find("ALPHA"), std::string::npos) << path;
    EXPECT_LE(path.size(), 100u);
    // The limit that counts is the width in the header's own font, not the number of characters.
    EXPECT_LE(menu->TextWidth(menu->TitlePath(), menu->Header(0)->GetFont()), menu->Header(0)->Full.Width());
    // Escape climbs to the parent page although that page was never visited on the way down.
    Key(GuiKey::Escape);
    EXPECT_EQ(menu->GetDepth(), 4);
}

std::atomic<bool> lockFreeDuringPause{false};
std::atomic<int> pauses{0};
// Stands in for the page build's pause and probes the setup lock from a second thread. A try_lock
// in the calling thread would prove nothing: if that thread held the mutex, a recursive one would
// let it in again and for a plain one the call is undefined.
void PauseTakingTheLockElsewhere(std::uint32_t ms) {
    EXPECT_EQ(ms, 50u);
    ++pauses;
    std::thread other([] {
        if (vt::params::SetupMutex().try_lock()) {
            lockFreeDuringPause = true;
            vt::params::SetupMutex().unlock();
        }
    });
    // Joining here settles the flag before the page build goes on and before the test reads it.
    other.join();
}

TEST_F(MenuLinesTest, PageBuildPausesWithoutTheSetupLock) {
    desc.pause = &PauseTakingTheLockElsewhere;
    Make();
    // Both globals are reset after Make, so that they record only what Start causes.
    pauses = 0;
    lockFreeDuringPause = false;
    Start();
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(lockFreeDuringPause) << "another thread takes the setup lock during the pause";
    EXPECT_GT(menu->LinesOnPage(), 0);
}

TEST_F(MenuLinesTest, DirectAccessTargetWaitsForItsCode) {
    // The first pass enters a valid code, the second cancels the code entry; each has a menu of
    // its own.
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        Make();
        Start();
        Select(m.Ptr(direct));
        Key(GuiKey::Enter);
        ASSERT_EQ(menu->GetState(), State::Editing);
        RecordingEditor* da = factory.Of(MenuEditorKind::DirectAccess);
        ASSERT_NE(da, nullptr);
        da->shown = false;  // the direct-access editor hands over to the target
        {
            // The GUI lock covers just the call and is released before the events are pumped.
            GuiLockGuard lock;
            // True means the request was accepted. The target's own editor is not open yet, since
            // the code entry comes first.
            EXPECT_TRUE(menu->OpenEditorForTarget(m.Ptr(target), 0));
        }
        RecordingEditor* code = factory.Of(MenuEditorKind::CodeEntry);
        ASSERT_TRUE(code->shown);
        EXPECT_EQ(code->level, 3u) << "service code for mode 3";
        if (right) {
            // The event is queued, and only the Pump after it lets the menu open the target that
            // was waiting.
            code->Report(new evCodeValid(2));
            Pump(menu.get());
            EXPECT_EQ(menu->GetState(), State::Editing);
            ASSERT_NE(factory.Of(MenuEditorKind::Numeric), nullptr);
            EXPECT_TRUE(factory.Of(MenuEditorKind::Numeric)->shown);
            EXPECT_EQ(factory.Of(MenuEditorKind::Numeric)->record, m.Ptr(target));
            EXPECT_TRUE(menu->IsLevelUnlocked(2));
        } else {
            // Cancelling the code also drops the waiting target, so the menu ends idle with no
            // editor.
            code->Report(new evEscape);
            Pump(menu.get());
            EXPECT_EQ(menu->GetState(), State::Idle);
            EXPECT_EQ(menu->ActiveEditor(), nullptr);
        }
        // The window leaves the GUI manager before it is destroyed, so that the manager keeps no
        // pointer to a dead menu.
        tk.pm->Remove(menu.get(), false);
        menu.reset();
        // Forgets the recorded editors, so that the next pass can find only those its own menu
        // asked for.
        factory = RecordingEditorFactory{};
    }
    // A target hidden by the access level is refused outright.
    desc.accessControl = 1;
    Make();
    menu->SetAccessLevel(0);
    // Level 0 is below the required 2, so the call fails at once instead of asking for a code.
    m.At(target).requiredLevel = 2;
    Start();
    GuiLockGuard lock;
    EXPECT_FALSE(menu->OpenEditorForTarget(m.Ptr(target), 0));
    m.At(target).requiredLevel = 0;
}

}  // namespace

namespace {

// Values and texts belong together by position: 0 is bar and 1 is mbar.
const std::uint16_t kUnitValues[] = {0, 1};
const char16_t* const kUnitTexts[] = {u"bar", u"mbar"};

TEST_F(MenuTest, UnitFromASelectionParameterFollowsTheValue) {
    MenuModule m;
    MenuModule::current = &m;
    vt::params::ListDesc units{};
    units.count = 2;
    units.values = kUnitValues;
    // Every language gets the same texts, so the result does not hang on the language set.
    for (auto& row : units.text) row = kUnitTexts;
    m.lists.push_back(&units);
    const std::int16_t unit = m.AddParam("UNIT", vt::params::kListValue, 2);
    // Index into m.lists, where the list pushed above is the first entry.
    m.At(unit).list = 0;
    const std::int16_t value = m.AddParam("VALUE", vt::params::kNumber, 8, -1, "99999");
    // This source takes the unit from another parameter, named by its record index in unitParam,
    // so the shown unit changes with that parameter's value.
    m.At(value).unitSource = 2;
    m.At(value).unitParam = unit;
    desc.values = &m.Finish();
    desc.handlers = MenuModule::Source();
    Make();
    {
        auto lock = vt::params::LockSetup();
        menu->GetItsCMenuFkts()->SetListValue(m.Ptr(unit), 0, 1);
        menu->GetItsCMenuFkts()->SetValueF32Dec(m.Ptr(value), 0, 12.5f, 1);
    }
    Start();
    CMenuItem* line = menu->Item(1);
    ASSERT_EQ(line->GetRecord(), m.Ptr(value));
    EXPECT_EQ(MenuTest::Narrow(line->GetValueText()), "12,5 mbar");
}

TEST_F(MenuTest, NodeMarkersByLevel) {
    MenuModule m;
    MenuModule::current = &m;
    const std::int16_t one = m.AddNode("ONE", 1);
    const std::int16_t three = m.AddNode("THREE", 1);
    // AddNode sets kind 1, which shows one marker; kind 2 shows three, as the loop below expects.
    m.At(three).nodeKind = 2;
    m.AddParam("A", vt::params::kU16, 2, one);
    m.AddParam("B", vt::params::kU16, 2, three);
    desc.values = &m.Finish();
    desc.handlers = MenuModule::Source();
    desc.nodeMarker = 1;
    Make();
    Start();
    SelectBack();
    for (int i = 0; i < 2; ++i) {
        CMenuItem* line = menu->Item(i);
        line->Draw();
        const int left = line->Client.Left;
        const int marker = menu->TextWidth(u"►", line->GetFont());
        EXPECT_EQ(line->GetTitleWidth(), marker + 8);
        // The title starts after the marker(s): nothing drawn between them.
        const int markers = i == 0 ? 1 : 3;
        // With a marker 10 pixels wide the title width is 18. One marker then leaves columns 14 to
        // 16 to be blank, and three markers leave 34 to 52, both counted from left.
        const int gapFrom = left + 3 + markers * marker + 1, gapTo = left + markers * line->GetTitleWidth() - 1;
        int ink = 0, gap = 0;
        for (int y = line->Client.Top; y <= line->Client.Bottom; ++y) {
            // Looks at the first marker only, which both kinds of node have.
            for (int x = left + 3; x < left + 3 + marker; ++x) ink += Pixel(x, y) == 0 ? 1 : 0;
            for (int x = gapFrom; x < gapTo; ++x) gap += Pixel(x, y) == 0 ? 1 : 0;
        }
        EXPECT_GT(ink, 0) << i;
        EXPECT_EQ(gap, 0) << i;
    }
}

}  // namespace
