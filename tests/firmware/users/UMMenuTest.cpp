// The user-management menu over the staging table, with the real module and
// its handlers: what it is made of, opening on the live table, leaving with
// and without accepting, the administrator check on leaving, the navigator's
// Left and Right, and the handlers' way back to it (evEscape).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/users/CUMMenu.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeSetup.hpp"
#include "support/FakeUserManagement.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"
#include "tests/firmware/users/UserTableBuilder.hpp"
#include "tests/firmware/users/UsersFixture.hpp"

namespace {

using namespace vt::params;
using State = CMenu::State;
using usertest::Account;
using usertest::Ids;

// The program's factory with the test's editors and no pause.
RecordingEditorFactory* menuEditors = nullptr;
IUserMenu* MakeForTest(CUMSetup& owner, const TWindowLayout& screen, CBasicWindow* const* keys, std::uint8_t flag) {
    TMenuLayout layout = CUMMenu::Layout(screen, keys);
    layout.editors = menuEditors;
    layout.pause = &NoPause;
    auto* made = new CUMMenu(&layout, flag, nullptr);
    made->SetItsCUMSetup(&owner);
    made->StartBehaviour();
    return made;
}

// The device user's steps in the user-management menu, whose editors are
// the test's recording ones, on a fixture of the menu tests.
template <class Fixture>
class MenuWalk : public Fixture {
public:
    std::unique_ptr<CUMSetup> setup;
    CUMMenu* um = nullptr;

    // The setup and its menu over the user management, as the graphic
    // manager builds them while it creates the screens.
    void MakeMenu(IUserManagement* users, IConfigData& config, FakeGraphicSysMgr& graphic, IMainSysMgr& main) {
        setup = std::make_unique<CUMSetup>();
        setup->StoreItsIConfigData(&config);
        setup->SetGraphicSysMgr(&graphic);
        setup->SetMainSysMgr(&main);
        setup->SetUserManagement(users);
        SetShutdownPending();
        setup->BuildMenu(&MakeForTest, this->layout, 0);
        um = dynamic_cast<CUMMenu*>(setup->GetMenu());
        ASSERT_NE(um, nullptr);
        setup->AttachMenu(&graphic, nullptr);
        this->Pump(um);
    }

    void Post(RtEvent* event) { this->Send(um, event); }
    void KeyUp(std::uint16_t key) {
        GuiMessage up(um, GuiMsg::KeyUp);
        up.Param = key;
        um->Message(&up);
        this->Pump(um);
    }
    const Record* Rec(const char* name) {
        const Record* r = UserManagementModule().FindByName(name);
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    // Selects the line of the record on the current page (first instance).
    void SelectLine(const Record* record, int instance = -1) {
        for (int i = 0; i < um->LinesOnPage(); ++i) {
            CMenuItem* line = um->Item(i);
            if (line->GetRecord() == record && (instance < 0 || line->GetInstance() == instance)) {
                um->GetList()->SetSelected(line);
                return;
            }
        }
        ADD_FAILURE() << "no line of " << record->name;
    }
    void OpenNode(const char* node) {
        SelectLine(NodeRecord(node));
        Post(new evReturn);
        ASSERT_EQ(um->CurrentNode(), NodeRecord(node));
    }
    const Record* NodeRecord(const char* name) {
        for (const Record& r : UserManagementModule().records)
            if (std::string(r.name) == name) return &r;
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }
    // Deletes the account at a position through the delete page as a user
    // does: the selection, then "execute" taken from its editor.
    void DeleteThroughMenu(std::uint16_t position) {
        OpenNode("UM_USERDEL");
        {
            auto lock = LockSetup();
            StagingUserTable().deleteSelect = position;
        }
        SelectLine(Rec("UM_DEL_EXE"));
        Post(new evReturn);
        ASSERT_EQ(um->GetState(), State::Editing);
        {
            auto lock = LockSetup();
            StagingUserTable().deleteExecute = 1;
        }
        static_cast<RecordingEditor*>(um->ActiveEditor())->Report(new evReturn);
        this->Pump(um);
    }
    // Escape until the menu asks "Accept changes?".
    void LeaveToQuestion() {
        for (int i = 0; i < 6 && um->GetState() == State::Idle; ++i) Post(new evEscape);
        ASSERT_EQ(um->GetState(), State::LeaveQuestion);
    }
};

class UMMenuTest : public MenuWalk<MenuTest> {
public:
    TUserTable live{};
    TUserTable savedStaging{};
    FakeUserManagement users;
    FakeConfigData config;
    FakeGraphicSysMgr graphic;
    FakeMainSysMgr main;

    void SetUp() override {
        menuEditors = &factory;
        {
            auto lock = LockSetup();
            savedStaging = StagingUserTable();
        }
        Account(live, 0, u"anna", u"Anna", 0, u"secret1");
        Account(live, 1, u"bert", u"Bert", 1, u"secret2");
        live.adminMinLength = 5;
        live.userMinLength = 4;
        users.userTable = &live;
        MakeMenu(&users, config, graphic, main);
    }
    void TearDown() override {
        tk.Drain();
        setup.reset();  // deletes the menu
        auto lock = LockSetup();
        StagingUserTable() = savedStaging;
        menuEditors = nullptr;
    }

    // Opens the menu as the graphic manager does and runs its start.
    void Open() {
        EXPECT_EQ(setup->OpenMenu(0), static_cast<CBasicWindow*>(um));
        Pump(um);
        ASSERT_EQ(um->GetState(), State::Idle);
        tk.Drain();
    }
    std::string ShownMessage() { return Narrow(um->GetItsCMenuMsg()->Memo()->GetText()); }
    template <class Event>
    static std::size_t CountOf(const RecordingReceiver& receiver) {
        std::size_t n = 0;
        for (const std::int16_t id : receiver.ReceivedIds()) n += id == Event::kId ? 1 : 0;
        return n;
    }
    std::size_t ReturnsToScreen() { return CountOf<evReturnToLastVisualisation>(graphic); }
};

TEST_F(UMMenuTest, IsTheFullScreenMenuOverTheStagingTable) {
    EXPECT_EQ(&um->Module(), &UserManagementModule());
    EXPECT_EQ(UserManagementModule().roots.size(), 6u);
    EXPECT_EQ(UserManagementModule().byName.size(), 36u);
    EXPECT_EQ(UserManagementModule().compareLength, CUMMenu::kNameLength);
    EXPECT_EQ(um->Full.Width(), 800);
    EXPECT_EQ(um->Full.Height(), 480);
    EXPECT_NE(um->Item(CUMMenu::kLines - 1), nullptr);
    EXPECT_EQ(um->Item(CUMMenu::kLines), nullptr);
    EXPECT_TRUE(um->HasAccessControl());
    EXPECT_EQ(setup->GetMenuWindow(), static_cast<CBasicWindow*>(um));
    EXPECT_EQ(UserManagementMenu(), um);
    Open();
    EXPECT_NE(Narrow(um->TitlePath()).find("User administration"), std::string::npos);
    EXPECT_EQ(setup->GetMenuState(), 2);
    // Opened on the live table.
    auto lock = LockSetup();
    EXPECT_EQ(Ids(StagingUserTable()), "anna,bert");
}

TEST_F(UMMenuTest, DeletingTheLastAdministratorKeepsTheMenuOpenWithTheMessage) {
    Open();
    DeleteThroughMenu(0);
    {
        auto lock = LockSetup();
        ASSERT_EQ(Ids(StagingUserTable()), "bert");
    }
    LeaveToQuestion();
    EXPECT_EQ(ShownMessage(), "Accept changes?");
    Post(new evYes);
    EXPECT_EQ(um->GetState(), State::ExitMessage);
    EXPECT_EQ(ShownMessage(), "At least 1 administrator has to be created!");
    Post(new evReturn);
    EXPECT_EQ(um->GetState(), State::Idle);
    EXPECT_EQ(um->GetDepth(), 0);
    EXPECT_EQ(Ids(live), "anna,bert");
    EXPECT_TRUE(config.savedUsers.empty());
    EXPECT_EQ(ReturnsToScreen(), 0u);
    EXPECT_EQ(setup->GetMenuState(), 2);
}

TEST_F(UMMenuTest, LeavingAnswersTheQuestionAsChosen) {
    struct Case {
        const char* name;
        bool accept;
        const char* liveAfter;
        std::size_t saves;
    };
    const Case cases[] = {
        {"No keeps the live table", false, "anna,bert", 0},
        {"Yes hands the table over and saves it", true, "anna", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account(live, 1, u"bert", u"Bert", 1, u"secret2");
        config.savedUsers.clear();
        graphic.ClearReceived();
        Open();
        ASSERT_EQ(um->Parent(), GuiThing::Presentation());
        DeleteThroughMenu(1);
        LeaveToQuestion();
        Post(c.accept ? static_cast<RtEvent*>(new evYes) : new evNo);
        EXPECT_EQ(um->GetState(), State::Closed);
        // Off the screen: the screen the manager returns to is drawn over it.
        EXPECT_EQ(um->Parent(), nullptr);
        EXPECT_FALSE(um->IsStarted());
        EXPECT_EQ(Ids(live), c.liveAfter);
        EXPECT_EQ(config.savedUsers.size(), c.saves);
        EXPECT_EQ(ReturnsToScreen(), 1u);
        EXPECT_EQ(setup->GetMenuState(), 0);
        EXPECT_EQ(CountOf<evUsersChanged>(main), c.saves);
    }
}

// The graphic manager hides the menu when the toolkit ends (and when a
// screen comes in front): its question or help box leaves the toolkit's
// tree with it, which would delete the box the menu owns.
TEST_F(UMMenuTest, HidingTakesItsBoxesOffTheScreenWithIt) {
    const struct {
        const char* name;
        std::function<GuiThing*(UMMenuTest&)> show;
    } cases[] = {
        {"the leave question",
         [](UMMenuTest& t) -> GuiThing* {
             t.DeleteThroughMenu(1);
             t.LeaveToQuestion();
             return t.um->GetItsCMenuMsg();
         }},
        {"the help",
         [](UMMenuTest& t) -> GuiThing* {
             t.SelectLine(t.NodeRecord("UM_UM_STG"));
             t.Post(new evHelp);
             EXPECT_EQ(t.um->GetState(), State::Help);
             return t.um->GetItsCHelp();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Account(live, 1, u"bert", u"Bert", 1, u"secret2");
        Open();
        GuiThing* box = c.show(*this);
        ASSERT_EQ(box->Parent(), GuiThing::Presentation());
        setup->HideMenu(false);
        EXPECT_EQ(um->Parent(), nullptr);
        EXPECT_EQ(box->Parent(), nullptr);
        setup->CloseMenu();
        Pump(um);
        ASSERT_EQ(um->GetState(), State::Closed);
    }
}

TEST_F(UMMenuTest, LeavingWithoutChangesAsksNothing) {
    Open();
    Post(new evEscape);
    EXPECT_EQ(um->GetState(), State::Closed);
    EXPECT_EQ(um->Parent(), nullptr);
    EXPECT_EQ(ReturnsToScreen(), 1u);
    EXPECT_TRUE(config.savedUsers.empty());
}

TEST_F(UMMenuTest, LeftGoesUpAndRightOpensOnlyNodes) {
    Open();
    // Right on a node line opens it; on a parameter line it does nothing.
    SelectLine(NodeRecord("UM_USERDEL"));
    KeyUp(GuiKey::Right);
    ASSERT_EQ(um->CurrentNode(), NodeRecord("UM_USERDEL"));
    EXPECT_EQ(um->GetDepth(), 1);
    SelectLine(Rec("UM_DEL_SLCT"));
    KeyUp(GuiKey::Right);
    EXPECT_EQ(um->GetState(), State::Idle);
    EXPECT_EQ(um->CurrentNode(), NodeRecord("UM_USERDEL"));
    EXPECT_EQ(um->ActiveEditor(), nullptr);
    KeyUp(GuiKey::Left);
    EXPECT_EQ(um->GetDepth(), 0);
    EXPECT_EQ(um->GetState(), State::Idle);
}

TEST_F(UMMenuTest, HandlersSendTheirEscapeToTheMenu) {
    // Deleting the only account closes the delete page through the menu.
    live = TUserTable{};
    Account(live, 0, u"anna", u"Anna", 0, u"secret1");
    Open();
    DeleteThroughMenu(0);
    EXPECT_EQ(um->GetDepth(), 0);
    EXPECT_EQ(um->GetState(), State::Idle);
}

TEST_F(UMMenuTest, DeletedMenuIsNoLongerTheHandlersMenu) {
    EXPECT_EQ(UserManagementMenu(), um);
    setup.reset();
    EXPECT_EQ(UserManagementMenu(), nullptr);
}

// The device user's "Yes" with the real user management behind the menu and
// PC software's interpreter beside it. The graphic manager is told to return
// to the screens while the accept runs: there the test lets an upload's first
// step arrive, which would load the upload's empty table into the staging
// table the accept is about to commit.
class UMMenuAcceptTest : public MenuWalk<usertest::UsersFixtureOn<MenuTest>> {
public:
    class Graphic : public FakeGraphicSysMgr {
    public:
        std::function<void()> onReturn;

    protected:
        void OnReceived(const RtEvent& event) override {
            FakeGraphicSysMgr::OnReceived(event);
            if (event.IsTypeOf(evReturnToLastVisualisation::kId) && onReturn) onReturn();
        }
    };

    Graphic screens;
    FakeMainSysMgr main;
    FakeSetup deviceSetup;
    CCmdInterpreter interpreter{nullptr};
    TUserTable savedStaging{};

    void SetUp() override {
        menuEditors = &factory;
        {
            auto lock = LockSetup();
            savedStaging = StagingUserTable();
        }
        ThreeUsers();
        MakeMenu(users.get(), config, screens, main);
        if (HasFatalFailure()) return;
        interpreter.itsIUserManagement.Store(users.get());
        interpreter.AddItsISetup(&deviceSetup);
        interpreter.AddItsISetup(setup.get());
    }
    void TearDown() override {
        interpreter.itsISetup.CleanUp();
        interpreter.itsIUserManagement.Store(nullptr);
        tk.Drain();
        setup.reset();
        auto lock = LockSetup();
        StagingUserTable() = savedStaging;
        menuEditors = nullptr;
    }
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.c_str(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }
};

TEST_F(UMMenuAcceptTest, AnUploadThatArrivesWhileTheAcceptRunsChangesNothingOfTheAcceptedTable) {
    ASSERT_EQ(Login(u"adm", u"Admin1"), TLoginResult::Accepted);
    ASSERT_EQ(setup->OpenMenu(0), static_cast<CBasicWindow*>(um));
    Pump(um);
    ASSERT_EQ(um->GetState(), State::Idle);
    DeleteThroughMenu(2);  // "usr"
    LeaveToQuestion();

    std::string answer;
    screens.onReturn = [&] { answer = Ask("SLPW12"); };
    Send(um, new evYes);
    EXPECT_EQ(answer, "9") << "the upload's first step while the accept still holds the table";
    EXPECT_EQ(um->GetState(), State::Closed);
    EXPECT_EQ(usertest::Ids(Table()), "adm,main");
    ASSERT_EQ(config.savedUsers.size(), 1u);
    EXPECT_EQ(usertest::Ids(config.savedUsers[0]), "adm,main");
    EXPECT_EQ(Ask("SLPW12"), "0") << "the menu closed: an upload begins";
}

}  // namespace
