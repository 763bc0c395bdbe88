// The setup controller over the real setup module with its real setup menu:
// parameters by name, the remote edit and its time limit, the apply with its
// save, serial number and audit notes, and the menu's entry check, code,
// keys and hooks as the controller drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/firmware/menus/SetupTestSupport.hpp"

namespace {

using namespace vt::params;
using vt::menus::test::Narrow16;
using State = CMenu::State;
using SetupControllerTest = vt::menus::test::SetupControllerFixture;

// Besides plain out-of-range and non-numeric instances, the list holds numbers that would wrap to
// a valid one. 65536 is 2^16 and 4294967296 is 2^32, so a parser that narrowed to 16 or 32 bits
// before its range check would read both as instance 0. "+0" is refused too, although its value
// would be in range.
TEST_F(SetupControllerTest, ReadsParametersByNameAndRefusesBadInstances) {
    setup->BeginEdit();
    std::string text;
    EXPECT_EQ(setup->GetParameterText("A_CHNAME", "0", text), '0');
    EXPECT_FALSE(text.empty());
    struct Case {
        const char* name;
        const char* instance;
    };
    for (const Case c : {Case{"A_CHNAME", "40"}, Case{"A_CHNAME", "-1"}, Case{"A_CHNAME", "+0"}, Case{"A_CHNAME", ""},
                         Case{"A_CHNAME", "65536"}, Case{"A_CHNAME", "99999999999"}, Case{"A_CHNAME", "4294967296"},
                         Case{"NO_SUCH", "0"}}) {
        // The string starts non-empty, so the check below proves that a refused read clears the
        // caller's text instead of leaving an earlier answer in it.
        text = "stale";
        EXPECT_EQ(setup->GetParameterText(c.name, c.instance, text), '3') << c.name << " " << c.instance;
        EXPECT_TRUE(text.empty()) << c.instance;
    }
}

// Three kinds of refusal, each with its own answer: 'B' for a language value of 99, '8' for a
// serial number of ten characters and '3' for an unknown name. The whole record is compared each
// time, so a write that landed in a neighbouring parameter would show up as well.
TEST_F(SetupControllerTest, RefusedWritesStoreNothing) {
    setup->BeginEdit();
    const std::vector<std::byte> before = WorkingBytes();
    struct Case {
        const char* name;
        const char* value;
        char answer;
    };
    for (const Case c : {Case{"LANGUAGE", "99", 'B'}, Case{"SER_NO", "0123456789", '8'}, Case{"NO_SUCH", "1", '3'}}) {
        EXPECT_EQ(setup->SetParameterText(c.name, "0", c.value), c.answer) << c.name;
        EXPECT_EQ(WorkingBytes(), before) << c.name;
    }
    // An accepted write at the end shows that the refusals above came from the names and values
    // and not from a record that takes no writes.
    EXPECT_EQ(setup->SetParameterText("LANGUAGE", "0", "0"), '0');
    EXPECT_EQ(Working("LANGUAGE"), 0u);
}

// Value 0 for LANGUAGE is accepted while the menu is closed, so the 'D' here comes from the open
// menu alone. The write, both forms of the remote edit and the apply have to be refused alike: one
// that got through would change or save the record while the device user is working on it.
TEST_F(SetupControllerTest, TheDeviceMenuKeepsPcSoftwareOut) {
    Open();
    ASSERT_TRUE(setup->IsMenuOpen());
    const std::vector<std::byte> before = WorkingBytes();
    EXPECT_EQ(setup->SetParameterText("LANGUAGE", "0", "0"), 'D');
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "D");
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, true)), "D");
    EXPECT_EQ(std::string(setup->ApplySetup()), "D");
    EXPECT_EQ(WorkingBytes(), before);
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 0u);
    EXPECT_TRUE(setup->IsMenuOpen());
    EXPECT_EQ(setup->GetMenuState(), 2);
}

// With true as second argument, BeginRemoteEdit answers "0" but leaves no remote edit open, so
// nothing keeps the device menu from opening afterwards. An apply that relied on the earlier "0"
// would put the device user's unfinished edit in force, which is why ApplySetup has to look at the
// menu again.
TEST_F(SetupControllerTest, LoadOnlyThenTheDeviceEditsThenPcApplyIsRefused) {
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, true)), "0");
    EXPECT_FALSE(setup->IsRemoteEditOpen());
    Open();
    SetWorking("LANGUAGE", 0);  // the device user's edit
    EXPECT_EQ(std::string(setup->ApplySetup()), "D");
    EXPECT_TRUE(setup->IsMenuOpen());
    EXPECT_EQ(Working("LANGUAGE"), 0u);
    EXPECT_EQ(main.ReceivedCount(), 0u) << "nothing applied";
}

TEST_F(SetupControllerTest, RemoteEditBelongsToItsHolder) {
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    EXPECT_TRUE(setup->IsRemoteEditOpen());
    // The open flag is set as soon as BeginRemoteEdit returns, but the state is checked only after
    // the controller's queued events have been dispatched.
    Pump(setup.get());
    EXPECT_EQ(setup->GetState(), CSetup::kRemoteEditState);
    // A second client is refused and does not become the holder.
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(2, false)), "D");
    // The load-only form must be refused to a second client as well, because loading would
    // overwrite the holder's unapplied writes.
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(2, true)), "D");
    EXPECT_EQ(setup->RemoteEditorId(), 1);
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0") << "the holder closes and reopens";
    EXPECT_TRUE(setup->IsRemoteEditOpen());
    // Opening the device menu meanwhile keeps PC software's working copy.
    EXPECT_EQ(setup->SetParameterText("LANGUAGE", "0", "0"), '0');
    Open();
    EXPECT_EQ(Working("LANGUAGE"), 0u);
    // A remote edit blocks editing on the device but not the opening itself: the menu opens with
    // its entry question and can then be looked through.
    EXPECT_EQ(Menu()->EditMode(), CMainSetup::kEditBlocked);
    EXPECT_EQ(Menu()->GetState(), State::EntryQuestion) << "message 161";
}

TEST_F(SetupControllerTest, RemoteEditEndsAfterSixtySecondsWithoutWrites) {
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    Pump(setup.get());
    // One tick is 100 ms, so 590 ticks make 59 s and the next 10 reach the limit of 60 s exactly.
    // Checking both sides pins the limit to within one second.
    Tick(590);
    EXPECT_TRUE(setup->IsRemoteEditOpen()) << "59 s";
    Tick(10);
    EXPECT_FALSE(setup->IsRemoteEditOpen()) << "60 s";
    EXPECT_EQ(setup->GetState(), CSetup::kIdleState);

    // Each write and each keep-alive starts the 60 s again.
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    Pump(setup.get());
    // The edit stays open for 50 s, a write, 50 s, a keep-alive and 59 s, which is 159 s in all.
    // That works only if both calls restart the count; had either failed to, the next wait would
    // have run past 60 s.
    Tick(500);
    EXPECT_EQ(setup->SetParameterText("LANGUAGE", "0", "0"), '0');
    Tick(500);
    setup->KeepRemoteEdit();
    Tick(590);
    EXPECT_TRUE(setup->IsRemoteEditOpen());
    Tick(10);
    EXPECT_FALSE(setup->IsRemoteEditOpen());
}

// The state is a sum of two flags: 2 for blocked input, and 1 when user management is active and
// an administrator exists. Both together give 3, while either half of the second condition alone
// gives 0.
TEST_F(SetupControllerTest, MenuStateFollowsTheMenuTheInputAndTheAdministrator) {
    struct Case {
        std::uint8_t blockInput;
        bool active, administrator;
        std::uint16_t state;
    };
    for (const Case c : {Case{0, false, false, 0}, Case{1, false, false, 2}, Case{0, true, true, 1},
                         Case{1, true, true, 3}, Case{0, true, false, 0}, Case{0, false, true, 0}}) {
        measurement.blockSetupInput = c.blockInput;
        users.active = c.active;
        users.administratorExists = c.administrator;
        EXPECT_EQ(setup->GetMenuState(), c.state) << int(c.blockInput) << c.active << c.administrator;
    }
    // With the input released and user management left inactive by the last case, neither flag is
    // set by the inputs. The 2 below therefore comes from the open menu, which counts as blocked
    // just as the input does.
    measurement.blockSetupInput = 0;
    Open();
    EXPECT_EQ(setup->GetMenuState(), 2);
}

TEST_F(SetupControllerTest, ApplyReplacesTheBlockSavesAndRestarts) {
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    EXPECT_EQ(setup->SetParameterText("LANGUAGE", "0", "0"), '0');
    {
        auto lock = LockSetup();
        const Record* direct = Find("DIRECTAC");
        // Reading the slot first gives the parameter's width, so the code written fills it
        // exactly. Each byte is 7, and the check after the apply expects 0: ApplySetup clears this
        // parameter in the working record.
        std::vector<std::byte> code(state->record.Read(*direct, 0).size(), std::byte{7});
        state->record.Write(*direct, 0, code);
    }
    EXPECT_EQ(std::string(setup->ApplySetup()), "0");
    EXPECT_FALSE(setup->IsRemoteEditOpen());
    EXPECT_EQ(Working("DIRECTAC"), 0u);
    {
        auto lock = LockSetup();
        // The block main hands out must equal the working record byte for byte, with DIRECTAC
        // already cleared. Clearing it only after the copy would leave the 7s in the setup in
        // force and make this comparison fail.
        EXPECT_EQ(std::memcmp(block.data(), state->record.Bytes().data(), block.size()), 0);
        EXPECT_EQ(mainMenu->format.language, kGerman);
    }
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 1u);
    EXPECT_NE(main.Last<evSetupChanged>(), nullptr);
    EXPECT_NE(graphic.Last<evReturnToLastVisualisation>(), nullptr);
    Pump(setup.get());
    EXPECT_EQ(setup->GetState(), CSetup::kIdleState);

    // A failed save is reported; the setup is applied all the same.
    main.ClearReceived();
    config.setupSaves = false;
    // Received events were cleared above, so the evSetupChanged found below belongs to this second
    // apply. The answer "9" tells the client only that the save failed; it must not be taken as a
    // sign that the old setup is still in force.
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    EXPECT_EQ(std::string(setup->ApplySetup()), "9");
    EXPECT_NE(main.Last<evSetupChanged>(), nullptr);
}

TEST_F(SetupControllerTest, AnElevenCharacterSerialNumberIsTakenByTheOptions) {
    config.unitDataSaves = true;
    struct Case {
        const char16_t* serial;
        bool taken;
    };
    // Ten characters are ignored and eleven are taken. The apply answers "0" both times, so the
    // options' unit data and the saved copy are what tell the two cases apart.
    for (const Case c : {Case{u"0123456789", false}, Case{u"01234567890", true}}) {
        // Both stores are reset in each round; otherwise the serial number or the saved data of
        // one case could decide the result of the next.
        options.SetSerial("SN-0001");
        config.savedUnitData.clear();
        setup->BeginEdit();
        {
            auto lock = LockSetup();
            // Written straight into the record, because SetParameterText already refuses the
            // ten-character text with '8' and the apply would never get to see it.
            state->record.WriteText(*Find("SER_NO"), 0, c.serial);
        }
        EXPECT_EQ(std::string(setup->ApplySetup()), "0");
        const std::string unit(reinterpret_cast<const char*>(options.GetUnitData()));
        EXPECT_EQ(unit, c.taken ? Narrow16(c.serial) : std::string("SN-0001"));
        EXPECT_EQ(config.savedUnitData.empty(), !c.taken);
    }
}

TEST_F(SetupControllerTest, AuditNotesArePostedOnceWhenTheSetupIsAppliedOrLeft) {
    // PC software: the date/time note set during the remote edit.
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    SetDateTimeChanged(true);
    EXPECT_EQ(std::string(setup->ApplySetup()), "0");
    EXPECT_EQ(AuditTexts(), std::vector<std::string>{"Date/time changed!"});
    // The device: left without accepting, both notes.
    events.ClearReceived();
    Open();
    ASSERT_EQ(Menu()->GetState(), State::Idle);
    SetDateTimeChanged(true);
    // Set after the date/time flag, yet its note is expected first: the order of the two entries
    // is fixed and does not follow the order in which the flags were set.
    SetAnalysisResetDone(true);
    Press(GuiKey::Left);
    EXPECT_EQ(Menu()->GetState(), State::Closed);
    EXPECT_FALSE(setup->IsMenuOpen());
    EXPECT_EQ(AuditTexts(), (std::vector<std::string>{"Reset counter values!", "Date/time changed!"}));
    // The device's accept: once.
    events.ClearReceived();
    Open();
    SetDateTimeChanged(true);
    // Accepting both applies the setup and leaves the menu, and each of these posts a pending
    // note. The flag has to be cleared with the first posting, or the log would show the same
    // change twice.
    Menu()->OnAccept();
    Pump(Menu());
    EXPECT_EQ(AuditTexts(), std::vector<std::string>{"Date/time changed!"});
    EXPECT_FALSE(IsDateTimeChanged());
}

// "No" at "Accept setup?" after the language was changed in the setup: the
// working copy, which "R" reads, and the setup's format block, whose language
// the screens show, are the setup in force again.
TEST_F(SetupControllerTest, ADeclinedSetupLeavesTheSetupInForce) {
    SetWorking("LANGUAGE", 8);
    // The block is what main hands out as the setup in force. Giving it the same bytes as the
    // working copy makes English (8) the language to which a declined edit must return.
    std::memcpy(block.data(), WorkingBytes().data(), block.size());
    Open();
    ASSERT_EQ(Menu()->GetState(), State::Idle);
    ASSERT_EQ(state->format.language, kEnglish);
    // Setup / System / Language: German, stored as the choice editor stores it.
    const auto selectLine = [&](const char* name) {
        // Only lines of the page now shown are searched, so a name on another page gives false.
        // That is why M_BASIC has to be selected and entered before LANGUAGE can be found.
        for (int i = 0; i < Menu()->LinesOnPage(); ++i)
            if (const Record* r = Menu()->Item(i)->GetRecord(); r != nullptr && r->Name() == name) {
                Menu()->GetList()->SetSelected(Menu()->Item(i));
                return true;
            }
        return false;
    };
    ASSERT_TRUE(selectLine("M_BASIC"));
    Press(GuiKey::Enter);
    ASSERT_TRUE(selectLine("LANGUAGE"));
    Press(GuiKey::Enter);
    RecordingEditor* choice = factory.Of(MenuEditorKind::Choice);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(factory.log.back(), "open choice LANGUAGE:0");
    // The recording editor stores nothing itself, so the test writes the value in its place. The
    // evReturn that follows tells the menu that the editor is done, and only after it is
    // dispatched is the format's language checked.
    SetWorking("LANGUAGE", 0);
    choice->Report(new evReturn);
    Pump(Menu());
    ASSERT_EQ(state->format.language, kGerman) << "the setup speaks the edited language";

    // The first Left goes up from M_BASIC to the top level, the second leaves the setup. Because a
    // value was changed the menu now asks first, whereas leaving without an edit closes it at
    // once.
    Press(GuiKey::Left);
    Press(GuiKey::Left);
    ASSERT_EQ(Menu()->GetState(), State::LeaveQuestion);
    Send(Menu(), new evNo);
    EXPECT_EQ(Menu()->GetState(), State::Closed);
    EXPECT_FALSE(setup->IsMenuOpen());
    EXPECT_EQ(state->format.language, kEnglish);
    EXPECT_EQ(Working("LANGUAGE"), 8u) << "the working copy is the setup in force";
    std::string text;
    // Read once more by name, since PC software gets its answer this way and must not see the
    // declined value 0.
    EXPECT_EQ(setup->GetParameterText("LANGUAGE", "0", text), '0');
    EXPECT_EQ(text, "8");
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 0u) << "nothing applied";
    EXPECT_EQ(main.Last<evSetupChanged>(), nullptr);
}

// The device's setup opened during PC software's remote edit and left: the
// remote edit's writes stay in the working copy.
TEST_F(SetupControllerTest, TheSetupLeftDuringARemoteEditKeepsItsWrites) {
    ASSERT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "0");
    Open();
    ASSERT_EQ(Menu()->EditMode(), CMainSetup::kEditBlocked);
    // Accepted although the device menu is open. A menu opened during a remote edit is itself
    // blocked, so the right to write stays with PC software, unlike in the case where the menu was
    // there first and the answer is 'D'.
    EXPECT_EQ(setup->SetParameterText("A_CHNAME", "0", "Pump"), '0');
    Send(Menu(), new evYes);  // "Continue?" after the entry message
    // Left closes the menu without a question. Declining an edit brings back the setup in force,
    // but doing the same here would wipe out "Pump", so leaving must spare the working copy while
    // a remote edit is open.
    Press(GuiKey::Left);
    ASSERT_EQ(Menu()->GetState(), State::Closed);
    std::string text;
    EXPECT_EQ(setup->GetParameterText("A_CHNAME", "0", text), '0');
    EXPECT_EQ(text, "Pump");
}

TEST_F(SetupControllerTest, EntryCheckSetsTheMessageAndTheEditMode) {
    struct Case {
        std::uint8_t blockInput;
        bool administrator;
        std::uint32_t rights;
        std::int32_t mode;
        bool question;
    };
    // Blocked input decides first. With an administrator, rights 0 block editing, 2 allows limit
    // values only and 1 allows everything; without one, editing is free even with rights 0. A
    // question is expected exactly in the cases where editing is restricted.
    for (const Case c :
         {Case{1, false, 0, CMainSetup::kEditBlocked, true}, Case{0, true, 0, CMainSetup::kEditBlocked, true},
          Case{0, true, 2, CMainSetup::kEditLimitValues, true}, Case{0, true, 1, CMainSetup::kEditFree, false},
          Case{0, false, 0, CMainSetup::kEditFree, false}}) {
        measurement.blockSetupInput = c.blockInput;
        users.active = c.administrator;
        users.administratorExists = c.administrator;
        users.currentRights = c.rights;
        Open();
        EXPECT_EQ(Menu()->EditMode(), c.mode) << int(c.blockInput) << c.administrator << c.rights;
        EXPECT_EQ(Menu()->GetState() == State::EntryQuestion, c.question) << c.rights;
        // Each case needs a closed menu to start from, because the entry check runs on opening.
        // Closing, dispatching and evResetMenu bring it back to Closed whether or not a question
        // was showing.
        setup->CloseSetup();
        Pump(Menu());
        Send(Menu(), new evResetMenu);
        ASSERT_EQ(Menu()->GetState(), State::Closed);
    }
}

// The refusal while input is blocked must leave nothing behind. Once the input is released, the
// next opening has to judge the conditions afresh and start in Idle with free editing.
TEST_F(SetupControllerTest, ARefusedRemoteEditLeavesNoMessageForTheNextOpening) {
    measurement.blockSetupInput = 1;
    EXPECT_EQ(std::string(setup->BeginRemoteEdit(1, false)), "D");
    measurement.blockSetupInput = 0;
    Open();
    EXPECT_EQ(Menu()->GetState(), State::Idle);
    EXPECT_EQ(Menu()->EditMode(), CMainSetup::kEditFree);
}

TEST_F(SetupControllerTest, ExpertLevelAsksForTheReleaseCodeUnlessAnAdministratorIsActive) {
    {
        auto lock = LockSetup();
        state->record.WriteUnsigned(*Find("REL_CODE"), 0, 1234);
    }
    // The release code now stands both in the working record and in the block main hands out, so
    // an opening that reloads the setup in force still finds 1234.
    std::memcpy(block.data(), WorkingBytes().data(), block.size());
    Open(CMainSetup::kExpertLevel);
    EXPECT_EQ(Menu()->GetState(), State::StartCode);
    EXPECT_EQ(factory.log.back(), "code 1");
    EXPECT_EQ(Menu()->SoftKeyCode(1), CMenu::kKeyCode);
    // Escape only ends the code entry and leaves the menu open; a further Left is needed to close
    // it for the second half.
    Send(Menu(), new evEscape);
    Press(GuiKey::Left);
    ASSERT_EQ(Menu()->GetState(), State::Closed);

    users.active = true;
    users.administratorExists = true;
    users.currentRights = 1;
    Open(CMainSetup::kExpertLevel);
    EXPECT_EQ(Menu()->GetState(), State::Idle);
    // An active administrator with right 1 replaces the release code: no code is asked for, and
    // soft key 1, which offered the code entry before, is empty.
    EXPECT_EQ(Menu()->SoftKeyCode(1), 0);
}

TEST_F(SetupControllerTest, RightOpensNodesAndLeftGoesUp) {
    Open();
    ASSERT_EQ(Menu()->GetState(), State::Idle);
    CMenuItem* nodeLine = nullptr;
    for (int i = 0; i < Menu()->LinesOnPage() && nodeLine == nullptr; ++i)
        if (Menu()->Item(i)->GetKind() == CMenuItem::kNode) nodeLine = Menu()->Item(i);
    ASSERT_NE(nodeLine, nullptr);
    const Record* basic = nodeLine->GetRecord();
    Menu()->GetList()->SetSelected(nodeLine);
    Press(GuiKey::Right);
    EXPECT_EQ(Menu()->GetDepth(), 1);
    EXPECT_EQ(Menu()->CurrentNode(), basic);
    // Right on a parameter line does nothing.
    CMenuItem* parameterLine = nullptr;
    for (int i = 0; i < Menu()->LinesOnPage() && parameterLine == nullptr; ++i)
        if (Menu()->Item(i)->GetKind() == CMenuItem::kParameter) parameterLine = Menu()->Item(i);
    // This step is skipped if the page just opened shows no parameter line.
    if (parameterLine != nullptr) {
        Menu()->GetList()->SetSelected(parameterLine);
        Press(GuiKey::Right);
        EXPECT_EQ(Menu()->CurrentNode(), basic);
        EXPECT_EQ(Menu()->GetState(), State::Idle);
    }
    // Left undoes one level at a time. At depth 0 there is no level left, so the next Left leaves
    // the setup, without a question because nothing was edited.
    Press(GuiKey::Left);
    EXPECT_EQ(Menu()->GetDepth(), 0);
    Press(GuiKey::Left);
    EXPECT_EQ(Menu()->GetState(), State::Closed);
    EXPECT_FALSE(setup->IsMenuOpen());
}

}  // namespace
