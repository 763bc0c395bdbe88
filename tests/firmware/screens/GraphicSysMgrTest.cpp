// The graphic manager: its persistent block, its start chart with the main
// control manager, stop and restart, and the media it watches. The manager's
// thread is not started: the test dispatches its queue and moves framework
// time itself.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/core/COptions.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDeleteMemory.hpp"
#include "firmware/screens/CDigitalIOTest.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CDispLog.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CDisplayDrv.hpp"
#include "firmware/screens/CDisplayTest.hpp"
#include "firmware/screens/CEditContrast.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "firmware/screens/CGraphic.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CGuiTask.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/CStartUpScreen.hpp"
#include "firmware/screens/CTestMode.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "framework/RtTimerManager.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiProgressBar.hpp"
#include "gui-toolkit/GuiWindow.hpp"
#include "platform/FrontPanel.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeIOCards.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/SRAMImage.hpp"

namespace {

// The values are written through the first manager and read through the second. The test fetches
// `var` again after the second `Make`, because the old pointer belongs to the manager and store of
// the first lifetime. Each value differs from zero, so a block that was created anew instead of
// found again would fail.
TEST_F(GraphicSysMgrTest, BlockKeepsTheScreenAndModesOverTwoLifetimes) {
    Make();
    TVarGraphicSysMgr* var = manager->GetVar();
    ASSERT_NE(var, nullptr);
    // The comparison runs over the raw bytes of the whole structure, not over chosen fields. A
    // field added later with a default other than zero fails here too, as do padding bytes that
    // were left unset.
    const std::vector<std::uint8_t> zeros(sizeof(TVarGraphicSysMgr), 0);
    EXPECT_EQ(0, std::memcmp(var, zeros.data(), zeros.size())) << "a new block starts at zeros";
    EXPECT_GE(reinterpret_cast<std::uint8_t*>(var), image.data());
    EXPECT_LT(reinterpret_cast<std::uint8_t*>(var), image.data() + image.size()) << "the block lies in the store";
    // The written array elements sit at different positions, index 9 in one table and index 2 in
    // the other, so a block that kept just its leading fields would not pass. Index 9 is also the
    // last group number before 10, which the next test treats as out of range.
    var->screenNumber = 18;
    var->groupDisplayMode[9] = 6;
    var->groupLastNonEventMode[2] = 4;
    // The group goes through the setter while the other values go straight into the block. Reading
    // 7 back from both the block and `GetCurrentGroup` after the restart shows that the setter
    // writes through to the persistent memory and that a new manager takes its group from there.
    manager->SetCurrentGroup(7);
    RestartStore();

    Make();
    var = manager->GetVar();
    EXPECT_EQ(var->screenNumber, 18u);
    EXPECT_EQ(var->groupDisplayMode[9], 6u);
    EXPECT_EQ(var->groupLastNonEventMode[2], 4u);
    EXPECT_EQ(var->currentGroup, 7u);
    EXPECT_EQ(manager->GetCurrentGroup(), 7u);
}

TEST_F(GraphicSysMgrTest, GroupNumberBeyondTheTablesIsTakenAsZero) {
    Make();
    // Writing into the block directly goes round the check in `SetCurrentGroup` and stands for
    // memory that holds a bad number from an earlier run. The value 10 is the nearest one past
    // index 9.
    manager->GetVar()->currentGroup = 10;
    manager->SetCurrentGroup(12);  // refused: the stored value stays
    // The refused call neither stores 12 nor corrects the 10 already there. The correction belongs
    // to building the manager: after `RestartStore` and `Make` the same block reads 0.
    EXPECT_EQ(manager->GetVar()->currentGroup, 10u);
    RestartStore();
    Make();
    EXPECT_EQ(manager->GetVar()->currentGroup, 0u);
    EXPECT_EQ(manager->GetCurrentGroup(), 0u);
}

TEST_F(GraphicSysMgrTest, WithoutAStoreTheBlockComesFromTheHeapZeroed) {
    // The registration is cleared before the store is destroyed, so the global pointer does not
    // refer to a dead object at any moment. `Make` then finds no store and has to take the other
    // path.
    SetSRAMMgr(nullptr);
    store.reset();
    Make();
    ASSERT_NE(manager->GetVar(), nullptr);
    EXPECT_EQ(manager->GetVar()->screenNumber, 0u);
    EXPECT_EQ(manager->GetVar()->currentGroup, 0u);
}

TEST_F(GraphicSysMgrTest, StartWaitsForTheToolkitThenReportsReady) {
    Make();
    EXPECT_EQ(manager->secondSetting, 20u);
    EXPECT_TRUE(manager->SetUp());
    EXPECT_EQ(manager->GetStartUpKind(), 3u);
    Start();
    // `Start` enters two regions of the chart at once. Region A waits for the toolkit, while
    // region B already watches the media, so media events are handled long before the screens
    // exist.
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
    EXPECT_EQ(manager->GetRegionBState(), CGraphicSysMgr::kMediumWatch);
    // No time limit: the toolkit is polled at every tick for as long as it takes.
    Step(30);
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
    EXPECT_TRUE(MainIds().empty());

    // Registering the root is what the poll has been looking for. Two steps follow: in the first
    // the poll finds the toolkit and sends its event, and the second leaves time for that event to
    // be dispatched and for the ready report to go out.
    RegisterGuiRoot(tk.pm);
    Step();  // the poll sends evGuiStarted
    Step();
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForStart);
    EXPECT_EQ(MainIds(), (std::vector<std::int16_t>{evGraphicReadyForStart::kId}));
    // The vector holds the argument of each setup application in order. The single `false` stands
    // for the first application during the start; a restart adds a `true`, as the stop and restart
    // test shows.
    EXPECT_EQ(manager->AppliedSetups(), (std::vector<bool>{false}));

    SendManager(new evGraphicStart());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    // The step events move the start-up display on but do not end the state. Neither three of them
    // nor the timeout leads to Running; that takes `evSystemStarted`, which also sets the flag
    // behind `IsSystemStarted`.
    for (int i = 0; i < 3; ++i) SendManager(new evGraphicStartUpNextStep());
    Step(3);  // the start-up timeout keeps StartingUp
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    EXPECT_FALSE(manager->IsSystemStarted());
    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_TRUE(manager->IsSystemStarted());
    Step(25);  // the one-second tick re-enters Running
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    // The received list keeps growing until it is cleared, so its one entry is still the ready
    // report from the waiting phase. The later start, the steps and the re-entries of Running have
    // sent the main control manager nothing more.
    EXPECT_EQ(MainIds().size(), 1u);
}

TEST_F(GraphicSysMgrTest, WithoutMainControlManagerTheManagerStartsItself) {
    // With `false` there is no main control manager to answer a ready report with
    // `evGraphicStart`. The same two steps that end in WaitingForStart in the test above therefore
    // carry this manager on to StartingUp, as waiting would have no end.
    Make(false);
    Start();
    RegisterGuiRoot(tk.pm);
    Step();
    Step();
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
}

TEST_F(GraphicSysMgrTest, StopReportsStoppedAndRestartAppliesTheSetup) {
    StartToStartingUp();
    SendManager(new evSystemStarted());
    // The result is dropped on purpose. The call comes before `ClearReceived` so that reports sent
    // during the start are collected first and then thrown away; otherwise the ready report could
    // appear beside `evGraphicStopped` in the comparison below.
    MainIds();
    main.ClearReceived();
    SendManager(new evGraphicStop());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning) << "Stopping answers the manager's own evGraphicStopped";
    EXPECT_EQ(MainIds(), (std::vector<std::int16_t>{evGraphicStopped::kId}));
    SendManager(new evGraphicRestart());
    // The first entry comes from the start and the second from the restart, and the flag tells
    // them apart. Since there are exactly two entries, the stop in between applied no setup.
    EXPECT_EQ(manager->AppliedSetups(), (std::vector<bool>{false, true}));
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
}

TEST_F(GraphicSysMgrTest, MessageInStartingUpSetsTheFlag) {
    StartToStartingUp();
    EXPECT_FALSE(manager->IsMessageActive());
    // The message event is accepted before the system runs, but it changes just the flag. The
    // state must stay StartingUp, since a message may not cut the start short.
    SendManager(new evMessageShow());
    EXPECT_TRUE(manager->IsMessageActive());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
}

TEST_F(GraphicSysMgrTest, OnlySdCardAndUsbStickAreMedia) {
    Make();
    Start();
    // The rows hold the two accepted numbers, 1 and 2, their direct neighbours 0 and 3, and the
    // largest 32-bit value. The last would reach far outside a table if it were used as an index
    // without a range check.
    const struct {
        std::uint32_t medium;
        bool present;
    } rows[] = {{0, false}, {1, true}, {2, true}, {3, false}, {0xFFFFFFFFu, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.medium);
        SendManager(new evExtMediumRecognized(row.medium));
        EXPECT_EQ(manager->IsMediumPresent(row.medium), row.present);
        // The removal is sent for the refused numbers as well, so it has to cope with a medium
        // that was not noted. It also empties the state, so that the next row starts with nothing
        // present.
        SendManager(new evExtMediumRemoved(row.medium));
        EXPECT_FALSE(manager->IsMediumPresent(row.medium));
    }
    // Region B also takes a medium while region A still waits for the toolkit.
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
}

TEST_F(GraphicSysMgrTest, RestartCheckAndDeletedDataAnswers) {
    Make();
    // Reading the result uses it up: the call answers true for the pending -1 and puts the field
    // back to 0. A caller that needs the value itself must read it before the check.
    manager->restartResult = -1;
    EXPECT_TRUE(manager->CheckRestartResult());
    EXPECT_EQ(manager->restartResult, 0);
    // The kinds 0, 1 and 10 are answered with 1, and the kinds 2 and 11 with 0. The pairs 1 and 2,
    // and 10 and 11, pin the borders, so a range test such as "up to 10" would fail on kind 2.
    const struct {
        std::uint16_t kind;
        std::uint8_t answer;
    } rows[] = {{0, 1}, {1, 1}, {10, 1}, {2, 0}, {11, 0}};
    for (const auto& row : rows) EXPECT_EQ(manager->ClearDisplayedData(row.kind), row.answer) << row.kind;
    EXPECT_FALSE(manager->IsSetupChangePending());
    manager->MarkSetupChanged();
    EXPECT_TRUE(manager->IsSetupChangePending());
}

TEST_F(GraphicSysMgrTest, DefaultAndTestModeLayouts) {
    Make();
    TWindowLayout layout;
    // The two fields are set to values the layout does not use. If `GetDefaultLayout` left either
    // of them alone, the leftover 9 or the null pointer would show up in the checks.
    layout.headerCount = 9;
    layout.format = nullptr;
    manager->GetDefaultLayout(layout);
    EXPECT_EQ(layout.headerCount, 4);
    // The four header widths fill the display exactly: 298 + 202 + 190 + 110 = 800. When one field
    // is made wider, another has to give up the same amount.
    EXPECT_EQ(std::vector<int>(layout.headerWidths, layout.headerWidths + 4), (std::vector<int>{298, 202, 190, 110}));
    EXPECT_EQ(layout.clockIndex, 1);
    EXPECT_EQ(layout.userIndex, 2);
    EXPECT_EQ(layout.statusField, 1);
    EXPECT_EQ(layout.softKeyCount, 4);
    EXPECT_EQ(layout.softKeyWidth, 115);
    EXPECT_EQ(layout.rightStatusLine, 1);
    EXPECT_EQ(layout.bottomStatusLine, 0);
    EXPECT_EQ(layout.format, &vt::params::SetupFormat());

    // The structure still holds the default layout, so the function has to overwrite it: the
    // header count goes from 4 to 1, and the clock and user indexes go from 1 and 2 to -1, which
    // marks a field that is not in the header.
    manager->GetTestModeLayout(layout);
    EXPECT_EQ(layout.headerCount, 1);
    EXPECT_EQ(layout.clockIndex, -1);
    EXPECT_EQ(layout.userIndex, -1);
    EXPECT_EQ(layout.statusField, 0);
    EXPECT_EQ(layout.softKeyCount, 4);
    EXPECT_EQ(layout.format, &vt::params::SetupFormat());
}

TEST_F(GraphicSysMgrTest, AutomaticLogoutCountsOnlyWithALimitAndAUser) {
    // The fake lives on the test's stack while the manager belongs to the fixture and lives
    // longer. That is why the test unlinks it in its last line, before the fake is destroyed.
    FakeUserManagement users;
    users.active = true;
    users.currentUserId = u"adm";
    Make();
    manager->LinkItsIUserManagement(&users);
    // The lambda answers the total number of logouts since the test began, not those of its own
    // ticks. The expected values therefore run 0, 0, 1, 1, 1, 2 and 2 through the test, and an
    // unchanged number means that no new logout took place.
    auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i) manager->AutoLogoutTick();
        return users.calls.Count("AutoLogout");
    };
    manager->ApplySetup(false);
    EXPECT_EQ(ticks(100), 0u) << "limit 0: no automatic logout";

    // The test applies the setup again after changing the limit, so that the manager works with
    // the 30 seconds from here on. The 100 ticks under limit 0 must leave nothing behind: 29 ticks
    // give no logout, and the 30th gives it.
    users.autoLogoutSeconds = 30;
    manager->ApplySetup(false);
    EXPECT_EQ(ticks(29), 0u);
    EXPECT_EQ(ticks(1), 1u) << "the 30th second logs out";
    EXPECT_EQ(manager->GetAutoLogoutTicks(), 0u);

    // Ten ticks are counted, then the setup opens and 50 more pass without effect. After it
    // closes, 20 ticks are enough, as 10 + 20 = 30. Had the count restarted on closing, the 20
    // ticks would not log out; had it run on, the logout would have come during the 50.
    EXPECT_EQ(ticks(10), 1u);
    manager->SetSetupOpen(true);
    EXPECT_EQ(ticks(50), 1u) << "the count stands still while the setup is open";
    EXPECT_EQ(manager->GetAutoLogoutTicks(), 10u);
    manager->SetSetupOpen(false);
    EXPECT_EQ(ticks(20), 2u) << "and goes on after it closes";

    manager->ShowLoggedInUser(u"adm", u"Admin");
    EXPECT_EQ(manager->GetAutoLogoutTicks(), 0u) << "showing a user restarts the count";
    // With an empty user id, 100 ticks are more than three times the limit, and the total still
    // stays at 2. The linked service and its limit are unchanged, so it is the missing user that
    // holds the logout back.
    users.currentUserId.clear();
    EXPECT_EQ(ticks(100), 2u) << "nobody logged in";
    manager->LinkItsIUserManagement(nullptr);
}

}  // namespace

namespace {

// A front panel that notes each start of the device GUI, and the process's
// main-form value back at 0 around it.
struct RecordingPanel {
    platform::FrontPanel panel;
    std::vector<platform::window::GuiStartArgs> starts;

    // The main-form value belongs to the process, so one left by an earlier test is cleared before
    // a task is built. The handler captures `this`, which means that the object must stay where it
    // was constructed and must not be copied or moved.
    RecordingPanel() {
        CGuiTask::ResetMainFormHandle();
        panel.SetDeviceGuiHandler([this](const platform::window::GuiStartArgs& args) { starts.push_back(args); });
    }
    // The panel is taken out of the hardware layer in the destructor body, while the member still
    // exists. If it stayed registered, a GUI task of a later test would ask a destroyed panel.
    ~RecordingPanel() {
        SetHalFrontPanel(nullptr);
        CGuiTask::ResetMainFormHandle();
    }
};

// The GUI task asks the front panel once, one tick after its start.
class GuiTaskTest : public ScreenTest {
protected:
    // `recording` has to be declared first, since members are initialised in the order of their
    // declaration and the two references below are bound to its parts. They are short names for
    // the same objects, not copies.
    RecordingPanel recording;
    platform::FrontPanel& panel = recording.panel;
    std::vector<platform::window::GuiStartArgs>& starts = recording.starts;
};

TEST_F(GuiTaskTest, AsksTheFrontPanelOnceAfterOneTick) {
    SetHalFrontPanel(&panel);
    auto task = std::make_unique<CGuiTask>(800, 480);
    // The qualified name calls the version of `RtReactive` itself, with no virtual dispatch. The
    // return value is asserted because a task that did not start would also leave `starts` empty,
    // and the first check below would pass for the wrong reason.
    ASSERT_TRUE(task->RtReactive::StartBehaviour());
    // Emptying the queue moves no time. The task must still be in Waiting with nothing asked,
    // which shows that the start hangs on the tick and not on a queued event.
    Pump(task.get());
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(task->GetState(), CGuiTask::kWaiting);
    Tick(task.get(), 1);
    ASSERT_EQ(starts.size(), 1u);
    const platform::window::GuiStartArgs& args = starts[0];
    EXPECT_EQ(args.instance, CGuiTask::GetMainFormHandle());
    EXPECT_EQ(args.noPump, 0);
    EXPECT_EQ(args.showCommand, 1);
    EXPECT_EQ(args.style, 0x100A0000u);
    EXPECT_EQ(args.title, "Varentide M");
    EXPECT_EQ(args.iconName, "");
    EXPECT_EQ(args.width, 800);
    EXPECT_EQ(args.height, 480);
    EXPECT_EQ(task->GetState(), CGuiTask::kTerminated);
    Tick(task.get(), 5);  // no second start
    // Ending the chart does not stop events from being queued, so the call itself succeeds. The
    // terminated task must drop the event when it is pumped: the number of starts stays at 1,
    // whether it is time or an event that knocks again.
    ASSERT_TRUE(task->GenerateDefaultEvent(new evGuiStart()));
    Pump(task.get());
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(GuiTaskTest, WithoutFrontPanelNothingIsAsked) {
    auto task = std::make_unique<CGuiTask>(800, 480);
    ASSERT_TRUE(task->RtReactive::StartBehaviour());
    // Two ticks are one more than the start needs, so the moment of the question has surely
    // passed. The task ends just as it does with a panel; it does not stay in Waiting for one to
    // appear.
    Tick(task.get(), 2);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(task->GetState(), CGuiTask::kTerminated);
}

}  // namespace

namespace {

// The display chain that the manager creates: the graphic object, its display
// driver with the persistent contrast and brightness, and the GUI task.
class DisplayChainTest : public GraphicSysMgrTest {
protected:
    // This member belongs to the derived class, while the manager belongs to its base. C++
    // destroys the derived part first, so the panel would go before the manager's GUI task; the
    // destructor below resets the manager to turn that order round.
    RecordingPanel recording;
    platform::FrontPanel& panel = recording.panel;
    std::vector<platform::window::GuiStartArgs>& starts = recording.starts;

    // The manager (and its GUI task) goes before the panel it may ask.
    ~DisplayChainTest() override { manager.reset(); }
    // The driver is reached through the manager's graphic object, which exists after `Make`. The
    // pointer must be fetched again after each new `Make`, since every manager builds its own
    // chain.
    CDisplayDrv* Driver() const { return manager->GetGraphic()->GetItsCDisplayDrv(); }
};

TEST_F(DisplayChainTest, ManagerBuildsTheChainLinkedBothWays) {
    Make();
    CGraphic* graphic = manager->GetGraphic();
    ASSERT_NE(graphic, nullptr);
    // Each link is checked from both ends: manager and graphic, graphic and driver, driver and GUI
    // task. The getter of the interface and the one of the class must lead to the same object.
    EXPECT_EQ(manager->GetItsIGraphic(), graphic);
    EXPECT_EQ(graphic->GetItsIGraphicSysMgr(), manager.get());
    ASSERT_NE(Driver(), nullptr);
    EXPECT_EQ(Driver()->GetItsCGraphic(), graphic);
    EXPECT_EQ(graphic->GetDisplay(), Driver());
    ASSERT_NE(Driver()->GetItsCGuiTask(), nullptr);
    EXPECT_EQ(Driver()->GetItsCGuiTask()->GetItsCDisplayDriver(), Driver());
    EXPECT_EQ(graphic->IsReady(), 1);
    // The right and bottom edges of the area belong to it. A display of 800 by 480 pixels is
    // therefore described by 0 to 799 and 0 to 479, and a width comes out as right minus left plus
    // one.
    const GuiArea& area = graphic->GetScreenArea();
    EXPECT_EQ(area.Left, 0);
    EXPECT_EQ(area.Top, 0);
    EXPECT_EQ(area.Right, 799);
    EXPECT_EQ(area.Bottom, 479);
}

TEST_F(DisplayChainTest, GuiTaskOfTheManagerStartsTheDeviceGuiOnce) {
    SetHalFrontPanel(&panel);
    Make();
    // The test does not call `StartBehaviour` here, unlike the tests of the task alone. That the
    // task asks the panel after one tick shows that the manager started it while building the
    // chain.
    CGuiTask* task = Driver()->GetItsCGuiTask();
    Pump(task);
    EXPECT_TRUE(starts.empty()) << "nothing before the first framework tick";
    Tick(task, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].title, "Varentide M");
    EXPECT_EQ(starts[0].width, 800);
    EXPECT_EQ(starts[0].height, 480);
    Tick(task, 3);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(task->GetState(), CGuiTask::kTerminated);
}

TEST_F(DisplayChainTest, FirstRunDefaultsThenTheStoredValuesStay) {
    Make();
    EXPECT_EQ(Driver()->GetContrast(), 131);
    EXPECT_EQ(Driver()->GetBrightness(), 70);
    EXPECT_TRUE(Driver()->IsReady());
    // The buffer has room for the eight characters of "01.00.00" and the terminating zero. It is
    // cleared first, so that `EXPECT_STREQ` finds an end even if fewer characters are written.
    char version[9] = {};
    ASSERT_TRUE(manager->GetGraphic()->GetDisplayVersion(version));
    EXPECT_STREQ(version, "01.00.00");
    // Both values differ from the first-run defaults 131 and 70. If the manager built after the
    // restart wrote its defaults again, the last two checks would see 131 and 70 instead of 100
    // and 40.
    Driver()->SetContrast(100);
    Driver()->SetBrightness(40);
    // The block lies in the store under its fixed key, contrast first.
    std::uint8_t* data = nullptr;
    // Asking the store for the same key and size hands out the block the driver uses, not a second
    // one; the return value 0 means success. The raw bytes then fix the stored layout: a changed
    // key or order would lose the settings already kept in a device.
    ASSERT_EQ(store->AllocSRAMVar(0x10000, 2, &data), 0);
    EXPECT_EQ(data[0], 100);
    EXPECT_EQ(data[1], 40);

    RestartStore();
    Make();
    EXPECT_EQ(Driver()->GetContrast(), 100) << "a manager built again finds the same block";
    EXPECT_EQ(Driver()->GetBrightness(), 40);
}

TEST_F(DisplayChainTest, InitRelationsGivesTheDriverTheCardsAndKeepsItsBrightness) {
    FakeMeasurementSysMgr measurement;
    FakeIOCards cards;
    measurement.StoreItsIIOCards(&cards);
    Make();
    // The brightness is set to 55 before the cards arrive, because `InitRelations` connects the
    // driver with them. The default is 70, so a driver that went back to its start value on
    // receiving the cards would be noticed.
    Driver()->SetBrightness(55);
    manager->LinkItsIMeasurementSysMgr(&measurement);
    manager->InitRelations();
    EXPECT_EQ(Driver()->GetItsIIOCards(), &cards);
    EXPECT_EQ(Driver()->GetBrightness(), 55);
    // The fakes are local and die at the end of the test, before the fixture's manager. The link
    // is cut here so that the manager does not keep a pointer to them while it is taken down.
    manager->LinkItsIMeasurementSysMgr(nullptr);
}

TEST_F(DisplayChainTest, WithoutAStoreTheDefaultsComeFromTheHeap) {
    // The same order as in the test of the block without a store: first the registration goes,
    // then the object. Contrast and brightness must then come out like those of a first run.
    SetSRAMMgr(nullptr);
    store.reset();
    Make();
    EXPECT_EQ(Driver()->GetContrast(), 131);
    EXPECT_EQ(Driver()->GetBrightness(), 70);
}

TEST_F(DisplayChainTest, CaptureScreenIsTheWholeScreenAsBmp) {
    Make();
    std::uint32_t size = 0;
    // The caller owns the returned image. It is an array, so it is held by the array form of
    // `unique_ptr`, which releases it with `delete[]`.
    std::unique_ptr<std::uint8_t[]> image(manager->GetGraphic()->CaptureScreen(size));
    ASSERT_NE(image, nullptr);
    // The size follows from the BMP format with one byte per pixel: 14 + 40 bytes of headers, 256
    // palette entries of 4 bytes, which is 1024, and 800 * 480 = 384000 pixels. Together that
    // makes 385078.
    EXPECT_EQ(size, 385078u);
    // The last field read below starts at offset 22 and is 4 bytes long, so 26 bytes must be
    // there. The assertion ends the test before anything is read past the end of a shorter image.
    ASSERT_GE(size, 26u);
    EXPECT_EQ(image[0], 'B');
    EXPECT_EQ(image[1], 'M');
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Offset 18 is not a multiple of 4, so the fields are copied out and not read through an
    // integer pointer. The height is compared by its absolute value, since BMP uses a negative
    // height for rows stored from top to bottom.
    std::memcpy(&width, image.get() + 18, 4);
    std::memcpy(&height, image.get() + 22, 4);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(std::abs(height), 480);
}

}  // namespace

namespace {

// The start-up screen through the start steps, read from the frame buffer.
class StartUpScreenTest : public GraphicSysMgrTest {
protected:
    COptions options;

    // The options get their identity before the main control manager hands them on, as the version
    // line of the start-up screen is made from it. The link is in place before a test calls
    // `Make`, and `InitRelations` picks it up from there.
    StartUpScreenTest() {
        EXPECT_TRUE(options.LoadIdentity(nullptr));
        main.LinkItsIOptions(&options);
    }
    // `options` is destroyed with this derived part, while the manager and `main` belong to the
    // base and last longer. Both therefore have to let go of it here, the manager first because
    // its teardown may still use its links.
    ~StartUpScreenTest() override {
        manager.reset();
        main.LinkItsIOptions(nullptr);
    }
    // Up to StartingUp with the options linked as the main control manager does.
    void StartWithOptions() {
        Make();
        // `InitRelations` has to run before the chart starts, since it brings the options to the
        // manager. Without them the start goes on but shows no start-up screen, as a later test
        // checks.
        manager->InitRelations();
        Start();
        RegisterGuiRoot(tk.pm);
        Step();
        Step();
        // An assertion in a helper leaves just the helper, and the calling test carries on. The
        // tests that use the screen therefore assert its pointer themselves before they touch it.
        ASSERT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForStart);
        SendManager(new evGraphicStart());
        ASSERT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    }
    // The four edges are counted in, so rows 0 to 15 are 16 rows and columns 0 to 799 are 800
    // columns. An area in one colour must give exactly the product of the two, 12800 for each
    // band.
    int CountColour(int left, int top, int right, int bottom, std::uint8_t colour) const {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) count += Pixel(x, y) == colour ? 1 : 0;
        return count;
    }
    // The bar's filled pixels on its middle row (colour 4 of the blocks).
    int BarFill() const { return CountColour(13, 282, 782, 282, 4); }
    // The loop compares addresses and does not look into `thing`. It may therefore be asked about
    // a window that the toolkit has already deleted, which the tests do after `Drain`.
    bool IsChild(GuiThing* thing) const {
        for (GuiThing* child = tk.pm->FirstChild(); child != nullptr; child = child->Next())
            if (child == thing) return true;
        return false;
    }
};

TEST_F(StartUpScreenTest, InitRelationsRegistersTheOptions) {
    Make();
    // The manager registers itself as soon as it is built, but the options are registered by
    // `InitRelations`. Deleting the manager has to take both registrations back, since handlers
    // find these objects through the global functions.
    EXPECT_EQ(vt::params::GraphicSysMgrObject(), manager.get());
    manager->InitRelations();
    EXPECT_EQ(manager->GetItsIOptions(), &options);
    EXPECT_EQ(manager->GetGraphic()->GetItsIOptions(), &options);
    EXPECT_EQ(vt::params::OptionsObject(), &options);
    manager.reset();
    EXPECT_EQ(vt::params::OptionsObject(), nullptr) << "no handler reaches the options through a deleted manager";
    EXPECT_EQ(vt::params::GraphicSysMgrObject(), nullptr);
}

TEST_F(StartUpScreenTest, ShowsTheStartThenGoesWhenTheSystemRuns) {
    StartWithOptions();
    CStartUpScreen* screen = manager->GetStartUpScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(IsChild(screen));
    EXPECT_EQ(manager->GetShownWindow(), nullptr) << "not shown through ShowScreen";
    EXPECT_EQ(std::u16string(screen->GetVersionText()), u"SW: QTX003A 0.01.06_BETA");

    // White with two dark blue bands of 16 rows.
    EXPECT_EQ(CountColour(0, 0, 799, 15, 4), 800 * 16);
    EXPECT_EQ(CountColour(0, 464, 799, 479, 4), 800 * 16);
    EXPECT_EQ(Pixel(400, 16), 15);
    EXPECT_EQ(Pixel(400, 100), 15);
    EXPECT_EQ(Pixel(5, 300), 15);
    // The texts in their rows (the first in dark blue), nothing between them.
    EXPECT_GT(CountColour(0, 140, 799, 164, 4), 50);
    EXPECT_GT(CountColour(0, 180, 799, 204, 0), 50);
    EXPECT_GT(CountColour(0, 220, 799, 244, 0), 50);
    EXPECT_EQ(CountColour(0, 165, 799, 179, 15), 800 * 15);
    EXPECT_EQ(CountColour(0, 205, 799, 219, 15), 800 * 15);
    // The logo at (480, 418): the name in dark blue, its rules across the width.
    EXPECT_GT(CountColour(480, 418, 779, 449, 4), 300);
    // The two rules of the logo lie in rows 445 and 446, and 480 to 779 are 300 columns. Two full
    // rows of 300 pixels give the 600.
    EXPECT_EQ(CountColour(480, 418 + 27, 779, 418 + 28, 4), 600);
    EXPECT_EQ(CountColour(0, 418, 479, 449, 4), 0) << "nothing left of the logo";

    // The bar grows with each step and is full after the third.
    EXPECT_EQ(BarFill(), 0);
    std::vector<int> fills;
    // The loop sends one step more than the bar has. The counter runs 1, 2, 3, 3, and each drawing
    // is measured at once, so that growth and standstill can be compared afterwards. The row that
    // `BarFill` reads has 770 columns, 13 to 782; a full bar colours more than 700 of them.
    for (int step = 1; step <= 4; ++step) {
        SendManager(new evGraphicStartUpNextStep());
        EXPECT_EQ(screen->GetCurrentStep(), std::min(step, 3));
        fills.push_back(BarFill());
    }
    EXPECT_GT(fills[0], 0);
    EXPECT_GT(fills[1], fills[0]);
    EXPECT_GT(fills[2], fills[1]);
    EXPECT_EQ(fills[3], fills[2]) << "a fourth step leaves the bar full";
    EXPECT_GT(fills[2], 700);

    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr) << "not touched again once its close is queued";
    // Closing happens in two stages. The manager queues the close and forgets its pointer at once,
    // while the window stays in the tree until the toolkit's loop handles the message. From then
    // on the toolkit decides when the window is deleted, so the manager must not reach for it
    // again.
    EXPECT_TRUE(IsChild(screen)) << "the toolkit's loop closes it";
    tk.Drain();
    EXPECT_FALSE(IsChild(screen));
}

TEST_F(StartUpScreenTest, AStartBeforeTheToolkitRunsIsKeptUntilTheScreensExist) {
    Make();
    manager->InitRelations();
    Start();
    SendManager(new evGraphicStart());
    // Three ticks give a start that is handled too early enough time to show itself. The event has
    // been taken from the queue by then, so the manager has to remember it until the toolkit is
    // there.
    Step(3);
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit) << "no start before the screens exist";
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr);

    RegisterGuiRoot(tk.pm);
    Step();
    Step();
    EXPECT_EQ(MainIds(), (std::vector<std::int16_t>{evGraphicReadyForStart::kId}));
    EXPECT_EQ(manager->AppliedSetups(), (std::vector<bool>{false}));
    // The same two steps that usually end in WaitingForStart lead past it this time. The ready
    // report is still sent and the setup is still applied once, so the early start shortens the
    // waiting but skips none of the work.
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp) << "the kept start is acted on";
    CStartUpScreen* screen = manager->GetStartUpScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(IsChild(screen));
    // The main control manager's answer to the ready report: the kept start
    // was used up, so this one starts nothing a second time.
    SendManager(new evGraphicStart());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    // The same pointer shows that the second start did not build another start-up screen. A second
    // one would leave the first in the toolkit's tree with nobody to close it.
    EXPECT_EQ(manager->GetStartUpScreen(), screen);
    SendManager(new evGraphicStartUpNextStep());
    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_TRUE(manager->IsSystemStarted());
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr) << "the start-up screen goes when the system runs";
}

TEST_F(StartUpScreenTest, ACloseThatFindsTheQueueFullIsTriedAgainEachSecond) {
    StartWithOptions();
    CStartUpScreen* screen = manager->GetStartUpScreen();
    ASSERT_NE(screen, nullptr);
    // The filler is pushed until `Push` answers false, which means that the queue has no room
    // left. The test so depends on no particular queue size.
    GuiMessage filler(tk.pm, GuiMsg::Timer);
    while (tk.queue->Push(filler)) {
    }
    SendManager(new evSystemStarted());
    // Because the close was refused, the manager must keep its pointer. If it forgot the screen
    // here, nothing would ever close it, and it would stay in front of the running device.
    EXPECT_EQ(manager->GetStartUpScreen(), screen) << "the close was not queued";
    // Draining makes room by handling the fillers. The screen is still there afterwards, since no
    // close was among them; the next tick of Running tries again, and this time the pointer is
    // given up.
    tk.Drain();
    EXPECT_TRUE(IsChild(screen));
    Step(10);  // the one-second tick of Running
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr);
    tk.Drain();
    EXPECT_FALSE(IsChild(screen));
}

TEST_F(StartUpScreenTest, AToolkitThatEndedTookTheScreenWithIt) {
    StartWithOptions();
    ASSERT_NE(manager->GetStartUpScreen(), nullptr);
    // The manager is not told that the toolkit has ended. It has to notice the missing root at its
    // next step, before it draws on the screen, and drop the pointer. The start itself still goes
    // through to Running.
    ClearGuiRoot();  // as the toolkit's end unregisters it
    SendManager(new evGraphicStartUpNextStep());
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr) << "never touched again";
    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
}

TEST_F(StartUpScreenTest, WithoutOptionsNoScreenButTheStartGoesOn) {
    Make();
    Start();
    RegisterGuiRoot(tk.pm);
    // `InitRelations` was not called, so the manager has no options to build the screen from. The
    // later events must then find a null screen pointer and pass over it.
    Step();
    Step();
    SendManager(new evGraphicStart());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr);
    SendManager(new evGraphicStartUpNextStep());
    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
}

TEST_F(StartUpScreenTest, ScreenTakesNoTimerAndKeepsAZeroVersion) {
    // The test creates the screen but does not delete it. Once it is in the tree and has been
    // closed, the toolkit's loop removes and deletes it, so a `delete` here would be the second
    // one.
    CStartUpScreen* screen = new CStartUpScreen(0, 0, 800, 480, u"A", u"B", "X1", "0.9", 0, nullptr, 0, 0, 3);
    EXPECT_EQ(std::u16string(screen->GetVersionText()), u"SW: X1 0.9");
    tk.pm->Add(screen, true);
    GuiMessage timer(screen, GuiMsg::Timer);
    EXPECT_EQ(screen->Message(&timer), 0);
    // Closed before any step: removed and deleted by the loop.
    ASSERT_TRUE(screen->Close());
    tk.Drain();
    EXPECT_FALSE(IsChild(screen));
}

// ShowScreen: the presentation manager's children, the focus and the redraws.
class ShowScreenTest : public GraphicSysMgrTest {
protected:
    // The window counts its own drawing and then draws as usual. Redraws requested by `ShowScreen`
    // become visible as numbers that way, without reading the frame buffer.
    struct CountingWindow : GuiWindow {
        int draws = 0;
        CountingWindow() : GuiWindow(GuiArea(0, 0, 799, 479), 1) {}
        void Draw() override {
            ++draws;
            GuiWindow::Draw();
        }
    };
    CountingWindow* a = new CountingWindow;
    CountingWindow* b = new CountingWindow;

    // The chart is not started for these tests. `ShowScreen` needs just the manager and a
    // registered root, so its effects can be watched without ticks or state changes in between.
    ShowScreenTest() {
        Make();
        RegisterGuiRoot(tk.pm);
    }
    // The fixture owns both windows. One that is still in the tree has to be taken out before it
    // is deleted, otherwise the presentation manager would keep a pointer to freed memory. A
    // window without a parent is deleted directly.
    ~ShowScreenTest() override {
        for (CountingWindow* window : {a, b}) {
            if (window->Parent() != nullptr) tk.pm->Remove(window, false);
            delete window;
        }
    }
    std::vector<GuiThing*> Children() const {
        std::vector<GuiThing*> children;
        for (GuiThing* child = tk.pm->FirstChild(); child != nullptr; child = child->Next()) children.push_back(child);
        return children;
    }
};

TEST_F(ShowScreenTest, FirstSameTakenOutAndNewWindow) {
    manager->ShowScreen(a, 3);
    EXPECT_EQ(Children(), (std::vector<GuiThing*>{a}));
    EXPECT_EQ(tk.pm->GetInputThing(), a);
    EXPECT_EQ(a->draws, 0) << "the first window is not drawn explicitly";
    EXPECT_EQ(manager->GetVar()->screenNumber, 3u);
    EXPECT_EQ(manager->GetShownWindow(), a);

    // The second call for the same window may not add it again, since that would list it twice
    // among the children. It draws it once more instead, so the count goes from 0 to 1.
    manager->ShowScreen(a, 4);
    EXPECT_EQ(a->draws, 1) << "the same window again is redrawn";
    EXPECT_EQ(Children(), (std::vector<GuiThing*>{a}));

    // Passing `false` takes the window out without deleting it, which is why it can be shown again
    // in the next line. The manager still remembers it as the shown one, so `ShowScreen` must look
    // at the tree and not trust its own note.
    tk.pm->Remove(a, false);
    manager->ShowScreen(a, 4);
    EXPECT_EQ(Children(), (std::vector<GuiThing*>{a})) << "taken out meanwhile: added again";
    EXPECT_EQ(a->draws, 2);

    manager->ShowScreen(b, 16);
    EXPECT_EQ(Children(), (std::vector<GuiThing*>{b})) << "the new one in, the old one out";
    EXPECT_EQ(tk.pm->GetInputThing(), b);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(manager->GetVar()->screenNumber, 16u);
    EXPECT_EQ(manager->GetShownWindow(), b);
}

TEST_F(ShowScreenTest, OpenMenusAreClosed) {
    // The three flags are set as if the menus were open, and one call to `ShowScreen` has to clear
    // them together. A flag left behind would keep the manager believing that a menu still covers
    // the new screen; an open setup, for one, holds the automatic logout back.
    manager->SetSetupOpen(true);
    manager->SetUMSetupOpen(true);
    manager->SetCalibrationOpen(true);
    manager->ShowScreen(a, 1);
    EXPECT_FALSE(manager->IsSetupOpen());
    EXPECT_FALSE(manager->IsUMSetupOpen());
    EXPECT_FALSE(manager->IsCalibrationOpen());
}

TEST_F(ShowScreenTest, NothingWithoutAToolkit) {
    ClearGuiRoot();
    // Without a root the call has to leave everything as it was. The screen number is checked too:
    // were the 5 stored although nothing is shown, the block would name a screen the user never
    // saw, and it outlives a restart.
    manager->ShowScreen(a, 5);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(manager->GetVar()->screenNumber, 0u);
}

}  // namespace

// ---- The parts the manager creates, links and starts ------------------------------

namespace {

TEST_F(GraphicPartsTest, CreatesEachPartOnceLinkedAndStarted) {
    MakeWithParts();
    ASSERT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForStart);
    CMessages* list = manager->GetMessages();
    CProgressDlg* progress = manager->GetProgressDlg();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(progress, nullptr);
    // These checks run before the firmware does. Every display must already be linked and its
    // chart started, yet be neither updating nor in the toolkit's tree, as showing one is a later
    // decision.
    for (CDispBasicWindow* display : Displays()) {
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->Full, GuiArea(0, 0, 799, 479)) << "full screens";
        EXPECT_EQ(display->GetOwner(), manager.get());
        EXPECT_EQ(display->GetItsIClock(), &clock);
        EXPECT_EQ(display->GetMeasurement(), &measurement);
        EXPECT_EQ(display->State(), CStdWindow::ChartState::Idle) << "started, not updating";
        EXPECT_EQ(display->Parent(), nullptr) << "no display is shown before the navigation shows one";
    }
    // The list fits its height to whole lines and centres itself; the dialog
    // is 580 wide.
    EXPECT_EQ(list->Full.Width(), 672);
    EXPECT_EQ(progress->Full.Width(), 580);
    EXPECT_EQ(manager->GetItsIMessages(), list);
    EXPECT_EQ(list->GetItsIGraphicSysMgr(), manager.get());
    EXPECT_EQ(manager->GetItsIProgressDlg(), progress);
    EXPECT_EQ(progress->GetItsIGraphicSysMgr(), manager.get());
    EXPECT_EQ(list->State(), CMessages::ChartState::WaitingForStart);
    EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Hidden);
    // The cast brings the pointer to the type the getter returns. With several base classes the
    // address of the `RtReactive` part can differ from that of the whole object.
    EXPECT_EQ(GetRegisteredMessageList(), static_cast<RtReactive*>(list));

    // A second call must be harmless. New parts would replace the old ones while the links between
    // the parts still pointed to those, so the same addresses are expected back.
    manager->CreateScreens();  // already there: nothing is made again
    EXPECT_EQ(manager->GetMessages(), list);
    EXPECT_EQ(manager->GetProgressDlg(), progress);
    EXPECT_EQ(manager->GetDispDigital(), Displays()[0]);

    manager.reset();
    EXPECT_EQ(GetRegisteredMessageList(), nullptr) << "the parts went with the manager";
}

// Which of the manager's parts are made, and in which order, as the tagged
// allocation sees them (each part's tag is its member name).
class CreationRecord {
public:
    // The watcher is one function for the whole process. It is set for the life of this object and
    // taken back in the destructor, so that allocations of later tests are not recorded. Two
    // records at the same time would disturb each other.
    CreationRecord() { SetTaggedNewWatcher(&Note); }
    ~CreationRecord() { SetTaggedNewWatcher(nullptr); }
    // A copy would take the watcher away when it is destroyed, while the original still expects to
    // record. Copying is therefore ruled out.
    CreationRecord(const CreationRecord&) = delete;
    CreationRecord& operator=(const CreationRecord&) = delete;
    // The recorded tags that name one of the parts, in their order.
    std::vector<std::string> Parts(const std::vector<std::string>& names) {
        std::lock_guard lock(mutex);
        std::vector<std::string> parts;
        for (const std::string& tag : tags)
            if (std::find(names.begin(), names.end(), tag) != names.end()) parts.push_back(tag);
        // Reading empties the record. The next call answers just what was made since, and this is
        // how the test at its end tells that a second `CreateScreens` created nothing.
        tags.clear();
        return parts;
    }

private:
    // The list is static because the watcher is a plain function without an object to write into.
    // The mutex guards it in `Note` and in `Parts`, since an allocation may come from another
    // thread while the tags are read.
    static inline std::mutex mutex;
    static inline std::vector<std::string> tags;
    static void Note(const char* tag) {
        std::lock_guard lock(mutex);
        tags.emplace_back(tag);
    }
};

// The table's order: the memory view, the menus (three main menus and the
// calibration menu), then the screens, dialogs and controllers. Parts whose
// classes this library does not build, or whose makers the program installs,
// are absent here; each that is made must take its place.
TEST_F(GraphicPartsTest, PartsAreMadeOnceInTheTablesOrder) {
    const std::vector<std::string> table = {"cDispMemory",
                                            "cMainMenu",
                                            "cMainMenu",
                                            "cMainMenu",
                                            "cCalibration",
                                            "cDispDigital",
                                            "cDispCurves",
                                            "cDispBargraph",
                                            "cDispEvents",
                                            "cDispSignalAnalysis",
                                            "cDispCircularChart",
                                            "cDispInstrument",
                                            "cDispWaterfall",
                                            "cEditContrast",
                                            "cTestMode",
                                            "cDispLog",
                                            "cMessages",
                                            "cProgressDlg",
                                            "cExtMediumCtrl",
                                            "cDeleteMemory",
                                            "cSearchEngine",
                                            "cDispSearchResults",
                                            "cDispAnalysisSearchResults",
                                            "cDigitalIOTest",
                                            "cDisplayTest",
                                            "cLogin",
                                            "cChangePassword"};
    // Built by this library: these must be there.
    const std::vector<std::string> required = {"cDispMemory",
                                               "cDispDigital",
                                               "cDispCurves",
                                               "cDispBargraph",
                                               "cDispEvents",
                                               "cDispSignalAnalysis",
                                               "cDispCircularChart",
                                               "cDispInstrument",
                                               "cDispWaterfall",
                                               "cEditContrast",
                                               "cTestMode",
                                               "cDispLog",
                                               "cMessages",
                                               "cProgressDlg",
                                               "cExtMediumCtrl",
                                               "cDeleteMemory",
                                               "cSearchEngine",
                                               "cDispSearchResults",
                                               "cDispAnalysisSearchResults",
                                               "cDigitalIOTest",
                                               "cDisplayTest"};
    // The record has to exist before `MakeWithParts`, because it does not see allocations made
    // earlier. Tags that name none of the listed parts are filtered out when the record is read.
    CreationRecord record;
    MakeWithParts();
    const std::vector<std::string> made = record.Parts(table);
    for (const std::string& name : required)
        EXPECT_EQ(std::count(made.begin(), made.end(), name), 1) << name << " is made exactly once";
    // The table with what is absent left out.
    std::vector<std::string> expected;
    // A name is taken from the table as often as it was really made, counted along the way. If
    // `cMainMenu` was made twice, the first two of its three places are used and the third is
    // skipped; if not at all, none is. The order remains that of the table.
    for (const std::string& name : table)
        if (std::find(made.begin(), made.end(), name) != made.end() &&
            std::count(expected.begin(), expected.end(), name) < std::count(made.begin(), made.end(), name))
            expected.push_back(name);
    // The comparison fails for a part made out of turn, and also for one made more often than the
    // table lists it, as `expected` then stays shorter than `made`.
    EXPECT_EQ(made, expected);

    // Every full screen covers the device screen; the two dialogs keep their
    // places.
    const std::vector<CBasicWindow*> fullScreens = {manager->GetDispDigital(),
                                                    manager->GetCurvesScreen(),
                                                    manager->GetDispBargraph(),
                                                    manager->GetDispEvents(),
                                                    manager->GetDispSignalAnalysis(),
                                                    manager->GetDispCircularChart(),
                                                    manager->GetDispInstrument(),
                                                    manager->GetDispWaterfall(),
                                                    manager->GetDispLog(),
                                                    manager->GetDispSearchResults(),
                                                    manager->GetDispAnalysisSearchResults()};
    for (CBasicWindow* screen : fullScreens) {
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Full, GuiArea(0, 0, 799, 479));
    }
    EXPECT_EQ(manager->GetProgressDlg()->Full.Width(), 580);
    EXPECT_EQ(manager->GetMessages()->Full.Width(), 672);

    manager->CreateScreens();
    EXPECT_EQ(record.Parts(table), (std::vector<std::string>{})) << "nothing is made again";
}

// The state machines start in their fixed order, after the whole creation;
// the calibration menu starts last.
TEST_F(GraphicPartsTest, PartsStartInTheirOrder) {
    MakeWithParts();
    // The calibration menu may be absent. The manager's list then has to hold a null pointer in
    // the last place and not become shorter, since the comparison below expects one entry for each
    // part.
    IHelpMenu* calibration = manager->GetCalibration();
    const std::vector<RtReactive*> order = {
        manager->GetDispMemory(),        manager->GetDispDigital(),
        manager->GetCurvesScreen(),      manager->GetDispBargraph(),
        manager->GetDispWaterfall(),     manager->GetDispLog(),
        manager->GetDispEvents(),        manager->GetDispSignalAnalysis(),
        manager->GetDispInstrument(),    manager->GetDispCircularChart(),
        manager->GetEditContrast(),      manager->GetTestModeScreen(),
        manager->GetProgressDlg(),       manager->GetMessages(),
        manager->GetExtMediumCtrl(),     manager->GetDeleteMemory(),
        manager->GetDispSearchResults(), manager->GetDispAnalysisSearchResults(),
        manager->GetSearchEngine(),      manager->GetDigitalIOTest(),
        manager->GetDisplayTest(),       calibration != nullptr ? calibration->GetReactivePart() : nullptr};
    EXPECT_EQ(manager->PartsInStartOrder(), order);
    // The loop leaves out the last of the 22 entries, the one that may be null. All others must
    // exist and carry the mark of a started state machine. The order alone would not prove that,
    // as it comes from a list and not from the charts.
    for (std::size_t at = 0; at + 1 < order.size(); ++at) {
        ASSERT_NE(order[at], nullptr) << "part " << at;
        EXPECT_NE(order[at]->GetStatus() & RtReactive::kBehaviourStarted, 0u) << "part " << at;
    }
}

// The links the creation makes between the parts, the manager and the
// services, as the parts' own getters show them; one row per link.
TEST_F(GraphicPartsTest, PartsAreWiredWithTheManagerAndTheServices) {
    // The fakes are locals and the manager outlives the test body, so the test deletes the manager
    // itself near the end. The two file systems sit at index 1 and 2, the numbers under which the
    // SD card and the USB stick are known.
    FakeStorageSysMgr storage;
    FakeConfigData configData;
    FakeMemory memory;
    FakeFileSystem card, stick;
    memory.fileSystems[1] = &card;
    memory.fileSystems[2] = &stick;
    storage.LinkItsIConfigData(&configData);
    // These fixture members are read while the parts are created, so they have to be set before
    // `MakeWithParts`. Set later, they would leave the storage and memory links empty.
    storageManager = &storage;
    storedMemory = &memory;
    MakeWithParts();
    CGraphicSysMgr& m = *manager;
    CMessages* list = m.GetMessages();
    CProgressDlg* progress = m.GetProgressDlg();
    CExtMediumCtrl* jobs = m.GetExtMediumCtrl();
    CDeleteMemory* deletion = m.GetDeleteMemory();
    CSearchEngine* engine = m.GetSearchEngine();
    ASSERT_TRUE(list && progress && jobs && deletion && engine && m.GetDispMemory());
    // The getters return the interface, and the table compares plain addresses as `const void*`.
    // Converting the manager to its interface first gives the same address they give; the address
    // of the whole object could differ from it.
    IGraphicSysMgr* self = &m;
    const struct {
        const char* link;
        const void* got;
        const void* expected;
    } links[] = {
        {"manager -> message list", m.GetItsIMessages(), list},
        {"message list -> manager", list->GetItsIGraphicSysMgr(), self},
        {"manager -> progress dialog", m.GetItsIProgressDlg(), progress},
        {"progress dialog -> manager", progress->GetItsIGraphicSysMgr(), self},
        {"manager -> job controller", m.GetItsIExtMediumCtrl(), jobs},
        {"job controller -> manager", jobs->GetGraphicSysMgr(), self},
        {"job controller -> progress dialog", jobs->GetItsIProgressDlg(), progress},
        {"job controller -> configuration data", jobs->GetItsIConfigData(), &configData},
        {"job controller -> memory", jobs->GetItsIMemory(), &memory},
        {"SD card -> job controller", card.GetItsIExtMediumCtrl(), jobs},
        {"USB stick -> job controller", stick.GetItsIExtMediumCtrl(), jobs},
        {"deletion -> manager", deletion->GetGraphicSysMgr(), self},
        {"deletion -> progress dialog", deletion->GetItsIProgressDlg(), progress},
        {"deletion -> main control manager", deletion->GetItsIMainSysMgr(), &main},
        {"deletion -> storage manager", deletion->GetItsIStorageSysMgr(), &storage},
        {"deletion -> measurement manager", deletion->GetItsIMeasurementSysMgr(), &measurementManager},
        {"search results -> engine", m.GetDispSearchResults()->GetItsCSearchEngine(), engine},
        {"analysis search results -> engine", m.GetDispAnalysisSearchResults()->GetItsCSearchEngine(), engine},
        {"engine -> search results", engine->GetItsCDispSearchResults(), m.GetDispSearchResults()},
        {"manager -> memory view", m.GetItsIDispMemory(), m.GetDispMemory()},
    };
    // The name of the link is printed with a mismatch. Since the rows are checked with `EXPECT`,
    // one broken link does not hide the others.
    for (const auto& l : links) EXPECT_EQ(l.got, l.expected) << l.link;

    // Every screen the manager shows is its own and reads the clock.
    const std::vector<CStdWindow*> screens = {m.GetDispDigital(),
                                              m.GetCurvesScreen(),
                                              m.GetDispBargraph(),
                                              m.GetDispInstrument(),
                                              m.GetDispCircularChart(),
                                              m.GetDispWaterfall(),
                                              m.GetDispEvents(),
                                              m.GetDispLog(),
                                              m.GetDispSignalAnalysis(),
                                              m.GetEditContrast(),
                                              dynamic_cast<CStdWindow*>(m.GetTestMode()),
                                              m.GetDispSearchResults(),
                                              m.GetDispAnalysisSearchResults(),
                                              m.GetDigitalIOTest(),
                                              m.GetDisplayTest()};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        ASSERT_NE(screens[i], nullptr) << "screen " << i;
        EXPECT_EQ(screens[i]->GetOwner(), manager.get()) << "screen " << i;
        EXPECT_EQ(screens[i]->GetItsIClock(), &clock) << "screen " << i;
    }
    // The seven measured-value screens read the measurement.
    const std::vector<CDispBasicWindow*> measured = {
        m.GetDispDigital(),    m.GetCurvesScreen(),      m.GetDispBargraph(), m.GetDispEvents(),
        m.GetDispInstrument(), m.GetDispCircularChart(), m.GetDispWaterfall()};
    for (CDispBasicWindow* display : measured) EXPECT_EQ(display->GetMeasurement(), &measurement);
    EXPECT_EQ(m.GetEditContrast()->GetDisplay(), m.GetGraphic()->GetDisplay());

    // The file systems live longer than the job controller here, as a real medium might. Deleting
    // the manager has to clear their pointer to it, or a file system would call a controller that
    // no longer exists.
    manager.reset();
    EXPECT_EQ(card.GetItsIExtMediumCtrl(), nullptr) << "the file systems let the controller go with it";
    // Locals are destroyed in reverse order, so `configData` goes before `storage`. The link is
    // cut first, and the storage manager does not end up holding a pointer to a destroyed object.
    storage.LinkItsIConfigData(nullptr);
}

TEST_F(GraphicPartsTest, WithoutMainControlManagerNoClockNorUsers) {
    MakeWithParts(false);
    for (CDispBasicWindow* display : Displays()) EXPECT_EQ(display->GetItsIClock(), nullptr);
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp) << "it started itself";
}

TEST_F(GraphicPartsTest, NavigatorStepsTheGroupThroughTheManager) {
    MakeWithParts();
    const std::uint16_t channels[8] = {1};
    const std::int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(CDispBasicWindow::SetChannel(0, 0, true, 0, true, false, u"T", u"C", u"", 1, u"", u"", 0, 100, 0, 100,
                                             false, false, false, 0, 0));
    // Groups 2 and 5 are made active and the ones between them are left alone. One step down from
    // 2 must therefore skip 3 and 4 and land on 5, which a plain "plus one" would not do.
    ASSERT_TRUE(CDispBasicWindow::SetGroup(2, u"A", 1, 0, 7, 0, 0, 0, 0, channels, 0, 0, 0, 0, 0, modes));
    ASSERT_TRUE(CDispBasicWindow::SetGroup(5, u"B", 1, 0, 7, 0, 0, 0, 0, channels, 0, 0, 0, 0, 0, modes));
    CDispBasicWindow::SelectGroup(2);
    // The key is pressed on the screen, but the result is read from the manager, its persistent
    // block and the window base. All three have to agree, also after the refused change to group
    // 7.
    manager->GetDispDigital()->OnDown();
    EXPECT_EQ(manager->GetCurrentGroup(), 5u) << "the screen asked the manager";
    EXPECT_EQ(manager->GetVar()->currentGroup, 5u);
    manager->ChangeGroup(7, true);  // not active: nothing changes
    EXPECT_EQ(manager->GetCurrentGroup(), 5u);
    EXPECT_EQ(CDispBasicWindow::CurrentGroupIndex(), 5u);
}

TEST_F(GraphicPartsTest, MessageListSettingsFollowTheSetupAndTheUsers) {
    const struct {
        std::uint16_t guard, msgOpt, msgConfirm, msgLogin;
        bool users, administrator;
        // The rows show when a login is required: the guard value is 2, user management is linked
        // and an administrator exists. Rows two to four each break one of these. Merging goes with
        // `MSG_OPT` equal to 0, and logging goes with `MSG_CFRM` equal to 1, so both 0 and 2
        // switch the logging off.
        bool loginRequired, merge, log;
    } cases[] = {
        {2, 0, 1, 2, true, true, true, true, true},
        {2, 1, 0, 1, true, false, false, false, false},  // no administrator: no login
        {1, 0, 1, 1, true, true, false, true, true},     // not regulated
        {2, 0, 2, 0, false, true, false, true, false},   // without user management
    };
    MakeWithParts();
    for (const auto& c : cases) {
        SetSetup("SC_GUARD", c.guard);
        SetSetup("MSG_OPT", c.msgOpt);
        SetSetup("MSG_CFRM", c.msgConfirm);
        userTable.messageLogin = c.msgLogin;
        {
            // The login option is written into the staged user table as well as into the fixture's
            // one, so both hold the same value whichever is read. The inner block ends the lock at
            // once, before the manager is asked for its settings.
            auto lock = vt::params::LockSetup();
            vt::params::StagingUserTable().messageLogin = c.msgLogin;
        }
        users.administratorExists = c.administrator;
        manager->LinkItsIUserManagement(c.users ? &users : nullptr);
        const CGraphicSysMgr::MessageSettings s = manager->ReadMessageSettings();
        EXPECT_EQ(s.loginRequired, c.loginRequired) << c.guard << " " << c.administrator;
        EXPECT_EQ(s.loginOption, c.msgLogin);
        EXPECT_EQ(s.mergeDuplicates, c.merge) << c.msgOpt;
        EXPECT_EQ(s.logConfirmations, c.log) << c.msgConfirm;
    }
}

// The service interpreter commits an uploaded user table holding the setup
// lock; the commit logs out a user who is no longer in it. The graphic
// manager's thread takes the setup lock under the GUI lock, so the caller
// must not wait for the GUI lock (the test build's lock-order check stops
// the program when it does): the manager's thread draws the header.
TEST_F(GraphicPartsTest, AUserLineChangedUnderTheSetupLockIsDrawnByTheManagersThread) {
    // The order matters: the first user is shown without the lock to get a known text on the
    // header. Against that text the test can tell a line that waits from one that was drawn at
    // once.
    MakeWithParts();
    RunFirmware();
    manager->ShowLoggedInUser(u"adm", u"Admin");
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"ID: adm") << "drawn at once without the setup lock";
    {
        const vt::params::SetupLock setup = vt::params::LockSetup();
        // Three changes follow each other under the lock, and the last one clears the line. They
        // are not drawn one by one later: after the pump the header shows the state named last, so
        // "bob" is overtaken.
        manager->ClearLoggedInUser();
        manager->ShowLoggedInUser(u"bob", u"Bob");
        manager->ClearLoggedInUser();
    }
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"ID: adm") << "not yet drawn";
    // The lock has been released by the brace above before the manager's queue is handled. This
    // pump stands for the manager's own thread, which may take the GUI lock and then the setup
    // lock, in that order.
    Pump(manager.get());
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"") << "the line named last";
    EXPECT_EQ(std::u16string(CBasicWindow::UserNameText()), u"");
}

// Each user-table commit enters Running again; the second's tick is re-armed,
// not added to: 300 commits leave the framework's timeouts as they were.
TEST_F(GraphicPartsTest, UserTableCommitsReArmTheSecondsTick) {
    MakeWithParts();
    RunFirmware();
    Step(25);  // the start's own timeouts are over
    RtTimerManager* timers = RtTimerManager::GetInstance();
    ASSERT_NE(timers, nullptr);
    // The count is taken after the one-off timeouts of the start have run out, so it holds just
    // what is always pending. After the commits the same 25 steps pass before the second reading,
    // which makes the two comparable.
    const std::int32_t pending = timers->GetPendingCount();
    // The framework reports an exhausted timer heap on the error output and carries on, so the
    // test has to read that text. The 300 commits are meant to make a timeout that is added and
    // not replaced visible there or in the count.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i) SendManager(new evUsersChanged());
    Step(25);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Heap overflow"), std::string::npos) << errors;
    EXPECT_EQ(timers->GetPendingCount(), pending);
}

TEST_F(GraphicPartsTest, TheFirmwareStartStartsTheListWhichMergesAsTheSetupSays) {
    // The setting has to be in place before the parts are made, as the list receives its settings
    // when the setup is applied. Set afterwards, the 0 could come too late for the second message.
    SetSetup("MSG_OPT", 0);  // merge duplicates
    MakeWithParts();
    CMessages* list = manager->GetMessages();
    Post(u"Early");  // collected until the list starts
    EXPECT_EQ(list->Parent(), nullptr);
    RunFirmware();
    tk.Drain();
    EXPECT_EQ(list->State(), CMessages::ChartState::Shown);
    EXPECT_EQ(list->Parent(), tk.pm) << "shown over the screen";
    // The same text is posted a second time while the first is still pending. With merging on, the
    // count stays at 1; without it there would be 2 entries to confirm.
    Post(u"Early");
    EXPECT_EQ(list->PendingCount(), 1) << "merged";
}

TEST_F(GraphicPartsTest, StopHaltsTheDisplayTheScreenNumberNames) {
    // The number stored in the block selects the display to halt: 3 stops the first, 4 the second
    // and 20 the third. The other numbers, among them 0 and the out-of-range 99, must stop none of
    // these and do no harm.
    const struct {
        std::uint32_t screenNumber;
        int stopped;  // index into Displays(), -1 none
    } cases[] = {{3, 0}, {4, 1}, {20, 2}, {0, -1}, {1, -1}, {5, -1}, {13, -1}, {99, -1}};
    MakeWithParts();
    RunFirmware();
    for (const auto& c : cases) {
        // Every round starts the displays again, since the one before may have halted one of them.
        // Without this, a display stopped by an earlier row would look as if the present number
        // had stopped it.
        for (CDispBasicWindow* display : Displays()) Send(display, new evStartUpdate());
        manager->GetVar()->screenNumber = c.screenNumber;
        SendManager(new evGraphicStop());
        Pump(manager->GetDispDigital());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Displays()[i]->State(),
                      i == c.stopped ? CStdWindow::ChartState::Idle : CStdWindow::ChartState::Updating)
                << "screen " << c.screenNumber << " display " << i;
        // The manager must be back in Running after the stop, or the next row's stop would meet
        // another state.
        EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    }
}

// Each row of the script needs a fresh event, because an event is handed over when it is sent. Any
// id not named here yields the hide event of the progress dialog, so the timeout id must not be
// passed in; the loop handles that row by moving time.
RtEvent* MakeEvent(std::int16_t id) {
    if (id == evMessageHide::kId) return new evMessageHide();
    if (id == evMessageShow::kId) return new evMessageShow();
    if (id == evGraphicProgressDlgShow::kId) return new evGraphicProgressDlgShow();
    return new evGraphicProgressDlgHide();
}

TEST_F(GraphicPartsTest, RunningFollowsTheMessageAndTheProgressDialog) {
    MakeWithParts();
    RunFirmware();
    using M = CGraphicSysMgr;
    // event, then the sub-state and the two flags
    const struct {
        std::int16_t event;
        std::uint32_t sub;
        bool message, progress;
    } script[] = {
        {evMessageHide::kId, M::kNormal, false, false},
        {evGraphicProgressDlgHide::kId, M::kNormal, false, false},  // dropped in Normal
        {evMessageShow::kId, M::kMessage, true, false},
        {evGraphicProgressDlgShow::kId, M::kMessage, true, false},  // refused while a message is in front
        {evMessageHide::kId, M::kNormal, false, false},
        {evGraphicProgressDlgShow::kId, M::kProgress, false, true},
        {evMessageShow::kId, M::kProgress, true, true},
        {evGraphicProgressDlgHide::kId, M::kNormal, true, false},
        {kRtTimeoutEventId, M::kMessage, true, false},  // the next second takes the message up
    };
    // The rows build on each other and cannot be reordered. A message that arrives while the
    // progress dialog is open sets its flag but leaves the sub-state, so flag and sub-state differ
    // for a while. They come together again after the dialog closes and a second has passed.
    for (const auto& step : script) {
        if (step.event == kRtTimeoutEventId)
            Step(10);
        else
            SendManager(MakeEvent(step.event));
        EXPECT_EQ(manager->GetRunningSubState(), step.sub) << step.event;
        EXPECT_EQ(manager->IsMessageActive(), step.message) << step.event;
        EXPECT_EQ(manager->IsProgressActive(), step.progress) << step.event;
    }
}

TEST_F(GraphicPartsTest, EachSecondGivesTheFocusBackToTheMessageListUnlessHeld) {
    MakeWithParts();
    RunFirmware();
    CMessages* list = manager->GetMessages();
    Post(u"Look");
    SendManager(new evMessageShow());
    ASSERT_EQ(list->Parent(), tk.pm);
    // The window is on the stack, so the test takes it out of the tree before it returns, with
    // `false` so that the toolkit does not try to delete it.
    GuiWindow other(GuiArea(0, 0, 99, 99), 1);
    tk.pm->Add(&other, false);
    tk.pm->GiveFocus(&other);
    // The held flag is tested first: a full second passes and the focus stays where it was put.
    // The same ten steps without the flag then bring it back, which shows that the tick does the
    // work and the flag alone prevents it.
    manager->SetFocusHeld(true);
    Step(10);
    EXPECT_EQ(tk.pm->GetInputThing(), &other) << "the list holds the focus elsewhere";
    manager->SetFocusHeld(false);
    Step(10);
    // The focus may sit in a child of the list, such as its rows. The loop climbs from there
    // through the parents until it meets the list or runs out of windows, and a null at the end
    // would mean that the focus is elsewhere.
    GuiThing* focus = tk.pm->GetInputThing();
    while (focus != nullptr && focus != list) focus = focus->Parent();
    EXPECT_EQ(focus, list) << "back in the list";
    tk.pm->Remove(&other, false);
}

TEST_F(GraphicPartsTest, AnEndingToolkitLeavesTheManagersWindowsToIt) {
    MakeWithParts();
    RunFirmware();
    Post(u"Shown");
    // Two windows are placed in the tree in different ways: the message list by its own message
    // and the bargraph through `ShowScreen`. The end of the toolkit has to release both, since the
    // manager owns them and will delete them itself.
    manager->ShowScreen(manager->GetDispBargraph(), CGraphicSysMgr::kScreenBargraph);
    ASSERT_EQ(manager->GetMessages()->Parent(), tk.pm);
    ASSERT_EQ(manager->GetDispBargraph()->Parent(), tk.pm);
    ClearGuiRoot();  // the toolkit's teardown, which then deletes what is left in its tree
    EXPECT_EQ(manager->GetMessages()->Parent(), nullptr);
    EXPECT_EQ(manager->GetDispBargraph()->Parent(), nullptr);
    manager.reset();  // deletes them once (the sanitizer sees any second delete)
}

TEST_F(GraphicPartsTest, MediaReachTheWindowBase) {
    MakeWithParts();
    // The numbers are those of the media events, 1 for the SD card and 2 for the USB stick. The
    // first event checks that they are not swapped, and the later ones check that removing the
    // stick leaves the card alone.
    SendManager(new evExtMediumRecognized(2));
    EXPECT_TRUE(CBasicWindow::IsUSBPresent());
    EXPECT_FALSE(CBasicWindow::IsSDPresent());
    SendManager(new evExtMediumRecognized(1));
    SendManager(new evExtMediumRemoved(2));
    EXPECT_TRUE(CBasicWindow::IsSDPresent());
    EXPECT_FALSE(CBasicWindow::IsUSBPresent());
}

}  // namespace

namespace {

// The whole program's page tests hold the last start step to see the start-up
// screen; the start goes on at the first tick after the release.
TEST_F(StartUpScreenTest, AHeldStartKeepsTheScreenUntilReleased) {
    // The hold is a static switch and stays on beyond one manager. The test has to release it, or
    // the start of every later manager in the process would stop here.
    CGraphicSysMgr::HoldSystemStart(true);
    StartWithOptions();
    for (int i = 0; i < 3; ++i) SendManager(new evGraphicStartUpNextStep());
    // The event arrives during the hold and is not sent again. The manager has to keep it, because
    // after the release one tick alone must lead to Running.
    SendManager(new evSystemStarted());
    Step(5);
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    EXPECT_NE(manager->GetStartUpScreen(), nullptr);
    CGraphicSysMgr::HoldSystemStart(false);
    Step();
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_EQ(manager->GetStartUpScreen(), nullptr) << "closed";
    EXPECT_TRUE(manager->IsSystemStarted());
}

}  // namespace

namespace {

TEST_F(GraphicSysMgrTest, TheUserManagementSetupListensAndIsLinkedWithTheStorage) {
    FakeStorageSysMgr storage;
    FakeConfigData configData;
    storage.LinkItsIConfigData(&configData);
    Make();
    CUMSetup* umSetup = manager->GetUMSetup();
    ASSERT_NE(umSetup, nullptr);
    EXPECT_EQ(manager->GetItsISetup(0), umSetup) << "the setup's controller does not exist yet";
    EXPECT_EQ(manager->GetSetup(1), umSetup);
    EXPECT_EQ(manager->GetSetup(0), nullptr);
    EXPECT_EQ(manager->GetSetup(2), nullptr);
    // The storage manager is linked before `InitRelations`, which passes it on to the user
    // management setup together with the configuration data found behind it. A link made
    // afterwards would need another call to arrive there.
    manager->LinkItsIStorageSysMgr(&storage);
    manager->InitRelations();
    EXPECT_EQ(umSetup->GetItsIStorageSysMgr(), &storage);
    EXPECT_EQ(umSetup->GetItsIConfigData(), &configData);
    // The manager goes first, while the fakes it points to still exist. The storage fake then lets
    // go of the configuration data, which is destroyed before it.
    manager.reset();
    storage.LinkItsIConfigData(nullptr);
}

}  // namespace

namespace {

TEST_F(GraphicSysMgrTest, TheLoggedInUserGoesIntoEveryScreensHeader) {
    // The header texts and fill levels are shared by all windows and outlive a manager. They are
    // filled before `Make` to show that a new manager clears what an earlier one left; -1 stands
    // for a fill level that is not known.
    CBasicWindow::SetMediumFill(1, 40);
    CBasicWindow::SetSymbolText(u"x");
    Make();
    EXPECT_EQ(CBasicWindow::GetMediumFill(1), -1) << "the headers start empty";
    EXPECT_EQ(std::u16string(CBasicWindow::SymbolText()), u"");
    manager->ShowLoggedInUser(u"adm", u"Administrator");
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"ID: adm") << "as the window base formats it";
    EXPECT_EQ(std::u16string(CBasicWindow::UserNameText()), u"Administrator");
    manager->ClearLoggedInUser();
    // Both lines must be empty after the logout, the formatted id included: no "ID: " may remain
    // without a user behind it.
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), u"");
    EXPECT_EQ(std::u16string(CBasicWindow::UserNameText()), u"");
}

}  // namespace

namespace {

TEST_F(GraphicPartsTest, PendingMessagesOutliveTheProgramAndARestart) {
    MakeWithParts();
    RunFirmware();
    Post(u"Kept");
    ASSERT_EQ(manager->GetMessages()->PendingCount(), 1);
    // The manager and its parts are lost here and the stored memory is kept. What the second list
    // knows can therefore come from that memory alone.
    RestartStore();  // the program starts again on the same memory

    MakeWithParts();
    CMessages* list = manager->GetMessages();
    // The number is checked before the firmware runs, so loading and showing are two separate
    // steps. The message is already counted while the list is still outside the toolkit's tree.
    EXPECT_EQ(list->PendingCount(), 1) << "reloaded when the setup was first applied";
    EXPECT_EQ(list->Parent(), nullptr) << "not before the firmware runs";
    RunFirmware();
    tk.Drain();
    EXPECT_EQ(list->Parent(), tk.pm);
    // The address of the selected entry is kept as a mark. If the restart loaded the messages
    // again, the entries would be rebuilt or doubled; the same address and a count of 1 rule that
    // out.
    GuiThing* selected = list->List()->GetSelected();
    ASSERT_NE(selected, nullptr);
    SendManager(new evGraphicRestart());
    PumpParts();
    EXPECT_EQ(list->PendingCount(), 1);
    EXPECT_EQ(list->List()->GetSelected(), selected) << "a restart of the firmware keeps the list as it is";
    EXPECT_EQ(list->Parent(), tk.pm);
}

}  // namespace
