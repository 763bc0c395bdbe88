// The main control manager after the start: stop and restart with stopped
// reports in any order, twice or missing (framework time moved by hand),
// resets, shutdown on request, changed users, the second tick, the display
// saver and the debug mode.

#include <string>
#include <vector>

#include "firmware/core/MainControlFixture.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "framework/RtTimerManager.hpp"
#include "support/FakeFrontPanel.hpp"

namespace {

// Moves framework time on by whole ticks of 100 ms.
void Advance(std::uint32_t ms) {
    // A part of a tick counts as a whole one, so 250 gives three ticks, and 0 gives none. Nothing
    // else moves framework time in these tests, which makes the time limits exact.
    for (std::uint32_t t = 0; t < ms; t += 100) RtTimerManager::GetInstance()->Tick();
}

// Each test begins with a manager that has completed its start and sits in the idle state.
// Received events are cleared at that point but recorded calls are not, so call counts in the
// tests include those of the start, as with the two LoadIdentity() calls.
class RunningTest : public MainControlTest {
protected:
    void SetUp() override {
        MainControlTest::SetUp();
        // The panel is set before the start and taken away only after the base class has torn
        // down, so the manager finds it for as long as it exists.
        SetFrontPanel(&panel);
        ASSERT_TRUE(Run());
        ClearRecords();
    }
    void TearDown() override {
        MainControlTest::TearDown();
        SetFrontPanel(nullptr);
    }
    // Forgets the events received by the four managers, the event list and the message list. The
    // call records stay as they are.
    void ClearRecords() {
        for (RecordingReceiver* fake :
             std::initializer_list<RecordingReceiver*>{parts.graphic, parts.storage, parts.comm, parts.measurement})
            fake->ClearReceived();
        events.ClearReceived();
        messages.ClearReceived();
    }
    // The fakes then take their stop event without reporting back. The test sends the reports
    // itself and so decides their order, number and time.
    void HoldStops() {
        parts.graphic->answerStop = false;
        parts.storage->answerStop = false;
        parts.comm->answerStop = false;
        parts.measurement->answerStop = false;
    }
    // Returns at once if the leaf is already active. A test that posts an event in the idle state
    // and expects to end there again must first wait for some effect of the event, or it would
    // look too early.
    bool WaitForLeaf(CMainControlSysMgr::State leaf) {
        return WaitFor([&] { return manager->GetActiveLeaf() == leaf; });
    }
    // Waits until the manager's queue holds nothing more for it to do.
    void Settle() {
        // No framework time passes during the sleep, so a timeout cannot change the leaf
        // meanwhile; only events that were still queued can, and such a change fails the test.
        const auto before = manager->GetActiveLeaf();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(manager->GetActiveLeaf(), before);
    }

    FakeFrontPanel panel;
};

// ---- Stop and restart -----------------------------------------------------------------------

TEST_F(RunningTest, ASetupChangeStopsAndRestartsEveryManager) {
    Post<evSetupChanged>(manager);
    // The manager is idle before it takes the event as well, so the wait for idle means something
    // only after graphic has received its stop and its restart.
    ASSERT_TRUE(WaitFor([this] { return parts.graphic->ReceivedIds().size() == 2; }));
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    // Communication gets a third event: once the measurement reports that it runs again, the
    // manager passes this on. Graphic, measurement and storage get only stop and restart.
    EXPECT_EQ(parts.comm->ReceivedIds(),
              (std::vector<std::int16_t>{evCommStop::kId, evCommRestart::kId, evMeasurementRunning::kId}));
    EXPECT_EQ(parts.graphic->ReceivedIds(), (std::vector<std::int16_t>{evGraphicStop::kId, evGraphicRestart::kId}));
    EXPECT_EQ(parts.measurement->ReceivedIds(),
              (std::vector<std::int16_t>{evMeasurementStop::kId, evMeasurementRestart::kId}));
    EXPECT_EQ(parts.storage->ReceivedIds(), (std::vector<std::int16_t>{evStorageStop::kId, evStorageRestart::kId}));
    EXPECT_EQ(parts.graphic->calls.Count("MarkSetupChanged"), 1u);
    EXPECT_EQ(parts.calls.Count("SetUnitName()"), 1u);
    EXPECT_EQ(parts.calls.Count("SetSummerTimeRules"), 2u);  // start and restart
    EXPECT_EQ(parts.calls.Count("UpdateCardConfiguration"), 2u);
    // A restart that succeeds writes nothing to the logs.
    EXPECT_EQ(BootTexts().back(), "System started");
    EXPECT_TRUE(Lines(manager->GetErrorLog()).empty());
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(shutdownDelays.load(), 0);
}

// The stop events go out in the order communication, graphic, measurement, storage.
TEST_F(RunningTest, StopEventsGoOutInOrder) {
    HoldStops();
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kWaitingForStopped));
    // Storage is the last to be told, so the other stop events have been sent when this one
    // arrives. With the reports held back no restart may follow, and each list holds one event.
    ASSERT_TRUE(WaitFor([this] { return parts.storage->ReceivedCount() == 1; }));
    EXPECT_EQ(parts.comm->ReceivedIds(), (std::vector<std::int16_t>{evCommStop::kId}));
    EXPECT_EQ(parts.graphic->ReceivedIds(), (std::vector<std::int16_t>{evGraphicStop::kId}));
    EXPECT_EQ(parts.measurement->ReceivedIds(), (std::vector<std::int16_t>{evMeasurementStop::kId}));
}

struct ReportCase {
    const char* name;
    // May name a report twice or leave one out.
    std::vector<std::int16_t> reports;  // sent in this order
    std::uint32_t secondsBetween;       // framework time between two reports
    // False if the manager is expected to go on waiting after the last report.
    bool restarts;
};

class StoppedReportsTest : public RunningTest, public ::testing::WithParamInterface<ReportCase> {};

constexpr std::int16_t G = evGraphicStopped::kId, C = evCommStopped::kId, M = evMeasurementStopped::kId,
                       S = evStorageStopped::kId;

// The manager's mask for each report: graphic 1, communication 2, measurement 4, storage 8. All
// four together give 15.
std::uint16_t Bit(std::int16_t id) { return id == G ? 1 : id == C ? 2 : id == M ? 4 : 8; }

// Makes a new event for each call, so that a report named twice is sent as two separate events. An
// id other than the first three gives the storage report.
RtEvent* Report(std::int16_t id) {
    switch (id) {
        case evGraphicStopped::kId:
            return new evGraphicStopped;
        case evCommStopped::kId:
            return new evCommStopped;
        case evMeasurementStopped::kId:
            return new evMeasurementStopped;
        default:
            return new evStorageStopped;
    }
}

// The restart depends on which managers have reported and not on how many reports came. The case
// "Twice" takes the mask from 4 over 5 and 13 to 15, and its last report comes when the set is
// already complete, where it must not cause a second restart.
TEST_P(StoppedReportsTest, TheRestartFollowsAllFourReports) {
    const ReportCase& c = GetParam();
    HoldStops();
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kWaitingForStopped));
    for (std::int16_t id : c.reports) {
        Advance(c.secondsBetween * 1000);
        ASSERT_TRUE(manager->GenerateDefaultEvent(Report(id)));
        // Waiting for the bit makes sure that the report was handled before framework time moves
        // again. Otherwise the time for the next report could run against the limit of this one.
        ASSERT_TRUE(WaitFor([&] { return (manager->GetStoppedMask() & Bit(id)) != 0; }));
    }
    if (c.restarts) {
        ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
        EXPECT_EQ(parts.measurement->calls.Count("Shutdown"), 0u);
        EXPECT_TRUE(Lines(manager->GetErrorLog()).empty());
    } else {
        Settle();
        EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kWaitingForStopped);
    }
    // Restart events only once, however many reports came.
    EXPECT_EQ(parts.storage->ReceivedIds().size(), c.restarts ? 2u : 1u);
}

// "Late" takes 400 s in all, far more than the 120 s limit, and still restarts because no single
// gap exceeds it. "OneTwiceOneMissing" sends four reports but reaches only mask 7, so a plain
// count would restart too early.
INSTANTIATE_TEST_SUITE_P(
    Orders, StoppedReportsTest,
    ::testing::Values(ReportCase{"InOrder", {C, G, M, S}, 0, true}, ReportCase{"Reversed", {S, M, G, C}, 0, true},
                      ReportCase{"Twice", {M, M, G, G, S, C, C}, 0, true},
                      ReportCase{"Late", {G, C, M, S}, 100, true},  // 100 s apart: each report restarts the limit
                      ReportCase{"OneTwiceOneMissing", {G, G, C, M}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunningTest, AMissingReportGivesRestartErrorAndANewStartThatCompletes) {
    HoldStops();
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kWaitingForStopped));
    for (std::int16_t id : {G, C, M}) ASSERT_TRUE(manager->GenerateDefaultEvent(Report(id)));
    // 1 + 2 + 4: all but storage have reported. The limit runs from the last report, so that one
    // has to be handled before the time is moved.
    ASSERT_TRUE(WaitFor([this] { return manager->GetStoppedMask() == 7; }));
    // One second short of the limit nothing may happen; the next second completes the 120 s and
    // gives the error.
    Advance(119000);
    Settle();
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kWaitingForStopped);
    Advance(1000);
    ASSERT_TRUE(WaitFor([this] { return !Lines(manager->GetErrorLog()).empty(); })) << manager->GetActiveLeaf();
    // The boot log ended with "System started" before the failure too. The second StartBehaviour
    // call is what shows that the new start was reached and not the old state seen again.
    ASSERT_TRUE(WaitFor([this] {
        return BootTexts().back() == "System started" && manager->IsStarted() &&
               parts.measurement->calls.Count("StartBehaviour") == 2;
    }));
    EXPECT_EQ(Texts(Lines(manager->GetErrorLog())), (std::vector<std::string>{"Restart error"}));
    EXPECT_EQ(parts.measurement->calls.Count("Shutdown"), 1u);
    // The new start stands for the reboot: recording goes on.
    EXPECT_EQ(GetRegisteredFlags(), 0u);
    const auto boot = BootTexts();
    EXPECT_EQ(std::count(boot.begin(), boot.end(), "Starting cStorageSysMgr (Step 1)"), 2);
}

// Covers the second place where the manager waits. All parts have stopped and got their restart
// event, but the measurement never reports that it runs, so communication is not told either. The
// same 120 s limit leads to the restart error and a whole new start, which completes because the
// setting affects only the answer to a restart.
TEST_F(RunningTest, AMeasurementThatDoesNotRunAgainGivesRestartError) {
    parts.measurement->answerRestart = false;
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kRestarting));
    Settle();
    EXPECT_EQ(parts.comm->ReceivedIds(), (std::vector<std::int16_t>{evCommStop::kId, evCommRestart::kId}));
    Advance(120000);
    ASSERT_TRUE(
        WaitFor([this] { return manager->IsStarted() && parts.measurement->calls.Count("StartBehaviour") == 2; }));
    EXPECT_EQ(Texts(Lines(manager->GetErrorLog())), (std::vector<std::string>{"Restart error"}));
}

// Stop requests that come while the manager stops or restarts are not lost:
// once it runs again, it restarts once more for each kind that came (several
// of a kind give one restart), so a setup accepted or data deleted meanwhile
// comes into force.
TEST_F(RunningTest, StopRequestsWhileStoppingAreTakenOnceItRunsAgain) {
    HoldStops();
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kWaitingForStopped));
    // Three resets of one kind are kept as a single request. With the setup change posted next,
    // two restarts are owed after the current one.
    for (int i = 0; i < 3; ++i) Post<evReset>(manager, 0u);
    Post<evSetupChanged>(manager);
    Settle();
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kWaitingForStopped);
    // The fakes must answer again before the reports go out, because the two later restarts run
    // without help from the test. The stop events of the first one were taken silently, so its
    // four reports still have to be sent by hand.
    parts.graphic->answerStop = parts.storage->answerStop = parts.comm->answerStop = true;
    parts.measurement->answerStop = true;
    for (std::int16_t id : {G, C, M, S}) ASSERT_TRUE(manager->GenerateDefaultEvent(Report(id)));
    const std::vector<std::int16_t> restart = {evCommStop::kId, evCommRestart::kId, evMeasurementRunning::kId};
    // Three restarts with three events each make nine.
    ASSERT_TRUE(WaitFor([&] { return parts.comm->ReceivedCount() == 3 * restart.size(); }));
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    // Gives a surplus fourth restart the chance to show up before the lists are compared.
    Settle();
    std::vector<std::int16_t> three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), restart.begin(), restart.end());
    EXPECT_EQ(parts.comm->ReceivedIds(), three);
    EXPECT_EQ(parts.graphic->calls.Count("MarkSetupChanged"), 2u);  // the first and the kept one
    EXPECT_EQ(parts.calls.Count("LoadIdentity()"), 2u);             // the start and the kept reset
    EXPECT_TRUE(Lines(manager->GetErrorLog()).empty());
}

// Here the request arrives after all parts have stopped, while the manager waits for the
// measurement to run. It must neither break off the running restart nor be dropped.
TEST_F(RunningTest, AResetWhileRestartingRestartsOnceMoreAfterTheRestart) {
    parts.measurement->answerRestart = false;
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kRestarting));
    Post<evReset>(manager, 0u);
    Settle();
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kRestarting);
    // Set before the event that ends the first restart, since the kept reset begins a second one
    // at once and that needs the answer from the fake.
    parts.measurement->answerRestart = true;
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evMeasurementRunning));
    // Two rounds of stop, restart and the running measurement make six events.
    ASSERT_TRUE(WaitFor([this] { return parts.comm->ReceivedCount() == 6; }));
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    Settle();
    EXPECT_EQ(parts.comm->ReceivedIds(),
              (std::vector<std::int16_t>{evCommStop::kId, evCommRestart::kId, evMeasurementRunning::kId,
                                         evCommStop::kId, evCommRestart::kId, evMeasurementRunning::kId}));
    EXPECT_EQ(parts.calls.Count("LoadIdentity()"), 2u);
}

// Each report restarts the limit, but a second tick must not. If it did, a tick every second would
// keep the manager waiting without end. The loop moves time by 120 s in all, with a tick before
// every step, and the error has to come regardless.
TEST_F(RunningTest, SecondTicksWhileStoppingDoNotDelayTheLimit) {
    HoldStops();
    Post<evSetupChanged>(manager);
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kWaitingForStopped));
    for (int s = 0; s < 120; ++s) {
        Post<evSecondHasChanged>(manager, kWallClock + s / 86400.0);
        Advance(1000);
    }
    ASSERT_TRUE(WaitFor([this] { return !Lines(manager->GetErrorLog()).empty(); }));
    // The ticks are still passed on while the manager waits. At least one is asked for, because
    // the test does not wait until the whole queue has been worked off.
    EXPECT_GE(parts.graphic->calls.Count("AutoLogoutTick"), 1u);
}

// ---- Resets, shutdown, users ---------------------------------------------------------------

TEST_F(RunningTest, ResetKindTwoAsksTheShellToRestartAndReportsTheDefragmentation) {
    Post<evReset>(manager, 2u);
    ASSERT_TRUE(WaitFor([this] { return panel.calls.Count("RequestRestart") == 1; }));
    // The restart of the parts follows once they have all stopped (the leaf
    // is still the idle one of before while the reset is being handled).
    ASSERT_TRUE(WaitFor([this] { return parts.calls.Count("LoadIdentity()") == 2; }));  // start and restart
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    EXPECT_EQ(manager->GetBlock()->startMode, 4u);
    EXPECT_EQ(GetRegisteredFlags() & 0x80000000u, 0x80000000u);
    Destroy();  // the shell closes: an orderly end keeps start mode 4
    events.ClearReceived();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"SRAM has been defragmented", 6, ""}}));
    // Start mode 4 is neither a power-off nor a restart for the clock, so neither form of the call
    // may occur.
    EXPECT_EQ(parts.clock->calls.Count("PowerOn(1)") + parts.clock->calls.Count("PowerOn(0)"), 0u);
}

// Unlike kind two, this reset does not involve the shell. The manager shuts down once, restarts
// its parts and treats that as the next start, so start mode 3 is reported and consumed within the
// same run.
TEST_F(RunningTest, ResetKindOneMarksTheDeletedMemoryAndRecordingResumes) {
    Post<evReset>(manager, 1u);
    ASSERT_TRUE(WaitFor([this] { return parts.graphic->ReceivedIds().size() == 2; }));
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    EXPECT_EQ(panel.calls.Count("RequestRestart"), 0u);
    EXPECT_EQ(shutdownDelays.load(), 1);
    // The restart stands for the reboot: it clears the flag word and reports
    // and consumes start mode 3.
    EXPECT_EQ(GetRegisteredFlags(), 0u);
    EXPECT_EQ(manager->GetBlock()->startMode, 0u);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"int. memory deleted", 6, ""}, {"System restart", 6, ""}}));
    // An orderly close afterwards is a power-off for the next start.
    Destroy();
    events.ClearReceived();
    ASSERT_TRUE(Run());
    EXPECT_EQ(parts.clock->calls.Count("PowerOn(1)"), 1u);
    EXPECT_EQ(Entries(), (std::vector<Entry>{}));
}

// A shutdown request makes the managers finish their work but does not move the chart: there are
// no stop events, and the leaf stays idle. The order differs from that of a stop, with the
// measurement first and graphic last.
TEST_F(RunningTest, ShutDownStaysRunning) {
    Post<evShutDown>(manager);
    ASSERT_TRUE(WaitFor([] { return shutdownDelays.load() == 1; }));
    ASSERT_TRUE(WaitFor([this] { return parts.shutdownOrder.Calls().size() == 4; }));
    EXPECT_EQ(parts.shutdownOrder.Calls(), (std::vector<std::string>{"measurement", "storage", "comm", "graphic"}));
    EXPECT_EQ(GetRegisteredFlags() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kIdle);
    EXPECT_EQ(parts.comm->ReceivedCount(), 0u);  // nothing stopped
}

TEST_F(RunningTest, ChangedUsersAreRevalidatedAndPassedOn) {
    Post<evUsersChanged>(manager);
    ASSERT_TRUE(WaitFor([this] { return parts.graphic->ReceivedCount() == 1; }));
    // Graphic gets the event itself and nothing else. The users were checked again by the manager,
    // and no part was stopped for it.
    EXPECT_EQ(parts.graphic->ReceivedIds(), (std::vector<std::int16_t>{evUsersChanged::kId}));
    EXPECT_EQ(parts.users->calls.Count("RevalidateUsers"), 1u);
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kIdle);
    TUserTable table{};
    parts.users->userTable = &table;
    EXPECT_EQ(manager->ForwardToUserManagement(), &table);
}

// ---- Debug mode ---------------------------------------------------------------------------

std::size_t CountMessages(const FakeMessageList& list, const std::string& text) {
    // Events of another type fail the cast and are passed over, so only display messages with
    // exactly this text count.
    std::size_t n = 0;
    for (std::size_t i = 0; i < list.ReceivedCount(); ++i)
        if (const auto* m = dynamic_cast<const evAddDisplayMsg*>(list.Received(i))) n += Narrow(m->msg.text) == text;
    return n;
}

// Every request for the debug mode restarts the parts, even if the mode does not change. The
// supervisor and its message, however, belong to the change from off to on, so the second request
// for mode 1 adds neither.
TEST_F(RunningTest, TheDebugModeSwitchesTheSupervisorOnce) {
    for (std::uint16_t mode : {1, 1}) {
        // Taken anew in each round: storage gets a stop and a restart per request, so the round is
        // through when the count has risen by two.
        const std::size_t restarts = parts.storage->ReceivedCount();
        Post<evSupervisor>(manager, mode);
        ASSERT_TRUE(WaitFor([&] { return parts.storage->ReceivedCount() == restarts + 2 && manager->IsStarted(); }));
    }
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    EXPECT_EQ(FakeSupervisor::alive.load(), 1);
    EXPECT_NE(manager->GetSupervisor(), nullptr);
    EXPECT_EQ(GetPublishedSupervisor(), manager->GetSupervisor());
    EXPECT_EQ(CountMessages(messages, "Debug mode active!"), 1u);
    EXPECT_EQ(parts.calls.Count("StartSupervisor"), 1u);
    EXPECT_EQ(manager->GetBlock()->debugMode, 1);

    // Switching off has to end the supervisor and clear the published pointer as well, or others
    // would go on using an object that is gone.
    Post<evSupervisor>(manager, std::uint16_t{0});
    ASSERT_TRUE(WaitFor([this] { return FakeSupervisor::alive.load() == 0; }));
    ASSERT_TRUE(WaitForLeaf(CMainControlSysMgr::kIdle));
    EXPECT_EQ(GetPublishedSupervisor(), nullptr);
    EXPECT_EQ(CountMessages(messages, "Debug mode disabled."), 1u);
    EXPECT_EQ(parts.graphic->calls.Count("LinkExtMediumSupervisor"), 2u);
}

// ---- Second tick and display saver --------------------------------------------------------

class SaverTest : public MainControlTest {
protected:
    void SetUp() override {
        MainControlTest::SetUp();
        Construct();
        // No chart and no timer take part, so OnSecond() is called directly and its effects can be
        // checked right after each call.
        manager->Init(0);  // on the test's thread: the test plays the second ticks
    }
    // Writes the display settings straight into the setup record and has the manager apply them.
    // The times are given in seconds after midnight and stored as hour and minute, so 22 * 3600
    // becomes 22 and 0, and odd seconds are dropped.
    void Configure(std::uint32_t mode, std::uint32_t on, std::uint32_t off, std::uint32_t scrMode = 0) {
        const auto put = [this](const char* name, std::uint32_t instance, const void* value) {
            const auto* r = vt::params::SetupModule().FindByName(name);
            // The record gives the width of one instance, and instances follow each other at that
            // distance. As many bytes are read from the value, so it must be at least that large.
            std::memcpy(manager->GetSetupData() + r->offset + instance * r->width, value, r->width);
        };
        const std::uint16_t onTime[2] = {static_cast<std::uint16_t>(on / 3600),
                                         static_cast<std::uint16_t>(on % 3600 / 60)};
        const std::uint16_t offTime[2] = {static_cast<std::uint16_t>(off / 3600),
                                          static_cast<std::uint16_t>(off % 3600 / 60)};
        put("MODE_LCD", 0, &mode);
        put("LCD_ON", 0, onTime);
        put("LCD_OFF", 0, offTime);
        put("SCRMODE", 0, &scrMode);
        manager->ApplySetup();
    }
    // One second tick at `seconds` after midnight of the test's day.
    void Tick(std::uint32_t seconds) { manager->OnSecond(kDay + seconds / 86400.0 + 1e-7); }
    std::uint8_t Lit() const { return parts.ioCards.displayOn; }

    static constexpr double kDay = 45678.0;
};

// The tenth minute is still lit: at 600 idle seconds nothing happens, and the 601st turns the
// display off and the LED on. An alarm reverses both within one tick and sets the idle time back
// to 0.
TEST_F(SaverTest, ModeOneDarkensAfterTenIdleMinutesAndAnAlarmWakesIt) {
    Configure(1, 0, 0);
    // Applying the setup may have set brightness or LED already; the counts below are meant for
    // the ticks only.
    parts.calls.Clear();
    std::uint32_t t = 8 * 3600;
    for (int second = 1; second <= 600; ++second) Tick(t++);
    EXPECT_EQ(Lit(), 1);
    EXPECT_EQ(manager->GetSaverState().idleSeconds, 600u);
    Tick(t++);  // idle second 601
    EXPECT_EQ(Lit(), 0);
    EXPECT_EQ(parts.calls.Count("Brightness(0)"), 1u);
    EXPECT_EQ(parts.calls.Count("Led(1)"), 1u);
    parts.alarmFlag = true;
    Tick(t++);
    EXPECT_EQ(Lit(), 1);
    EXPECT_EQ(parts.calls.Count("Led(0)"), 1u);
    EXPECT_EQ(manager->GetSaverState().idleSeconds, 0u);
    EXPECT_EQ(manager->GetSaverState().armed, 1);
}

TEST_F(SaverTest, GraphicActivityKeepsTheDisplayLit) {
    Configure(1, 0, 0, 1);  // alarms do not count
    parts.alarmFlag = true;
    // Activity at 0 and 500 leaves no gap of 600 s, and at 699 only 199 s have passed. Without the
    // activity at 500 the display would be dark by then.
    for (std::uint32_t t = 0; t < 700; ++t) {
        parts.activity = t % 500 == 0 ? 1 : 0;
        Tick(t);
    }
    EXPECT_EQ(Lit(), 1);
    parts.activity = 0;
    // The alarm flag is still set here, so the display can go dark only because alarms are left
    // out.
    for (std::uint32_t t = 700; t < 1200; ++t) Tick(t);
    EXPECT_EQ(Lit(), 0);  // 600 idle seconds after the activity at 500
}

struct WindowCase {
    const char* name;
    std::uint32_t on, off;
    // Times beyond 86400 lie after midnight: 30 * H is six o'clock in the morning. They must rise,
    // since the test only moves forward.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> expected;  // seconds of the day, lit
};

class WindowTest : public SaverTest, public ::testing::WithParamInterface<WindowCase> {};

// The saver acts once 61 idle seconds have passed; from then on each tick
// follows the window.
TEST_P(WindowTest, TheDisplayFollowsTheDailyWindow) {
    const WindowCase& c = GetParam();
    Configure(4, c.on, c.off);
    // Starts early enough for the idle time to be reached when the first expected time is ticked.
    std::uint32_t t = c.expected.front().first - 61;
    for (const auto& [time, lit] : c.expected) {
        while (t <= time) Tick(t++ % 86400);
        EXPECT_EQ(Lit(), lit) << "at " << time;
    }
}

constexpr std::uint32_t H = 3600;

// The switch-on time belongs to the window and the switch-off time does not: with 6 to 22 the
// display is lit at 21:59:59 and dark at 22:00:00. If switch-on is later than switch-off, the
// window runs over midnight. Equal times give an empty window, and the display stays dark.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTest,
    ::testing::Values(WindowCase{"Day", 6 * H, 22 * H, {{22 * H - 1, 1}, {22 * H, 0}, {30 * H - 1, 0}, {30 * H, 1}}},
                      WindowCase{"OverMidnight",
                                 22 * H,
                                 6 * H,
                                 {{22 * H - 1, 0}, {22 * H, 1}, {24 * H + 1, 1}, {30 * H - 1, 1}, {30 * H, 0}}},
                      WindowCase{"Empty", 8 * H, 8 * H, {{12 * H, 0}, {20 * H, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverTest, ADigitalInputControlsTheDisplay) {
    const auto put = [this](const char* name, std::uint32_t instance, std::uint16_t value) {
        const auto* r = vt::params::SetupModule().FindByName(name);
        std::memcpy(manager->GetSetupData() + r->offset + instance * r->width, &value, r->width);
    };
    // These must be written before Configure(), which applies the whole record. The input then
    // takes precedence: mode 1 is configured, but the saver works in mode 5.
    put("D_FKT", 2, 1);
    put("D_CTRL", 2, 1);
    Configure(1, 0, 0, 1);
    ASSERT_EQ(manager->GetSaverState().mode, 5u);
    // 61 idle seconds pass first, as in the window tests. The display stays lit because the input
    // is not active, and from then on each tick follows the input in both directions.
    for (std::uint32_t t = 0; t < 61; ++t) Tick(t);
    EXPECT_EQ(Lit(), 1);
    parts.inputActive = true;
    Tick(61);
    EXPECT_EQ(Lit(), 0);
    EXPECT_GE(parts.calls.Count("Input(2)"), 1u);  // the input of D_FKT/D_CTRL instance 2
    parts.inputActive = false;
    Tick(62);
    EXPECT_EQ(Lit(), 1);
}

// 4000 ticks are well over an hour, far beyond the 600 s after which mode 1 would darken the
// display.
TEST_F(SaverTest, ModeZeroDoesNothing) {
    Configure(0, 0, 0);
    for (std::uint32_t t = 0; t < 4000; ++t) Tick(t);
    EXPECT_EQ(Lit(), 1);
    EXPECT_EQ(parts.calls.Count("Brightness(0)"), 0u);
}

// The counters are saved when the day number differs from the one last seen and not at each tick.
// Of the four ticks the first and the one at midnight do so, which gives two saves and two updates
// of the summer time.
TEST_F(SaverTest, CountersAreSavedOnceAtEachNewDay) {
    Configure(0, 0, 0);
    parts.calls.Clear();
    Tick(86400 - 2);  // the first tick after the start counts as a new day
    Tick(86400 - 1);
    EXPECT_EQ(parts.calls.Count("SaveCounters"), 1u);
    manager->OnSecond(kDay + 1.0 + 1e-7);  // midnight
    manager->OnSecond(kDay + 1.0 + 1.0 / 86400.0 + 1e-7);
    EXPECT_EQ(parts.calls.Count("SaveCounters"), 2u);
    EXPECT_EQ(parts.calls.Count("UpdateSummerTimeInstants"), 2u);
    EXPECT_EQ(manager->GetBlock()->dayNumber, static_cast<std::uint32_t>(kDay) + 1);
    std::uint32_t counters[2];
    std::memcpy(counters, parts.clock->GetCounters(), sizeof counters);
    // Both counters rise by one per tick, and the display was lit throughout the four ticks.
    EXPECT_EQ(counters[0], 4u);  // operating seconds
    EXPECT_EQ(counters[1], 4u);  // seconds with the display lit
    EXPECT_EQ(parts.graphic->calls.Count("AutoLogoutTick"), 4u);
}

}  // namespace
