// The graphic manager: its persistent block, its start chart with the main
// control manager, stop and restart, and the media it watches. The manager's
// thread is not started: the test dispatches its queue and moves framework
// time itself.

#include <cstring>
#include <memory>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CGuiTask.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "platform/FrontPanel.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/SRAMImage.hpp"

namespace {

class GraphicSysMgrTest : public ScreenTest {
protected:
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CGraphicSysMgr> manager;
    FakeMainSysMgr main;

    GraphicSysMgrTest() {
        ClearGuiRoot();
        RestartStore();
    }
    ~GraphicSysMgrTest() override {
        manager.reset();
        ClearGuiRoot();
        SetSRAMMgr(nullptr);
    }

    void RestartStore() {
        manager.reset();
        SetSRAMMgr(nullptr);
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
    }
    CGraphicSysMgr& Make(bool withMain = true) {
        manager = std::make_unique<CGraphicSysMgr>(3, 0, store.get());
        if (withMain) manager->LinkItsIMainSysMgr(&main);
        return *manager;
    }
    // The root default entry without the manager's own thread.
    void Start() {
        ASSERT_TRUE(manager->RtReactive::StartBehaviour());
        Pump(manager.get());
    }
    void Step(int ticks = 1) { Tick(manager.get(), ticks); }
    void SendManager(RtEvent* event) { Send(manager.get(), event); }
    std::vector<std::int16_t> MainIds() {
        Pump(&main);
        return main.ReceivedIds();
    }
    // Up to StartingUp, the toolkit running.
    void StartToStartingUp() {
        Make();
        Start();
        RegisterGuiRoot(tk.pm);
        Step();
        Step();
        SendManager(new evGraphicStart());
    }
};

TEST_F(GraphicSysMgrTest, BlockKeepsTheScreenAndModesOverTwoLifetimes) {
    Make();
    TVarGraphicSysMgr* var = manager->GetVar();
    ASSERT_NE(var, nullptr);
    const std::vector<std::uint8_t> zeros(sizeof(TVarGraphicSysMgr), 0);
    EXPECT_EQ(0, std::memcmp(var, zeros.data(), zeros.size())) << "a new block starts at zeros";
    EXPECT_GE(reinterpret_cast<std::uint8_t*>(var), image.data());
    EXPECT_LT(reinterpret_cast<std::uint8_t*>(var), image.data() + image.size()) << "the block lies in the store";
    var->screenNumber = 18;
    var->groupDisplayMode[9] = 6;
    var->groupLastNonEventMode[2] = 4;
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
    manager->GetVar()->currentGroup = 10;
    manager->SetCurrentGroup(12);  // refused: the stored value stays
    EXPECT_EQ(manager->GetVar()->currentGroup, 10u);
    RestartStore();
    Make();
    EXPECT_EQ(manager->GetVar()->currentGroup, 0u);
    EXPECT_EQ(manager->GetCurrentGroup(), 0u);
}

TEST_F(GraphicSysMgrTest, WithoutAStoreTheBlockComesFromTheHeapZeroed) {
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
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
    EXPECT_EQ(manager->GetRegionBState(), CGraphicSysMgr::kMediumWatch);
    // No time limit: the toolkit is polled at every tick for as long as it takes.
    Step(30);
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
    EXPECT_TRUE(MainIds().empty());

    RegisterGuiRoot(tk.pm);
    Step();  // the poll sends evGuiStarted
    Step();
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForStart);
    EXPECT_EQ(MainIds(), (std::vector<std::int16_t>{evGraphicReadyForStart::kId}));
    EXPECT_EQ(manager->AppliedSetups(), (std::vector<bool>{false}));

    SendManager(new evGraphicStart());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    for (int i = 0; i < 3; ++i) SendManager(new evGraphicStartUpNextStep());
    Step(3);  // the start-up timeout keeps StartingUp
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
    EXPECT_FALSE(manager->IsSystemStarted());
    SendManager(new evSystemStarted());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_TRUE(manager->IsSystemStarted());
    Step(25);  // the one-second tick re-enters Running
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_EQ(MainIds().size(), 1u);
}

TEST_F(GraphicSysMgrTest, WithoutMainControlManagerTheManagerStartsItself) {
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
    MainIds();
    main.ClearReceived();
    SendManager(new evGraphicStop());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning) << "Stopping answers the manager's own evGraphicStopped";
    EXPECT_EQ(MainIds(), (std::vector<std::int16_t>{evGraphicStopped::kId}));
    SendManager(new evGraphicRestart());
    EXPECT_EQ(manager->AppliedSetups(), (std::vector<bool>{false, true}));
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
}

TEST_F(GraphicSysMgrTest, MessageInStartingUpSetsTheFlag) {
    StartToStartingUp();
    EXPECT_FALSE(manager->IsMessageActive());
    SendManager(new evMessageShow());
    EXPECT_TRUE(manager->IsMessageActive());
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kStartingUp);
}

TEST_F(GraphicSysMgrTest, OnlySdCardAndUsbStickAreMedia) {
    Make();
    Start();
    const struct {
        std::uint32_t medium;
        bool present;
    } rows[] = {{0, false}, {1, true}, {2, true}, {3, false}, {0xFFFFFFFFu, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.medium);
        SendManager(new evExtMediumRecognized(row.medium));
        EXPECT_EQ(manager->IsMediumPresent(row.medium), row.present);
        SendManager(new evExtMediumRemoved(row.medium));
        EXPECT_FALSE(manager->IsMediumPresent(row.medium));
    }
    // Region B also takes a medium while region A still waits for the toolkit.
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kWaitingForToolkit);
}

TEST_F(GraphicSysMgrTest, RestartCheckAndDeletedDataAnswers) {
    Make();
    manager->restartResult = -1;
    EXPECT_TRUE(manager->CheckRestartResult());
    EXPECT_EQ(manager->restartResult, 0);
    const struct {
        std::uint16_t kind;
        std::uint8_t answer;
    } rows[] = {{0, 1}, {1, 1}, {10, 1}, {2, 0}, {11, 0}};
    for (const auto& row : rows) EXPECT_EQ(manager->NotifyDataDeleted(row.kind), row.answer) << row.kind;
    EXPECT_FALSE(manager->IsSetupChangePending());
    manager->MarkSetupChanged();
    EXPECT_TRUE(manager->IsSetupChangePending());
}

}  // namespace

namespace {

// The GUI task asks the front panel once, one tick after its start.
class GuiTaskTest : public ScreenTest {
protected:
    platform::FrontPanel panel;
    std::vector<platform::window::GuiStartArgs> starts;

    GuiTaskTest() {
        CGuiTask::ResetMainFormHandle();
        panel.SetDeviceGuiHandler([this](const platform::window::GuiStartArgs& args) { starts.push_back(args); });
    }
    ~GuiTaskTest() override {
        SetHalFrontPanel(nullptr);
        CGuiTask::ResetMainFormHandle();
    }
};

TEST_F(GuiTaskTest, AsksTheFrontPanelOnceAfterOneTick) {
    SetHalFrontPanel(&panel);
    auto task = std::make_unique<CGuiTask>(800, 480);
    ASSERT_TRUE(task->RtReactive::StartBehaviour());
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
    ASSERT_TRUE(task->GenerateDefaultEvent(new evGuiStart()));
    Pump(task.get());
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(GuiTaskTest, WithoutFrontPanelNothingIsAsked) {
    auto task = std::make_unique<CGuiTask>(800, 480);
    ASSERT_TRUE(task->RtReactive::StartBehaviour());
    Tick(task.get(), 2);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(task->GetState(), CGuiTask::kTerminated);
}

}  // namespace
