// The menu engine over a module built by the test: pages with nested
// multi-instance nodes and access levels, the state machine's main paths as
// key sequences, the editor hand-off to recording editors, codes, questions,
// the idle limit and the auto-close events of the graphic manager.
#include <gtest/gtest.h>

#include <random>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CVertList.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

using vt::params::RecordKind;
using State = CMenu::State;

// Runs the menu engine over a small parameter module built in memory, with recording editors in
// place of real ones. The fixture lays out the records, and the test class hangs handlers on them
// and points the menu description at their values. A test then makes a menu, starts it, sends keys
// or events, and compares state, lines and logs. Buttons and editors only queue an event, so the
// menu must be pumped before its state is read. The handlers answer from namespace-level
// variables, which the test class sets back for each test.
struct Fixture {
    MenuModule m;
    // These are the indices that AddNode and AddParam return, not addresses. Ptr turns an index
    // into the record address by which handlers are keyed and lines are compared.
    std::int16_t n40, sub3, pSub, pIn, zero, pZero, plain, mode3, level2, vis2, sep, action, mode1, mode4, clock,
        masked, types;
    // The position in this array is the value type of the parameter stored there, so typeParam[9]
    // is the parameter of type 9.
    std::int16_t typeParam[25];

    // The order of these calls is the order of the lines on a page, and tests count on it. P_MODE3
    // has to follow P_PLAIN directly, because it is the line selected after P_PLAIN is edited.
    // P_VIS2 and SEP have to lie between P_LEVEL2 and ACTION, because Down must skip both of them.
    Fixture() {
        n40 = m.AddNode("N40", 40);
        // The 3 counts instances for each instance of N40, so the sub-node has 40 * 3 = 120 in
        // all. Entering N40 at instance 4 shows only the three that belong to it.
        sub3 = m.AddNode("SUB3", 3, n40);
        pSub = m.AddParam("P_SUB", vt::params::kU16, 2, sub3);
        pIn = m.AddParam("P_IN", vt::params::kU16, 2, n40);
        // An instance count of 0 is the edge case here: the top page must still show one line for
        // this node.
        zero = m.AddNode("ZERO", 0);
        pZero = m.AddParam("P_ZERO", vt::params::kU16, 2, zero);
        plain = m.AddParam("P_PLAIN", vt::params::kU16, 2);
        mode3 = m.AddParam("P_MODE3", vt::params::kU16, 2);
        m.At(mode3).accessMode = 3;
        level2 = m.AddParam("P_LEVEL2", vt::params::kU16, 2);
        m.At(level2).requiredLevel = 2;
        vis2 = m.AddParam("P_VIS2", vt::params::kU16, 2);
        sep = m.AddParam("SEP", 0, 0, -1, "", RecordKind::Separator);
        action = m.AddNode("ACTION", 1);
        mode1 = m.AddParam("P_MODE1", vt::params::kU16, 2);
        m.At(mode1).accessMode = 1;
        mode4 = m.AddParam("P_MODE4", vt::params::kU16, 2);
        m.At(mode4).accessMode = 4;
        clock = m.AddNode("CLOCK", 1);
        m.AddParam("P_TIME", vt::params::kTime, 4, clock);
        masked = m.AddParam("P_MASKED", vt::params::kU16, 2, -1, "9999");
        types = m.AddNode("TYPES", 1);
        // One parameter for each type from 0 to 24, named by its two digits: type 9 becomes T09
        // with a width of 62, type 21 becomes T21 with 402, and the others get 16. They sit on a
        // page of their own, so the lines of the top page do not depend on them.
        for (int t = 0; t <= 24; ++t) {
            char name[12] = {'T', static_cast<char>('0' + t / 10), static_cast<char>('0' + t % 10), 0};
            const std::uint32_t width = t == 9 ? 62 : t == 21 ? 402 : 16;
            typeParam[t] = m.AddParam(name, static_cast<std::uint8_t>(t), width, types, "99999");
        }
    }
};

// As a visibility answer, 2 keeps the line on the page but makes it inactive: it can be selected
// by the test, yet Enter opens nothing on it.
std::uint16_t Two(std::uint16_t) { return 2; }
std::uint16_t Three(std::uint16_t) { return 3; }
// The handlers are plain function pointers and cannot reach the test object, so a test steers them
// through variables like this one. The value is read at the call, so it may change while a menu is
// open.
std::int16_t changedAnswer = 1;
std::int16_t OnChangedAnswer(std::uint16_t) { return changedAnswer; }
int enteredCount = 0;
// Counts its calls, so that a test can tell an action that ran once from one that ran twice or not
// at all.
std::int32_t Entered(std::uint16_t) {
    ++enteredCount;
    return 1;
}
// The answer 1 lets the user leave the page. Other answers used here bring up a message first.
std::uint16_t leaveAnswer = 1;
std::uint16_t MayLeave(std::uint16_t, std::uint16_t) { return leaveAnswer; }

// Everything is public because the case tables hold lambdas that reach the menu, the records and
// the editors through a reference to this class. Protected members could not be used that way from
// the class TEST_F derives.
class MenuEngineTest : public MenuTest {
public:
    Fixture f;

    // The records are all added before this body runs, as the handlers are keyed by record
    // address. A new handler belongs after Finish, and a menu must not be made before the
    // description points at the values and handlers.
    MenuEngineTest() {
        MenuModule::current = &f.m;
        f.m.Finish();
        f.m.paramHandlers[f.m.Ptr(f.vis2)].isVisible = &Two;
        f.m.paramHandlers[f.m.Ptr(f.masked)].isVisible = &Three;
        f.m.paramHandlers[f.m.Ptr(f.plain)].onChanged = &OnChangedAnswer;
        f.m.nodeHandlers[f.m.Ptr(f.action)].onEnter = &Entered;
        // These variables outlive a test, so they go back to their neutral answers here. Otherwise
        // a 42 left by one test would bring up a message box in the next.
        changedAnswer = 1;
        enteredCount = 0;
        leaveAnswer = 1;
        desc.values = &valuesView();
        desc.handlers = MenuModule::Source();
    }
    // Each call destroys the view made before and builds a new one over this fixture's values and
    // change marks. A reference from an earlier call is dead afterwards, so the result has to be
    // put into desc.values again, and no menu may still be using the old view.
    vt::params::ValueRecord& valuesView() {
        static std::unique_ptr<vt::params::ValueRecord> view;
        view = std::make_unique<vt::params::ValueRecord>(f.m.Module(), f.m.values, f.m.changed);
        return *view;
    }
    const vt::params::Record* R(std::int16_t index) const { return f.m.Ptr(index); }
    // Counts by record address over the filled lines, so a node with several instances counts once
    // per instance. The back line lies outside LinesOnPage and is not looked at.
    int CountLinesOf(std::int16_t index) const {
        int n = 0;
        for (int i = 0; i < menu->LinesOnPage(); ++i) n += menu->Item(i)->GetRecord() == R(index) ? 1 : 0;
        return n;
    }
    // Gives null until the menu has asked the factory for an editor of this kind. Apart from the
    // code entry, which is made with the menu, editors are made at first use, and tests take a
    // null as proof that no edit was started.
    RecordingEditor* Editor(MenuEditorKind kind) const { return factory.Of(kind); }
    // Opens the menu past its start code, changes a value and leaves the top page.
    void ChangeAndLeave() {
        // Under access control the menu may first ask for the release code. Escape gets past it
        // without unlocking anything, which is enough for P_PLAIN because that parameter has no
        // access mode set.
        Start();
        if (menu->GetState() == State::StartCode) {
            Editor(MenuEditorKind::CodeEntry)->Report(new evEscape);
            Pump(menu.get());
        }
        Select(R(f.plain));
        Key(GuiKey::Enter);
        // The recording editor stores nothing itself. Its evReturn makes the menu take the value
        // and call onChanged, whose answer 1 marks the menu as changed, and that mark is what
        // brings up the leave question.
        Editor(MenuEditorKind::Numeric)->Report(new evReturn);
        Pump(menu.get());
        ASSERT_TRUE(menu->IsChanged());
        // Escape on the top page starts to leave the menu. The state that follows depends on the
        // description, so the caller checks it. A failed assertion above ends only this helper,
        // not the test that called it.
        Key(GuiKey::Escape);
    }
};

// On the top page a node's instance and its sub-index are the same number, because there is no
// parent instance to multiply by. One level down they differ.
TEST_F(MenuEngineTest, TopPageExpandsNodeInstancesAndEndsWithTheBackLine) {
    Make();
    Start();
    ASSERT_EQ(menu->GetState(), State::Idle);
    ASSERT_EQ(CountLinesOf(f.n40), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(menu->Item(i)->GetInstance(), i);
        EXPECT_EQ(menu->Item(i)->GetSubIndex(), i);
        EXPECT_EQ(menu->Item(i)->GetKind(), CMenuItem::kNode);
    }
    EXPECT_EQ(CountLinesOf(f.zero), 1) << "a node of instance count 0 still makes one line";
    EXPECT_EQ(CountLinesOf(f.mode3), 1) << "no access control: mode 3 always shown";
    EXPECT_EQ(menu->GetList()->GetItem(menu->GetList()->CountSelectable() + 3), nullptr);
    // The list holds the filled lines and the back line last.
    GuiThing* last = menu->GetList()->GetItem(menu->LinesOnPage());
    EXPECT_EQ(last, menu->Item(CMenu::kBackLine));
    EXPECT_EQ(MenuTest::Narrow(menu->Item(CMenu::kBackLine)->GetTitle()), "? Back");
    EXPECT_EQ(menu->SelectedItem(), menu->Item(0));
}

// A sub-node's instance is the parent's instance times the sub-node's count plus the sub-index.
// With N40 entered at 4 and three SUB3 per parent, that gives 4 * 3 + 0, 1 and 2, so 12, 13 and
// 14. A parameter directly below N40 simply takes over the 4.
TEST_F(MenuEngineTest, InsideAnInstanceTheSubNodesInstancesFollowTheParents) {
    Make();
    Start();
    Select(R(f.n40), 4);
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->GetDepth(), 1);
    EXPECT_EQ(menu->CurrentNode(), R(f.n40));
    std::vector<int> instances;
    for (int i = 0; i < menu->LinesOnPage(); ++i)
        if (menu->Item(i)->GetRecord() == R(f.sub3)) instances.push_back(menu->Item(i)->GetInstance());
    EXPECT_EQ(instances, (std::vector<int>{12, 13, 14}));
    ASSERT_EQ(CountLinesOf(f.pIn), 1);
    Select(R(f.pIn));
    EXPECT_EQ(menu->SelectedItem()->GetInstance(), 4) << "a parameter child shows the entered instance";
    EXPECT_TRUE(MenuTest::Narrow(menu->TitlePath()).ends_with("Setup / N40")) << MenuTest::Narrow(menu->TitlePath());

    // Going up must select the line of instance 4 again and not the first N40 line. All 40 lines
    // share one record, so the instance is checked as well.
    Key(GuiKey::Escape);
    EXPECT_EQ(menu->GetDepth(), 0);
    ASSERT_NE(menu->SelectedItem(), nullptr);
    EXPECT_EQ(menu->SelectedItem()->GetRecord(), R(f.n40));
    EXPECT_EQ(menu->SelectedItem()->GetInstance(), 4) << "going up selects the node line just left";
}

// One row of settings and the number of lines expected for each guarded parameter, 1 for shown and
// 0 for hidden. The level is the user's access level, while unlock is the index of a code level to
// mark as entered.
struct AccessCase {
    const char* what;
    std::uint8_t accessControl;
    std::int32_t level;
    int unlock;  // -1 none
    int mode3Lines, level2Lines, mode4Lines;
};

// The rows tell two separate conditions apart. The required level is met by the user's level
// alone, so P_LEVEL2 appears at level 2 without a code. The access modes need an unlocked code:
// level 2 opens modes 3 and 4, but level 3 opens mode 4 only, which is why P_MODE3 is missing in
// the last row.
TEST_F(MenuEngineTest, AccessLevelsAndUnlockedCodesDecideWhatIsShown) {
    const AccessCase cases[] = {
        {"no access control", 0, 0, -1, 1, 1, 1},       {"access control, level 0", 1, 0, -1, 0, 0, 0},
        {"access control, level 2", 1, 2, -1, 0, 1, 0}, {"service unlocked", 1, 2, 2, 1, 1, 1},
        {"high service unlocked", 1, 2, 3, 0, 1, 1},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        desc.accessControl = c.accessControl;
        Make();
        menu->SetAccessLevel(c.level);
        Start();
        if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
        if (c.unlock >= 0) {
            // The page was built before this level was unlocked, so it is built again before the
            // lines are counted.
            menu->SetCodeLevelValid(c.unlock);
            menu->BuildPage();
        }
        EXPECT_EQ(CountLinesOf(f.mode3), c.mode3Lines);
        EXPECT_EQ(CountLinesOf(f.level2), c.level2Lines);
        EXPECT_EQ(CountLinesOf(f.mode4), c.mode4Lines);
        // The menu leaves the presentation manager before it is destroyed, so that the manager
        // keeps no pointer to it. The next round of the loop then starts with a clean screen.
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
}

// Select can put the selection on the inactive line although the keys would pass over it. This
// shows that Enter checks the line too and does not rely on the selection being active.
TEST_F(MenuEngineTest, EnterOnAnInactiveParameterOpensNoEditor) {
    Make();
    Start();
    Select(R(f.vis2));
    EXPECT_FALSE(menu->SelectedItem()->IsActive());
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_TRUE(factory.log.empty());
}

// Goes through the types by opening each parameter and cancelling its editor, which leaves the
// menu on the same page for the next one. The log is cleared each time, so an empty log means that
// no editor was opened for this very type.
TEST_F(MenuEngineTest, EachValueTypeGoesToItsEditor) {
    Make();
    Start();
    Select(R(f.types));
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->CurrentNode(), R(f.types));
    for (int t = 0; t <= 24; ++t) {
        SCOPED_TRACE(t);
        factory.log.clear();
        Select(R(f.typeParam[t]));
        Key(GuiKey::Enter);
        // Count is the value for a type without an editor, such as 24. The menu then has to fall
        // back to Idle and forget the edited type, which reads as -1.
        const MenuEditorKind kind = EditorKindOf(static_cast<std::uint8_t>(t));
        if (kind == MenuEditorKind::Count) {
            EXPECT_EQ(menu->GetState(), State::Idle) << "no editor: evEscape back to Idle";
            EXPECT_TRUE(factory.log.empty());
            EXPECT_EQ(menu->EditedType(), -1);
            continue;
        }
        ASSERT_EQ(menu->GetState(), State::Editing);
        RecordingEditor* editor = Editor(kind);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(menu->ActiveEditor(), editor);
        EXPECT_EQ(editor->record, R(f.typeParam[t]));
        EXPECT_EQ(menu->EditedType(), t);
        editor->Report(new evEscape);
        Pump(menu.get());
        EXPECT_EQ(menu->GetState(), State::Idle);
    }
    // The loop above takes its expected kind from EditorKindOf itself, so it would follow a wrong
    // mapping. These fixed pairs pin the mapping down.
    const std::pair<int, MenuEditorKind> table[] = {
        {0, MenuEditorKind::Numeric},       {7, MenuEditorKind::Numeric},    {10, MenuEditorKind::Numeric},
        {15, MenuEditorKind::Numeric},      {8, MenuEditorKind::Choice},     {20, MenuEditorKind::Choice},
        {9, MenuEditorKind::Text},          {16, MenuEditorKind::DateTime},  {18, MenuEditorKind::DateTime},
        {23, MenuEditorKind::DateTime},     {19, MenuEditorKind::IpAddress}, {21, MenuEditorKind::Formula},
        {22, MenuEditorKind::DirectAccess}, {24, MenuEditorKind::Count},
    };
    for (auto [type, kind] : table) EXPECT_EQ(EditorKindOf(static_cast<std::uint8_t>(type)), kind) << type;
    // Each editor was made once, on first use; the code entry at construction.
    EXPECT_EQ(std::count(factory.made.begin(), factory.made.end(), MenuEditorKind::Numeric), 1);
    EXPECT_EQ(factory.made.front(), MenuEditorKind::CodeEntry);
}

// The answer 1 accepts the value and moves the selection on by one line, from P_PLAIN to P_MODE3.
// The answer -1 closes the menu. Another number, here 42, brings up a message with OK, and the
// menu goes back to the page once that is confirmed.
TEST_F(MenuEngineTest, TheHandlersAnswerToATakenValueDecidesWhatFollows) {
    struct Case {
        std::int16_t answer;
        State after;
        bool box;
    } const cases[] = {{1, State::Idle, false}, {-1, State::Closed, false}, {42, State::EditMessage, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        changedAnswer = c.answer;
        Make();
        Start();
        Select(R(f.plain));
        Key(GuiKey::Enter);
        ASSERT_EQ(menu->GetState(), State::Editing);
        Editor(MenuEditorKind::Numeric)->Report(new evReturn);
        Pump(menu.get());
        EXPECT_EQ(menu->GetState(), c.after);
        EXPECT_EQ(menu->IsMessageShown(), c.box);
        if (c.answer == 1) {
            ASSERT_NE(menu->SelectedItem(), nullptr);
            EXPECT_EQ(menu->SelectedItem()->GetRecord(), R(f.mode3)) << "the line after the edited one";
            EXPECT_TRUE(menu->IsChanged());
        }
        if (c.box) {
            EXPECT_EQ(menu->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kOk);
            menu->GetItsCMenuMsg()->OnOk();
            Pump(menu.get());
            EXPECT_EQ(menu->GetState(), State::Idle);
            EXPECT_FALSE(menu->IsMessageShown());
        }
        tk.pm->Remove(menu.get(), false);
        menu.reset();
        factory.log.clear();
    }
}

// A node whose onEnter handler answers 1 opens no page: the handler runs once and the menu closes.
// Both settings of access control are tried, since with it the start code may come first.
TEST_F(MenuEngineTest, AnActionNodeRunsItsHandlerAndClosesTheMenu) {
    for (std::uint8_t control : {0, 1}) {
        SCOPED_TRACE(int{control});
        desc.accessControl = control;
        enteredCount = 0;
        Make();
        Start();
        if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
        Select(R(f.action));
        Key(GuiKey::Enter);
        EXPECT_EQ(enteredCount, 1);
        EXPECT_EQ(menu->GetState(), State::Closed);
        EXPECT_EQ(menu->LinesOnPage(), 0);
        EXPECT_EQ(menu->GetList()->GetItem(0), nullptr) << "the lines left the list";
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
}

// Follows one guarded parameter through a refused and a granted edit. Leaving the start code with
// Escape unlocks nothing, so P_MODE1 asks again. Only evCodeValid(0) marks level 0 as entered.
TEST_F(MenuEngineTest, ReleaseCodeGuardsModeOneUntilTheRightCode) {
    format.releaseCode = 1234;
    desc.accessControl = 1;
    Make();
    Start();
    ASSERT_EQ(menu->GetState(), State::StartCode) << "the expert level asks the release code at the start";
    Send(menu.get(), new evEscape);
    ASSERT_EQ(menu->GetState(), State::Idle);
    factory.log.clear();

    Select(R(f.mode1));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::EditCode);
    EXPECT_EQ(factory.log, (std::vector<std::string>{"code 1"}));
    EXPECT_EQ(MenuTest::Narrow(Editor(MenuEditorKind::CodeEntry)->title.c_str()), "Release code");
    Editor(MenuEditorKind::CodeEntry)->Report(new evEscape);
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Idle);
    // The numeric editor is made at first use, so a null here proves more than a closed editor
    // would: the edit never got that far.
    EXPECT_EQ(Editor(MenuEditorKind::Numeric), nullptr) << "no edit without the code";

    Key(GuiKey::Enter);
    // The menu remembers which parameter the code was asked for and goes straight on to its
    // editor. No second Enter is needed.
    Editor(MenuEditorKind::CodeEntry)->Report(new evCodeValid(0));
    Pump(menu.get());
    EXPECT_TRUE(menu->IsLevelUnlocked(0));
    EXPECT_EQ(menu->GetState(), State::Editing) << "the editor opens at once";
    ASSERT_NE(Editor(MenuEditorKind::Numeric), nullptr);
    EXPECT_EQ(Editor(MenuEditorKind::Numeric)->record, R(f.mode1));
}

// A release code of 0 means that none is set, so a parameter of mode 1 opens its editor directly,
// even under access control.
TEST_F(MenuEngineTest, ReleaseCodeZeroAsksNothing) {
    format.releaseCode = 0;
    desc.accessControl = 1;
    Make();
    Start();
    if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
    factory.log.clear();
    Select(R(f.mode1));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Editing);
    EXPECT_EQ(factory.log, (std::vector<std::string>{"open numeric P_MODE1:0"}));
}

// Access control decides what is shown, but the code for an edit depends on the parameter's mode
// alone, so it is asked for here with access control off. Level 2 also satisfies mode 4, and it
// holds for the second edit in the same opening.
TEST_F(MenuEngineTest, ServiceLevelSatisfiesModeFourOncePerOpening) {
    desc.accessControl = 0;
    Make();
    Start();
    factory.log.clear();
    Select(R(f.mode4));
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::EditCode) << "codes by mode whatever the access control";
    EXPECT_EQ(Editor(MenuEditorKind::CodeEntry)->level, 4u);
    Editor(MenuEditorKind::CodeEntry)->Report(new evCodeValid(2));
    Pump(menu.get());
    ASSERT_EQ(menu->GetState(), State::Editing);
    Editor(MenuEditorKind::Numeric)->Report(new evEscape);
    Pump(menu.get());
    factory.log.clear();
    Select(R(f.mode4));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Editing) << "the service code is not asked again";
}

// The back line does what Escape does: from depth 1 it leads to the top page, and from there it
// closes the menu.
TEST_F(MenuEngineTest, BackLineGoesUpAndClosesAtTheTop) {
    Make();
    Start();
    Select(R(f.n40), 0);
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->GetDepth(), 1);
    SelectBack();
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetDepth(), 0);
    EXPECT_EQ(menu->GetState(), State::Idle);
    SelectBack();
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Closed);
}

// Each button must end in its own combination of state and hooks. Yes calls OnAccept and closes,
// No calls OnClose and closes, and Cancel calls neither and returns to the page with the menu
// open.
TEST_F(MenuEngineTest, LeaveQuestionAfterAChangeUnderAccessControl) {
    struct Case {
        const char* what;
        void (CMenuMsg::*button)();
        State after;
        int accepts, closes;
    } const cases[] = {
        {"Yes", &CMenuMsg::OnYes, State::Closed, 1, 0},
        {"No", &CMenuMsg::OnNo, State::Closed, 0, 1},
        {"Cancel", &CMenuMsg::OnCancel, State::Idle, 0, 0},
    };
    class CountingMenu : public CMenu {
    public:
        using CMenu::CMenu;
        int accepts = 0, closes = 0;
        void OnAccept() override { ++accepts; }
        void OnClose() override { ++closes; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desc.accessControl = 1;
        desc.leaveQuestionId = 23;
        // The pointer gives access to the counters, while the object still belongs to menu. It is
        // dead after menu.reset(), so the counters have to be read before that.
        auto* counting = &Make<CountingMenu>();
        ChangeAndLeave();
        ASSERT_EQ(counting->GetState(), State::LeaveQuestion);
        EXPECT_EQ(counting->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kCancelYesNo);
        (counting->GetItsCMenuMsg()->*c.button)();
        // The button only takes the box down and queues its event. The state and the counters
        // change when the queue is worked off here.
        Pump(counting);
        EXPECT_FALSE(counting->IsMessageShown());
        EXPECT_EQ(counting->GetState(), c.after);
        EXPECT_EQ(counting->accepts, c.accepts);
        EXPECT_EQ(counting->closes, c.closes);
        tk.pm->Remove(counting, false);
        menu.reset();
    }
}

// The question comes before the page is built, so refusing it must leave no lines behind. Escape,
// which the box reports as Cancel, counts as No although the box offers just Yes and No.
TEST_F(MenuEngineTest, EntryMessageNoOrEscapeClosesBeforeAnyPage) {
    for (bool escape : {false, true}) {
        desc.entryMessageId = 160;
        Make();
        Start();
        ASSERT_EQ(menu->GetState(), State::EntryQuestion);
        EXPECT_EQ(menu->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kYesNo);
        if (escape)
            menu->GetItsCMenuMsg()->OnCancel();
        else
            menu->GetItsCMenuMsg()->OnNo();
        Pump(menu.get());
        EXPECT_EQ(menu->GetState(), State::Closed);
        EXPECT_EQ(menu->LinesOnPage(), 0);
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
}

// A leave check that answers 7 gives a message with Cancel only, so the user has to stay. With
// 0x2000 added, 8192 + 7 = 8199, the same message also offers OK, which leaves the page all the
// same.
TEST_F(MenuEngineTest, LeaveCheckOfANodeAsksBeforeGoingUp) {
    f.m.nodeHandlers[R(f.n40)].mayLeave = &MayLeave;
    struct Case {
        std::uint16_t answer;
        std::uint32_t buttons;
    } const cases[] = {{7, CMessageDlg::kCancel}, {0x2000 + 7, CMessageDlg::kCancelOk}};
    Make();
    Start();
    for (const Case& c : cases) {
        leaveAnswer = c.answer;
        Select(R(f.n40), 1);
        Key(GuiKey::Enter);
        Key(GuiKey::Escape);
        ASSERT_EQ(menu->GetState(), State::LeaveLevelMessage);
        EXPECT_EQ(menu->GetItsCMenuMsg()->GetButtonSet(), c.buttons);
        menu->GetItsCMenuMsg()->OnCancel();
        Pump(menu.get());
        EXPECT_EQ(menu->GetDepth(), 1) << "Cancel stays";
        // The check now permits leaving, so the second Escape goes up without a message. The next
        // case needs this too, because it selects the N40 line on the top page.
        leaveAnswer = 1;
        Key(GuiKey::Escape);
        EXPECT_EQ(menu->GetDepth(), 0) << "answer 1 goes up";
    }
    leaveAnswer = 0x2000 + 7;
    Select(R(f.n40), 1);
    Key(GuiKey::Enter);
    Key(GuiKey::Escape);
    menu->GetItsCMenuMsg()->OnOk();
    Pump(menu.get());
    EXPECT_EQ(menu->GetDepth(), 0) << "OK goes up";
}

// The idle limit counts refresh periods, so it has to change along with the period. 60 periods of
// 10000 ms and 600 periods of 1000 ms both make 600 seconds, and a page with a time of day does
// not close sooner for being refreshed more often.
TEST_F(MenuEngineTest, RefreshPeriodFollowsTimeOfDayLines) {
    Make();
    Start();
    EXPECT_EQ(menu->RefreshPeriod(), 10000u);
    EXPECT_EQ(menu->IdleLimit(), 60);
    Select(R(f.clock));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->RefreshPeriod(), 1000u);
    EXPECT_EQ(menu->IdleLimit(), 600);
}

// With a period of ten seconds, the first 590 rounds give 590 / 10 = 59 timeouts, one short of the
// limit of 60. The next 15 rounds pass 600 and trigger it. Without access control the owner is
// told and the menu closes; with it the menu stays open and only loses its unlocked levels.
TEST_F(MenuEngineTest, SixHundredSecondsWithoutAKeyGiveTheScreenBack) {
    for (std::uint8_t control : {0, 1}) {
        SCOPED_TRACE(int{control});
        desc.accessControl = control;
        owner.ClearReceived();
        Make();
        Start();
        if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
        menu->SetCodeLevelValid(2);
        for (int second = 0; second < 590; ++second) Tick(menu.get(), 10);
        EXPECT_EQ(owner.ReceivedCount(), 0u);
        EXPECT_EQ(menu->IdleTimeouts(), 59);
        for (int second = 0; second < 15; ++second) Tick(menu.get(), 10);
        if (control == 0) {
            EXPECT_EQ(owner.ReceivedIds(), (std::vector<int16_t>{evReturnToLastVisualisation::kId}));
            EXPECT_EQ(menu->GetState(), State::Closed);
        } else {
            EXPECT_EQ(owner.ReceivedCount(), 0u);
            EXPECT_FALSE(menu->IsLevelUnlocked(2)) << "the unlocked levels are cleared";
            EXPECT_EQ(menu->GetState(), State::Idle);
        }
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
}

// What the pages on the path hear: their leave check when the user walks
// out, their OnMenuClosed when the menu closes over them.
std::vector<std::string> pageCalls;
// The page number is a template argument because the handler table takes plain functions, which
// cannot carry data of their own. The answer 1 permits leaving, so no message gets in the way of
// the recorded calls.
template <int Page>
std::uint16_t PageLeft(std::uint16_t instance, std::uint16_t subIndex) {
    pageCalls.push_back("leave " + std::to_string(Page) + " " + std::to_string(instance) + "/" +
                        std::to_string(subIndex));
    return 1;
}
// Records in the same form as the leave check, apart from the first word. The expected lists can
// thus show which of the two kinds ran and with which instance.
template <int Page>
std::uint16_t PageClosed(std::uint16_t instance, std::uint16_t subIndex) {
    pageCalls.push_back("closed " + std::to_string(Page) + " " + std::to_string(instance) + "/" +
                        std::to_string(subIndex));
    return 1;
}

// However the menu closes over two open pages (instance 1 of N40, in it
// sub-index 2 of SUB3: instance 5), each page ends its work once, the
// deepest first, with the instance its leave check would get, and no leave
// check runs; the user walking out runs the leave checks alone.
TEST_F(MenuEngineTest, AClosingMenuEndsTheWorkOfTheOpenPagesWithoutTheirLeaveChecks) {
    f.m.nodeHandlers[R(f.n40)] = {.mayLeave = &PageLeft<40>, .onMenuClosed = &PageClosed<40>};
    f.m.nodeHandlers[R(f.sub3)] = {.mayLeave = &PageLeft<3>, .onMenuClosed = &PageClosed<3>};
    // The case with the help shown needs a text on P_SUB, because evHelp is ignored on a line
    // without one.
    f.m.At(f.pSub).help.text[2] = u"Help text.";
    const std::vector<std::string> ended = {"closed 3 5/2", "closed 40 1/1"};
    const struct {
        const char* what;
        std::function<void(MenuEngineTest&)> close;
        std::vector<std::string> calls;
    } cases[] = {
        {"the idle limit",
         [](MenuEngineTest& t) {
             // Stops as soon as the menu is closed. The 605 rounds are an upper limit just past
             // the 600 seconds, so a menu that never times out fails the state check instead of
             // looping on.
             for (int second = 0; second < 605 && t.menu->GetState() != State::Closed; ++second) Tick(t.menu.get(), 10);
         },
         ended},
        {"the graphic manager's auto-close while editing",
         [](MenuEngineTest& t) {
             t.Select(t.R(t.f.pSub));
             t.Key(GuiKey::Enter);
             ASSERT_EQ(t.menu->GetState(), State::Editing);
             Send(t.menu.get(), new evAutoCloseEdit);
             Send(t.menu.get(), new evAutoCloseHelp);
             Send(t.menu.get(), new evResetMenu);
         },
         ended},
        {"at once", [](MenuEngineTest& t) { t.menu->CloseAtOnce(); }, ended},
        {"at once while editing",
         [](MenuEngineTest& t) {
             t.Select(t.R(t.f.pSub));
             t.Key(GuiKey::Enter);
             ASSERT_EQ(t.menu->GetState(), State::Editing);
             // CloseAtOnce works without the event queue, so the editor must be off the screen at
             // the very next line, with no pump in between.
             t.menu->CloseAtOnce();
             EXPECT_FALSE(t.Editor(MenuEditorKind::Numeric)->shown);
         },
         ended},
        {"at once with the help shown",
         [](MenuEngineTest& t) {
             t.Select(t.R(t.f.pSub));
             Send(t.menu.get(), new evHelp);
             ASSERT_EQ(t.menu->GetState(), State::Help);
             t.menu->CloseAtOnce();
             EXPECT_FALSE(t.menu->IsHelpShown());
             EXPECT_EQ(t.menu->GetItsCHelp()->Parent(), nullptr);
         },
         ended},
        {"the user walking out",
         [](MenuEngineTest& t) {
             // Three steps are needed from depth 2: from SUB3 to N40, from there to the top page,
             // and then out. Only the first two leave a page that has a leave check, hence two
             // recorded calls.
             t.Key(GuiKey::Escape);
             t.Key(GuiKey::Escape);
             t.Key(GuiKey::Escape);
         },
         {"leave 3 5/2", "leave 40 1/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        Start();
        Select(R(f.n40), 1);
        Key(GuiKey::Enter);
        // Under instance 1 of N40 the SUB3 lines carry the instances 3, 4 and 5, so 5 is the third
        // of them, with sub-index 1 * 3 + 2 = 5 giving 2.
        Select(R(f.sub3), 5);
        Key(GuiKey::Enter);
        ASSERT_EQ(menu->GetDepth(), 2);
        pageCalls.clear();
        c.close(*this);
        EXPECT_EQ(menu->GetState(), State::Closed);
        EXPECT_EQ(pageCalls, c.calls);
        // Closed, it has nothing left to end.
        menu->CloseAtOnce();
        Send(menu.get(), new evResetMenu);
        EXPECT_EQ(pageCalls, c.calls);
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
    f.m.At(f.pSub).help.text[2] = nullptr;
}

// The reset has to take the editor down as well as close the menu. The change mark of P_PLAIN
// staying 0 shows that the open edit was dropped and not taken over.
TEST_F(MenuEngineTest, ResetMenuWhileEditingCancelsTheEditAndCloses) {
    Make();
    Start();
    Select(R(f.plain));
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::Editing);
    RecordingEditor* editor = Editor(MenuEditorKind::Numeric);
    Send(menu.get(), new evResetMenu);
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_FALSE(editor->shown) << "the editor is off the screen";
    EXPECT_EQ(menu->ActiveEditor(), nullptr);
    EXPECT_EQ(f.m.changed[R(f.plain)->changedOffset], 0) << "nothing stored";
}

// The graphic manager's auto-close from every waiting state: nothing stays on
// the screen and the menu ends closed.
TEST_F(MenuEngineTest, AutoCloseFromEveryWaitingStateEndsClosed) {
    // The code must not be 0, because then P_MODE1 would open its editor directly and the
    // edit-code state would never be reached.
    format.releaseCode = 1;
    struct Case {
        const char* what;
        // Makes and starts the menu itself, since several cases have to change the description or
        // a handler before the menu is made.
        std::function<void(MenuEngineTest&)> reach;
        State state;
    };
    const Case cases[] = {
        {"entry question",
         [](MenuEngineTest& t) {
             t.desc.entryMessageId = 160;
             t.Make();
             t.Start();
         },
         State::EntryQuestion},
        {"start code",
         [](MenuEngineTest& t) {
             t.desc.accessControl = 1;
             t.Make();
             t.Start();
         },
         State::StartCode},
        {"idle",
         [](MenuEngineTest& t) {
             t.Make();
             t.Start();
         },
         State::Idle},
        {"edit code",
         [](MenuEngineTest& t) {
             t.Make();
             t.Start();
             t.Select(t.R(t.f.mode1));
             t.Key(GuiKey::Enter);
         },
         State::EditCode},
        {"editing",
         [](MenuEngineTest& t) {
             t.Make();
             t.Start();
             t.Select(t.R(t.f.plain));
             t.Key(GuiKey::Enter);
         },
         State::Editing},
        {"edit message",
         [](MenuEngineTest& t) {
             changedAnswer = 42;
             t.Make();
             t.Start();
             t.Select(t.R(t.f.plain));
             t.Key(GuiKey::Enter);
             t.Editor(MenuEditorKind::Numeric)->Report(new evReturn);
             Pump(t.menu.get());
         },
         State::EditMessage},
        {"leave-level message",
         [](MenuEngineTest& t) {
             leaveAnswer = 5;
             t.f.m.nodeHandlers[t.R(t.f.n40)].mayLeave = &MayLeave;
             t.Make();
             t.Start();
             t.Select(t.R(t.f.n40), 0);
             t.Key(GuiKey::Enter);
             t.Key(GuiKey::Escape);
         },
         State::LeaveLevelMessage},
        {"code request",
         [](MenuEngineTest& t) {
             t.Make();
             t.Start();
             Send(t.menu.get(), new evEnterCode);
         },
         State::CodeRequest},
        {"leave question",
         [](MenuEngineTest& t) {
             t.desc.accessControl = 1;
             t.desc.leaveQuestionId = 23;
             t.Make();
             t.ChangeAndLeave();
         },
         State::LeaveQuestion},
        {"help",
         [](MenuEngineTest& t) {
             t.Make();
             t.Start();
             t.Select(t.R(t.f.plain));
             Send(t.menu.get(), new evHelp);
         },
         State::Help},
    };
    f.m.At(f.plain).help.text[2] = u"Help text.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave an entry message, access control or a leave question in the
        // description. It starts again from defaults, so every setting the menus need has to be
        // filled in again here.
        desc = TMenuLayout{};
        desc.values = &valuesView();
        desc.handlers = MenuModule::Source();
        desc.lineCount = 100;
        desc.titleTextId = 3;
        desc.windowLayout.format = &format;
        desc.editors = &factory;
        desc.pause = &NoPause;
        changedAnswer = 1;
        // Takes off the leave check set by the leave-level case. The 5 it left in leaveAnswer then
        // has no effect, as no handler reads it.
        f.m.nodeHandlers.erase(R(f.n40));
        // Forgets the editors of the previous menu, so that the loop at the end looks at those of
        // the current case. The factory keeps its address, and desc.editors stays valid.
        factory = RecordingEditorFactory{};
        c.reach(*this);
        ASSERT_EQ(menu->GetState(), c.state);
        // All three events are sent whatever the state is, so each state must also cope with those
        // that do not concern it, for example the help event while a question is shown.
        Send(menu.get(), new evAutoCloseEdit);
        Send(menu.get(), new evAutoCloseHelp);
        Send(menu.get(), new evResetMenu);
        EXPECT_EQ(menu->GetState(), State::Closed);
        EXPECT_EQ(menu->ActiveEditor(), nullptr);
        EXPECT_FALSE(menu->IsMessageShown());
        EXPECT_FALSE(menu->IsHelpShown());
        for (RecordingEditor* e : factory.editors)
            if (e) {
                EXPECT_FALSE(e->shown) << e->Name();
            }
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
    f.m.At(f.plain).help.text[2] = nullptr;
}

TEST_F(MenuEngineTest, EditorReportRacingTheAutoCloseEndsClosed) {
    // The editor's evReturn queued before, between and after the graphic
    // manager's evAutoCloseEdit and evResetMenu.
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        Make();
        Start();
        Select(R(f.plain));
        Key(GuiKey::Enter);
        ASSERT_EQ(menu->GetState(), State::Editing);
        RecordingEditor* editor = Editor(MenuEditorKind::Numeric);
        // The editor closed itself before it reported.
        editor->shown = false;
        // The real order on the device is imitated: the editor is gone and no longer active while
        // its report still waits in the queue.
        menu->SetActiveEditor(nullptr);
        std::vector<RtEvent*> events{new evAutoCloseEdit, new evResetMenu};
        // Position 0 gives report, auto-close, reset; 1 puts the report between the two; 2 puts it
        // last. On a page evReturn is also what Enter sends, so a report that arrives late could
        // open an editor anew.
        events.insert(events.begin() + position, new evReturn);
        // The events are only queued here, and none is handled before the pump below. That makes
        // the order in the queue the one thing under test.
        for (RtEvent* e : events) ASSERT_TRUE(menu->GenerateEvent(e, RtOSEventGenerationParams()));
        Pump(menu.get());
        EXPECT_EQ(menu->GetState(), State::Closed);
        EXPECT_FALSE(editor->shown) << "no editor opened by a late report stays on the screen";
        EXPECT_EQ(menu->ActiveEditor(), nullptr);
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
}

// The code key needs access control and a user at level 0, so raising the level to 1 takes it away
// again. The second half covers edit mode 1, where the keys for help and editing do nothing, but
// an evEnterCode sent directly is still obeyed.
TEST_F(MenuEngineTest, SoftKeysAndEditModes) {
    class ReadOnlyMenu : public CMenu {
    public:
        using CMenu::CMenu;
        std::int32_t GetEditMode() override { return 1; }
    };
    Make();
    EXPECT_EQ(menu->SoftKeyCode(0), CMenu::kKeyBack);
    EXPECT_EQ(menu->SoftKeyCode(1), 0) << "no access control: no Code key";
    EXPECT_EQ(menu->SoftKeyCode(3), CMenu::kKeyHelp);
    tk.pm->Remove(menu.get(), false);
    menu.reset();

    desc.accessControl = 1;
    Make();
    EXPECT_EQ(menu->SoftKeyCode(1), CMenu::kKeyCode);
    menu->SetAccessLevel(1);
    EXPECT_EQ(menu->SoftKeyCode(1), 0);
    tk.pm->Remove(menu.get(), false);
    menu.reset();

    desc.accessControl = 0;
    Make<ReadOnlyMenu>();
    Start();
    // The text is there so that a missing one cannot be the reason why the help stays closed. What
    // stops it is the edit mode.
    f.m.At(f.plain).help.text[2] = u"Help text.";
    Select(R(f.plain));
    menu->OnSoftKey(3);
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Idle) << "no help in edit mode 1";
    Send(menu.get(), new evEnterCode);
    EXPECT_EQ(menu->GetState(), State::CodeRequest) << "evEnterCode itself still opens the entry";
    Send(menu.get(), new evEscape);
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Idle) << "nothing is edited in edit mode 1";
    f.m.At(f.plain).help.text[2] = nullptr;
}

TEST_F(MenuEngineTest, HelpShowsAndClosesBackToIdle) {
    f.m.At(f.plain).help.text[2] = u"Help text.";
    Make();
    Start();
    Select(R(f.plain));
    menu->OnSoftKey(3);
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Help);
    EXPECT_TRUE(menu->IsHelpShown());
    menu->GetItsCHelp()->OnOk();
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_FALSE(menu->IsHelpShown());
    // P_MODE3 has no help text, so the same key that opened the help on P_PLAIN has to leave the
    // menu in Idle.
    Select(R(f.mode3));
    menu->OnSoftKey(3);
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Idle) << "no help text: evHelp ignored";
    f.m.At(f.plain).help.text[2] = nullptr;
}

// Starting on P_PLAIN, two steps down reach P_MODE3 and P_LEVEL2. The third passes P_VIS2, which
// is inactive, and the separator, and lands on ACTION.
TEST_F(MenuEngineTest, UpDownAndWheelNeverRestOnInactiveLinesAndWrap) {
    Make();
    Start();
    Select(R(f.plain));
    Key(GuiKey::Down);
    Key(GuiKey::Down);
    ASSERT_NE(menu->SelectedItem(), nullptr);
    EXPECT_EQ(menu->SelectedItem()->GetRecord(), R(f.level2));
    Key(GuiKey::Down);
    EXPECT_EQ(menu->SelectedItem()->GetRecord(), R(f.action)) << "past the inactive line and the separator";
    menu->GetList()->SetSelected(menu->Item(0));
    Key(GuiKey::Up);
    EXPECT_EQ(menu->SelectedItem(), menu->Item(CMenu::kBackLine)) << "wraps from the top to the back line";
    Key(GuiKey::Down);
    EXPECT_EQ(menu->SelectedItem(), menu->Item(0)) << "and back";
    // The extreme values check the arithmetic of the wheel step, where negating INT32_MIN or
    // adding to INT32_MAX would overflow. Whatever the payload, the selection must end on an
    // active line.
    for (std::int32_t payload : {0, 1, -1, 1000, -1000, INT32_MIN, INT32_MAX, 37, -5}) {
        SCOPED_TRACE(payload);
        Wheel(payload);
        ASSERT_NE(menu->SelectedItem(), nullptr);
        EXPECT_TRUE(menu->SelectedItem()->IsActive());
    }
}

// The seed is fixed and mt19937 gives the same sequence everywhere, so a failure comes back at the
// same step. Any change to the key list or to the number of random() calls gives a different walk.
TEST_F(MenuEngineTest, RandomKeysLeaveTheMenuInOneOfItsStates) {
    Make();
    Start();
    std::mt19937 random(7);
    const std::uint16_t keys[] = {GuiKey::Enter,  GuiKey::Escape, GuiKey::Up, GuiKey::Down, GuiKey::F1,
                                  GuiKey::F1 + 1, GuiKey::F1 + 2, GuiKey::F4, 4711,         0};
    for (int i = 0; i < 2000; ++i) {
        const std::uint16_t key = keys[random() % std::size(keys)];
        const int how = static_cast<int>(random() % 4);
        if (how == 0) {
            GuiMessage up(menu.get(), GuiMsg::KeyUp);  // key-up without key-down
            up.Param = key;
            menu->Message(&up);
            Pump(menu.get());
        } else if (how == 1) {
            for (int k = 0; k < 50; ++k) {  // a flood beyond the queue's nodes
                GuiMessage up(menu.get(), GuiMsg::KeyUp);
                up.Param = GuiKey::Down;
                menu->Message(&up);
            }
            Pump(menu.get());
        } else {
            Key(key);
        }
        if (menu->GetState() == State::Editing || menu->GetState() == State::EditCode) {
            // Answers whichever editor is shown, by chance with a cancel or an OK, so the walk
            // does not get stuck in a waiting state. Entries for kinds not made yet are null. The
            // cast is needed because the two event types are otherwise unrelated pointers to the
            // conditional operator.
            for (RecordingEditor* e : factory.editors)
                if (e && e->shown) e->Report(random() % 2 ? static_cast<RtEvent*>(new evEscape) : new evReturn);
            Pump(menu.get());
        }
        if (menu->IsMessageShown()) {
            menu->GetItsCMenuMsg()->OnCancel();
            Pump(menu.get());
        }
        // A closed menu ignores keys, so it is started again and the remaining steps still test
        // something.
        if (menu->GetState() == State::Closed) Start();
        const auto s = static_cast<int>(menu->GetState());
        ASSERT_TRUE(s >= 1 && s <= 17) << s;
        // Idle is the state in which a key acts on the selected line, so there must be a selection
        // and it must be active.
        if (menu->GetState() == State::Idle) {
            ASSERT_NE(menu->SelectedItem(), nullptr);
            ASSERT_TRUE(menu->SelectedItem()->IsActive());
        }
    }
}

// The 40 lines of N40 alone exceed the limit of 10. The page is cut there, the back line still
// follows at place 10, and the surplus is reported by a single line on stderr rather than one for
// each entry left out.
TEST_F(MenuEngineTest, APageWithMoreEntriesThanLinesShowsTheLinesItHas) {
    desc.lineCount = 10;
    Make();
    testing::internal::CaptureStderr();
    Start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu->LinesOnPage(), 10);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(menu->GetList()->GetItem(10), menu->Item(CMenu::kBackLine));
}

// SUB3 lies below N40, so opening it directly gives depth 2, as if the user had walked there. A
// start node that cannot be used leads to the top page and not to an error. The reset between the
// starts closes the menu first.
TEST_F(MenuEngineTest, StartNodeOpensItsPageOrTheTopPage) {
    Make();
    Start(R(f.sub3));
    EXPECT_EQ(menu->GetDepth(), 2);
    EXPECT_EQ(menu->CurrentNode(), R(f.sub3));
    Send(menu.get(), new evResetMenu);
    Start(R(f.plain));
    EXPECT_EQ(menu->GetDepth(), 0) << "a parameter is no start node";
    Send(menu.get(), new evResetMenu);
    int outside = 0;
    // The address belongs to an int and not to a record, so the menu may compare it with the
    // module's records but must not read through it.
    Start(reinterpret_cast<const vt::params::Record*>(&outside));
    EXPECT_EQ(menu->GetDepth(), 0) << "an address outside the module: the top page";
    Send(menu.get(), new evResetMenu);
    // Hides N40 and not SUB3 itself, so this checks that the whole path to the start node is
    // looked at. The handler is added after the menu was made and still counts.
    f.m.nodeHandlers[R(f.n40)].isVisible = [](std::uint16_t, std::uint16_t) -> std::uint16_t { return 0; };
    Start(R(f.sub3));
    EXPECT_EQ(menu->GetDepth(), 0) << "invisible on the way: the top page";
}

}  // namespace

namespace {

// The menu is made but not started, and the queue is read by hand instead of pumped. That way the
// event itself can be checked, not just the state it would lead to.
TEST_F(MenuEngineTest, MessageBoxButtonsSendTheirEvents) {
    Make();
    CMenuMsg* box = menu->GetItsCMenuMsg();
    struct Row {
        void (CMenuMsg::*button)();
        std::int16_t event;
    } const rows[] = {{&CMenuMsg::OnOk, evReturn::kId},
                      {&CMenuMsg::OnCancel, evEscape::kId},
                      {&CMenuMsg::OnYes, evYes::kId},
                      {&CMenuMsg::OnNo, evNo::kId}};
    RtThread* thread = menu->GetThread();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        box->Show(u"Question", u"", CMessageDlg::kConfirmation, CMessageDlg::kCancelYesNo, CMessageDlg::kDefaultCancel,
                  vt::params::kEnglish);
        EXPECT_TRUE(menu->IsMessageShown());
        (box->*row.button)();
        EXPECT_FALSE(menu->IsMessageShown());
        RtEvent* event = thread->GetEventQueue()->Get();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetId(), row.event);
        EXPECT_EQ(thread->GetEventQueue()->Get(), nullptr) << "one event per button";
        thread->Dispatch(event);  // Closed ignores it
    }
}

// A message id other than 0 from GetExitMessage holds back the Yes: the text is shown, OnAccept is
// not called, and OK leads back to the top page. Once the id is 0, the same answer accepts and
// closes.
TEST_F(MenuEngineTest, ExitMessageKeepsTheMenuOpen) {
    class CheckedMenu : public CMenu {
    public:
        using CMenu::CMenu;
        std::int32_t exitMessage = 999;
        int accepts = 0;
        std::int32_t GetExitMessage() override { return exitMessage; }
        void OnAccept() override { ++accepts; }
    };
    desc.accessControl = 1;
    desc.leaveQuestionId = 23;
    auto* checked = &Make<CheckedMenu>();
    ChangeAndLeave();
    ASSERT_EQ(checked->GetState(), State::LeaveQuestion);
    checked->GetItsCMenuMsg()->OnYes();
    Pump(checked);
    EXPECT_EQ(checked->GetState(), State::ExitMessage) << "the usage text as an error, the menu stays";
    EXPECT_EQ(checked->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kOk);
    EXPECT_EQ(checked->accepts, 0);
    checked->GetItsCMenuMsg()->OnOk();
    Pump(checked);
    EXPECT_EQ(checked->GetState(), State::Idle);
    EXPECT_EQ(checked->GetDepth(), 0) << "the top page again";
    checked->exitMessage = 0;
    // No new edit is needed, because the earlier change still counts and Escape asks the leave
    // question again.
    Key(GuiKey::Escape);
    checked->GetItsCMenuMsg()->OnYes();
    Pump(checked);
    EXPECT_EQ(checked->GetState(), State::Closed);
    EXPECT_EQ(checked->accepts, 1);
}

// The Enter is handled first and opens the numeric editor, and the reset behind it then finds the
// menu in the middle of an edit. The editor being there proves that the Enter was not simply lost.
TEST_F(MenuEngineTest, AnEnterQueuedAheadOfTheIdleLimitsResetEndsClosed) {
    Make();
    Start();
    Select(R(f.plain));
    // Enter's events, then the reset the idle limit posts.
    ASSERT_TRUE(menu->GenerateEvent(new evUpdate, RtOSEventGenerationParams()));
    ASSERT_TRUE(menu->GenerateEvent(new evReturn, RtOSEventGenerationParams()));
    ASSERT_TRUE(menu->GenerateEvent(new evResetMenu, RtOSEventGenerationParams()));
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Closed);
    ASSERT_NE(Editor(MenuEditorKind::Numeric), nullptr);
    EXPECT_FALSE(Editor(MenuEditorKind::Numeric)->shown) << "the editor opened by the Enter is off the screen";
}

}  // namespace
