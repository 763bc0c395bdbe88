// Menus built from the descriptors the device's owners fill: geometry, lines,
// soft keys and parts made at construction, and pages of the real setup,
// main-menu and operating-menu modules with their registered handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/menus/MenuNodeLookup.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeOptions.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

using State = CMenu::State;

// Fixture for menus built by hand from desc. A test fills desc first, with UseModule,
// MainMenuDescriptor or PlainModule, then calls Make to construct the menu and Start to build its
// first page. Whatever the menu needs at construction must therefore be in desc before Make.
class MenuConstructionTest : public MenuTest {
public:
    // Stays null in tests that never call UseModule, which is how TearDown knows that there is no
    // format to give back.
    vt::params::ModuleState* state = nullptr;
    vt::params::ModuleFormat savedFormat{};

    // The module's live state is the process's: the menus are built in
    // English, and the format is given back as it was.
    void UseModule(const vt::params::ModuleDesc& module) {
        state = vt::params::StateOf(module);
        // The macro returns from this helper only, not from the calling test. On a null state desc
        // keeps its old values, and TearDown writes nothing back.
        ASSERT_NE(state, nullptr);
        savedFormat = state->format;
        state->format.language = vt::params::kEnglish;
        desc.values = &state->record;
        // desc gets the address of the live format, not a copy, so the English set above is what
        // the menu's windows read.
        desc.windowLayout.format = &state->format;
    }
    void TearDown() override {
        if (state != nullptr) state->format = savedFormat;
        MenuTest::TearDown();
    }
    // The main menus' descriptor on the full screen (Part of the graphic
    // manager's screen building).
    void MainMenuDescriptor(std::uint16_t lines) {
        UseModule(vt::params::MainMenuModule());
        // With 26 the place works out as x = 150, y = 30 and height = 480 - 60 - 26 = 394. The
        // geometry tests below count from these numbers, so a change here has to be carried into
        // them.
        const int font = 26;
        desc.x = static_cast<std::int16_t>((800 - 500) / 2);
        desc.y = static_cast<std::int16_t>(font + 4);
        desc.width = 500;
        desc.height = static_cast<std::int16_t>(480 - 2 * (font + 4) - 26);
        desc.frameStyle = 0x10;
        desc.lineCount = lines;
        // The page shrinks the window to its lines, and the end line set below counts as one of
        // them: three entries take five lines with the back line.
        desc.fitToContent = 1;
        desc.endLine = 1;
        desc.titleTextId = 0;
        desc.nodeMarker = 1;
        desc.windowLayout.headerCount = 1;
        desc.windowLayout.headerWidths[0] = 500;
        desc.windowLayout.clockIndex = -1;
        desc.windowLayout.userIndex = -1;
        desc.windowLayout.statusField = 0;
        desc.windowLayout.softKeyCount = 0;
        desc.windowLayout.rightStatusLine = 0;
    }
    // Takes the menu off the presentation manager before deleting it, so that the manager's child
    // list holds no pointer to a dead window. A test that makes a second menu, or whose locals the
    // menu uses, calls this itself.
    void Drop() {
        tk.pm->Remove(menu.get(), false);
        menu.reset();
    }
    // A module of `count` plain parameters A, B, ... on its top page, in the descriptor.
    void PlainModule(int count) {
        // Source() takes no argument, so the module is named through this static before the
        // handlers are fetched. Names run on from 'A' by one character each, so a count up to 26
        // stays within the letters.
        MenuModule::current = &plain;
        for (int i = 0; i < count; ++i) {
            const char name[2] = {static_cast<char>('A' + i), 0};
            plain.AddParam(name, vt::params::kU16, 2);
        }
        desc.values = &plain.Finish();
        desc.handlers = MenuModule::Source();
    }
    // A member rather than a local of PlainModule, because desc.values and MenuModule::current
    // still point to it after the helper has returned.
    MenuModule plain;
};

TEST_F(MenuConstructionTest, MainMenuGeometryIsCutToWholeLines) {
    MainMenuDescriptor(30);
    Make();
    EXPECT_EQ(desc.x, 150);
    EXPECT_EQ(desc.y, 30);
    EXPECT_EQ(desc.height, 394);
    EXPECT_EQ(menu->LineHeight(), 27);
    EXPECT_EQ(menu->ValueColumn(), 201);
    const GuiArea list = menu->GetList()->Full;
    EXPECT_EQ(list.Height() % 27, 0) << "whole lines only";
    // The part cut off is less than one line of 27, otherwise another line would have fitted. Half
    // of it goes above the menu by integer division: a remainder of 13 would put Top at 36,
    // leaving 6 pixels free above and 7 below.
    const int remainder = 394 - menu->Full.Height();
    EXPECT_GE(remainder, 0);
    EXPECT_LT(remainder, 27);
    EXPECT_EQ(menu->Full.Top, 30 + remainder / 2) << "moved down by half the remainder";
    EXPECT_EQ(menu->LinesPerPage(), list.Height() / 27);
    // The page's own lines are made from 0 to lineCount - 1, here 29, and the places from 30 to
    // 100 stay null. Above 100 are the special lines, made whatever lineCount is. Code that walks
    // the items must expect the gap.
    for (int i = 0; i < CMenu::kItemCount; ++i) EXPECT_EQ(menu->Item(i) != nullptr, i < 30 || i > 100) << i;
    Drop();

    // The same descriptor at full width: 300 pixels more move the value column by half of that,
    // from 201 to 351.
    desc.width = 800;
    desc.x = 0;
    Make();
    EXPECT_EQ(menu->ValueColumn(), 351);
}

TEST_F(MenuConstructionTest, CalibrationDescriptorHasThreeLinesAndTheSpecialLines) {
    UseModule(vt::params::CalibrationModule());
    desc.lineCount = 3;
    desc.choiceLineCount = 21;
    desc.titleTextId = 192;
    desc.entryMessageId = 218;
    desc.leaveQuestionId = 200;
    desc.listMargin = 2;
    Make();
    for (int i = 0; i < CMenu::kItemCount; ++i) EXPECT_EQ(menu->Item(i) != nullptr, i < 3 || i > 100) << i;
    EXPECT_EQ(menu->SoftKeyCode(0), CMenu::kKeyBack);
    EXPECT_EQ(menu->SoftKeyCode(1), 0);
    EXPECT_EQ(menu->SoftKeyCode(2), 0);
    EXPECT_EQ(menu->SoftKeyCode(3), CMenu::kKeyHelp);
    EXPECT_NE(menu->GetItsCHelp(), nullptr);
    EXPECT_NE(menu->GetItsCMenuMsg(), nullptr);
    EXPECT_EQ(menu->GetItsCMenuMsg()->GetItsCMenu(), menu.get());
    EXPECT_EQ(menu->GetItsCHelp()->GetMenu(), static_cast<IHelpMenu*>(menu.get()));
    EXPECT_EQ(factory.made, (std::vector<MenuEditorKind>{MenuEditorKind::CodeEntry})) << "other editors on first use";
    // Checks the kinds that come before CodeEntry in the enumeration. GetEditor gives null for a
    // kind not made yet, so callers can't take an editor for granted.
    for (int k = 0; k < static_cast<int>(MenuEditorKind::CodeEntry); ++k)
        EXPECT_EQ(menu->GetEditor(static_cast<MenuEditorKind>(k)), nullptr);
    Start();
    // The entry message set in the descriptor holds the menu in this state, and only the answer
    // evYes brings it to Idle.
    EXPECT_EQ(menu->GetState(), State::EntryQuestion);
    Send(menu.get(), new evYes);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_LE(menu->LinesOnPage(), 3);
}

TEST_F(MenuConstructionTest, MainMenuTopPageFitsItsLinesAndCentres) {
    MainMenuDescriptor(30);
    Make();
    Start();
    ASSERT_EQ(menu->GetState(), State::Idle);
    const int n = menu->LinesOnPage() + 2;  // back and end lines
    ASSERT_GT(menu->LinesOnPage(), 0);
    // LinesOnPage counts the entries alone, hence the 2 added above. The height is checked only
    // when the lines leave room on the page, since a full page has nothing to shrink.
    if (n < menu->LinesPerPage()) {
        EXPECT_EQ(menu->GetList()->Full.Height(), std::max(n, 2) * 27) << "shrunk to its lines";
        const int saved = 394 - (394 - menu->Full.Height());
        (void)saved;
    }
    // The end line is a grey rule, the back line last.
    EXPECT_EQ(menu->GetList()->GetItem(menu->LinesOnPage()), menu->Item(CMenu::kEndLine));
    // The two extra lines follow the entries in the list: with three entries the end line has
    // index 3 and the back line index 4.
    EXPECT_EQ(menu->GetList()->GetItem(menu->LinesOnPage() + 1), menu->Item(CMenu::kBackLine));
    EXPECT_FALSE(menu->Item(CMenu::kEndLine)->IsActive());
    EXPECT_EQ(menu->Item(CMenu::kEndLine)->GetInstance(), 0) << "solid";
}

TEST_F(MenuConstructionTest, PopUpOfThreeEntriesShrinksAndStaysCentred) {
    MainMenuDescriptor(30);
    // Comes after MainMenuDescriptor, whose UseModule also writes desc.values: the other way round
    // the menu would show the main menu's records. The geometry and the English format stay in
    // force.
    PlainModule(3);
    Make();
    // Taken between Make and Start, because the window has its full height only until Start builds
    // the first page.
    const GuiArea before = menu->Full;
    Start();
    EXPECT_EQ(menu->LinesOnPage(), 3);
    EXPECT_EQ(menu->GetList()->Full.Height(), 5 * 27) << "3 + back + end lines";
    // All the height lost comes from the list, so it is a multiple of 27. A list going from 13
    // lines to 5 would lose 216 pixels and move the top down by 108.
    const int d = before.Height() - menu->Full.Height();
    EXPECT_GT(d, 0);
    EXPECT_EQ(menu->Full.Top, before.Top + d / 2) << "centred on the descriptor's place";
}

TEST_F(MenuConstructionTest, SetupShowsTheIdOfTheSelectedParameter) {
    UseModule(vt::params::SetupModule());
    desc.accessControl = 1;
    desc.idInHeader = 1;
    desc.leaveQuestionId = 23;
    desc.listMargin = 2;
    desc.choiceLineCount = 123;
    FakeOptions options;  // an analog card in slot 1 shows the analog channels
    options.SetCards(1, 0, 0, 0, 0, 0, 0, 0, 0);
    {
        // The options object and the configuration derived from it change in one hold of the setup
        // lock, so no other holder sees the new card with the old configuration. The update has to
        // follow the set, as it works from the object just given.
        auto lock = vt::params::LockSetup();
        vt::params::SetOptionsObject(&options);
        vt::params::UpdateCardConfiguration();
    }
    // A destructor does the clean-up, so it also runs when an ASSERT leaves the test early.
    // Declared after options, it is destroyed first, and the global pointer is cleared while
    // options still exists.
    struct Restore {
        ~Restore() {
            auto lock = vt::params::LockSetup();
            vt::params::SetOptionsObject(nullptr);
            vt::params::UpdateCardConfiguration();
        }
    } restore;
    Make();
    Start(vt::menus::FindMenuNode(vt::params::SetupModule(), "M_ANLGCH"));
    // With access control the start may stop at the code entry. Escape goes on without a code, and
    // the checks below make sure that the wanted node is still the one opened.
    if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
    ASSERT_EQ(menu->GetState(), State::Idle);
    ASSERT_EQ(menu->CurrentNode(), vt::menus::FindMenuNode(vt::params::SetupModule(), "M_ANLGCH"));
    const vt::params::Record* name = vt::params::SetupModule().FindByName("A_CHNAME");
    ASSERT_NE(name, nullptr);
    // A channel with a signal shows its lines.
    const vt::params::Record* signal = vt::params::SetupModule().FindByName("A_SIGNAL");
    ASSERT_NE(signal, nullptr);
    std::uint16_t before = 0;
    {
        auto lock = vt::params::LockSetup();
        menu->GetItsCMenuFkts()->GetListValue(signal, 0, &before);
        menu->GetItsCMenuFkts()->SetListValue(signal, 0, 1);
    }
    // Declared last, so it runs before the card is taken away again. The menu is a member of the
    // fixture and is still there at that point, which keeps fkts usable.
    struct RestoreSignal {
        CMenuFkts* fkts;
        const vt::params::Record* r;
        std::uint16_t v;
        ~RestoreSignal() {
            auto lock = vt::params::LockSetup();
            fkts->SetListValue(r, 0, v);
        }
    } restoreSignal{menu->GetItsCMenuFkts(), signal, before};
    // Start built the page with the signal's old value. It is built anew here so that the lines
    // depending on the signal appear and A_CHNAME can be selected.
    menu->BuildPage();
    Select(name, 0);
    Key(GuiKey::Up);  // the key's release shows the id of the selection
    // The Up key may have moved the selection, so the line is chosen again before its id is read.
    Select(name, 0);
    menu->UpdateStatusLine(false);
    EXPECT_EQ(MenuTest::Narrow(menu->IdText()), "20015 / 000");
    // The back line stands for no parameter, so the id must become empty instead of keeping the
    // last one shown.
    SelectBack();
    menu->UpdateStatusLine(false);
    EXPECT_EQ(MenuTest::Narrow(menu->IdText()), "");
}

TEST_F(MenuConstructionTest, OperatingMenuOpensAtTheLookedUpNode) {
    UseModule(vt::params::OperatingMenuModule());
    MainMenuDescriptor(101);
    // MainMenuDescriptor has put the main menu's records into desc, so the operating menu's are
    // set again after it. Only the geometry is wanted from that helper.
    UseModule(vt::params::OperatingMenuModule());
    desc.titleTextId = 1;
    FakeGraphicSysMgr graphic;  // an SD card shows its page
    graphic.mediumPresent[1] = true;
    // Set before the menu starts, since the page of AM_CF can be opened only while the medium is
    // reported present. Restore clears the pointer before graphic goes out of scope.
    vt::params::SetGraphicSysMgrObject(&graphic);
    struct Restore {
        ~Restore() { vt::params::SetGraphicSysMgrObject(nullptr); }
    } restore;
    Make();
    const vt::params::Record* cf = vt::menus::FindMenuNode(vt::params::OperatingMenuModule(), "AM_CF");
    ASSERT_NE(cf, nullptr);
    Start(cf);
    ASSERT_EQ(menu->GetState(), State::Idle);
    EXPECT_EQ(menu->CurrentNode(), cf);
    Send(menu.get(), new evResetMenu);
    // After the reset this start lands on the top page, with depth 0 and no current node: nothing
    // is left over from the start at AM_CF.
    Start(vt::menus::FindMenuNode(vt::params::OperatingMenuModule(), "AM_NONE"));
    EXPECT_EQ(menu->GetDepth(), 0);
    EXPECT_EQ(menu->CurrentNode(), nullptr);
}

TEST_F(MenuConstructionTest, DestroyingAMenuWithAnOpenEditorTakesTheEditorOffFirst) {
    // An editor with a real window on the screen.
    class WindowEditor : public RecordingEditor {
    public:
        using RecordingEditor::RecordingEditor;
        // The editor owns its window and deletes it here, while Open has put that window on the
        // screen. If the menu deleted the editor without first removing what WindowPart returns,
        // the screen would keep a dangling child.
        ~WindowEditor() override { delete window; }
        void Open(const vt::params::Record* r, std::uint16_t i, const char16_t* t, bool redraw) override {
            RecordingEditor::Open(r, i, t, redraw);
            GuiThing::Presentation()->Add(window, true);
        }
        GuiThing* WindowPart() override { return window; }
        CGuiDecoratedWindow* window = new CGuiDecoratedWindow(1);
    };
    class WindowFactory : public IMenuEditorFactory {
    public:
        std::vector<std::string> log;
        IMenuEditor* Make(MenuEditorKind kind, CMenu& menu, const MenuEditorPlace&) override {
            return new WindowEditor(kind, menu, log);
        }
    } windows;
    PlainModule(1);
    desc.editors = &windows;
    desc.windowLayout.format = &format;
    Make();
    Start();
    Key(GuiKey::Enter);
    ASSERT_EQ(menu->GetState(), State::Editing);
    GuiThing* window = menu->ActiveEditor()->WindowPart();
    ASSERT_EQ(window->Parent(), GuiThing::Presentation());
    GuiMessage focus(menu.get(), GuiMsg::GainFocus);
    menu->Message(&focus);
    // Either the window itself or something inside it may hold the input, so both are accepted.
    EXPECT_TRUE(window->IsAncestorOf(GuiThing::Presentation()->GetInputThing()) ||
                GuiThing::Presentation()->GetInputThing() == window)
        << "the menu passes the focus on to its open editor";
    Drop();  // AddressSanitizer: the screen keeps no pointer to the deleted window
    // The window is already deleted here, so its address is only compared and never followed.
    for (GuiThing* t = GuiThing::Presentation()->FirstChild(); t; t = t->Next()) EXPECT_NE(t, window);
}

TEST_F(MenuConstructionTest, MessageBoxWithoutMenuSendsNothing) {
    CBasicWindow* keys = nullptr;
    CMenuMsg box(600, 350, 500, 250, &format, &keys, "box", 0);
    box.Show(u"Text", u"", CMessageDlg::kWarning, CMessageDlg::kOk, CMessageDlg::kDefaultOk, 2);
    box.OnOk();  // nothing to send to: no crash, closed
    // The box is a local object, so it has to be off the screen before the test returns.
    EXPECT_EQ(box.Parent(), nullptr);
}

TEST_F(MenuConstructionTest, AfterAButtonTheMenuKeepsTheFocus) {
    PlainModule(1);
    desc.windowLayout.format = &format;
    desc.entryMessageId = 160;
    Make();
    Start();
    ASSERT_TRUE(menu->IsMessageShown());
    menu->GetItsCMenuMsg()->OnYes();
    // The box closes within OnYes, before the menu's queue has run. Pump then handles what is
    // queued, and only after that does the focus message show that the hidden box doesn't get the
    // input back.
    EXPECT_FALSE(menu->IsMessageShown());
    Pump(menu.get());
    GuiMessage focus(menu.get(), GuiMsg::GainFocus);
    menu->Message(&focus);
    EXPECT_NE(GuiThing::Presentation()->GetInputThing(), menu->GetItsCMenuMsg());
}

}  // namespace

namespace {

// The main menu's top page as the device shows it: node markers, the grey
// end line and the back line, the window cut to its lines.
TEST_F(MenuConstructionTest, MainMenuTopPageGolden) {
    MainMenuDescriptor(30);
    Make();
    Start();
    ASSERT_EQ(menu->GetState(), State::Idle);
    tk.Drain();
    // A full repaint, so that the picture compared doesn't depend on which parts were drawn on the
    // way.
    tk.PaintAll();
    ExpectScreenGolden(tk, "main-menu-top.bmp");
}

// The main menu opens over a screen at its full height and shrinks to its
// lines: what it uncovered shows the screen again at once, as a full redraw
// would draw it (no second title bar above the menu).
TEST_F(MenuConstructionTest, AMenuThatShrinksUncoversTheScreenUnderIt) {
    CBasicWindow screen(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
    ASSERT_TRUE(screen.SetHeaderText(0, u"Group 1", false));
    tk.pm->Add(&screen, true);
    // The screen is painted before the menu exists, so there is a real picture for the menu to
    // cover and uncover.
    tk.PaintAll();
    MainMenuDescriptor(30);
    Make();
    const int fullHeight = menu->Full.Height();
    Start();
    // Only the pending messages run here. A PaintAll at this point would redraw the uncovered
    // strip by itself and hide the very error this test looks for.
    tk.Drain();
    ASSERT_LT(menu->Full.Height(), fullHeight) << "the top page shrinks the menu";
    uint32_t size = 0;
    // The picture is taken before the full redraw and compared with one taken after it. Both cover
    // the same area, 0 to 799 by 0 to 479 with the ends included, so one size serves for both.
    std::unique_ptr<uint8_t[]> shown(tk.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479)));
    ExpectScreenGolden(tk, "main-menu-over-screen.bmp");
    tk.PaintAll();
    std::unique_ptr<uint8_t[]> redrawn(tk.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479)));
    EXPECT_EQ(std::memcmp(shown.get(), redrawn.get(), size), 0) << "the screen differs from a full redraw";
    // The screen is a local object and must leave the manager before it is destroyed.
    tk.pm->Remove(&screen, false);
}

// The setup's top page in the expert title, with the id column and the Code key.
TEST_F(MenuConstructionTest, SetupTopPageGolden) {
    // Only the module and the options below are set; place and size stay as the fixture's desc
    // already has them, so a change there alters this picture too.
    UseModule(vt::params::SetupModule());
    desc.accessControl = 1;
    desc.idInHeader = 1;
    desc.listMargin = 2;
    desc.nodeMarker = 1;
    desc.titleTextId = 4;
    Make();
    Start();
    if (menu->GetState() == State::StartCode) Send(menu.get(), new evEscape);
    ASSERT_EQ(menu->GetState(), State::Idle);
    tk.Drain();
    tk.PaintAll();
    ExpectScreenGolden(tk, "setup-top.bmp");
}

}  // namespace
