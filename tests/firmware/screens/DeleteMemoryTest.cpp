// The deletion of the internal measured-data memory: the two questions, the
// script of requests, answers and waiting ticks with the progress bar, the
// end with the emptied lists, the last screen and the restart, and what
// happens without the deleting partners.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CDeleteMemory.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CMessageDlg2.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeFrontPanel.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

// Runs the deletion of the measured-data memory against recording fakes for its partners. The
// fixture places a screen, a progress dialog and the flow under test, links the partners and
// starts the flow. A test then plays the user and the partners: it opens the questions, presses
// buttons, lets ticks pass and sends the answers. After each action the queues are worked off, so
// the state, the bar and the requests the fakes received can be compared at once.
class DeleteMemoryTest : public ScreenTest {
protected:
    FakeMainSysMgr main;
    FakeMeasurementSysMgr measurement;
    FakeStorageSysMgr storage;
    FakeGraphicSysMgr graphic;
    FakeFrontPanel panel;
    CBasicWindow* screen = nullptr;
    // The dialogs get the address of this pointer, not its value, so it has to be set before they
    // are built and must outlive them.
    CBasicWindow* front = nullptr;
    CProgressDlg* progress = nullptr;
    std::unique_ptr<CDeleteMemory> flow;

    void SetUp() override {
        // The panel is registered before anything else is built, and the partners are linked
        // before the flow starts. The final Pump handles what the start has queued, so each test
        // begins with an idle flow.
        SetFrontPanel(&panel);
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        front = screen;
        progress = new CProgressDlg(580, GuiFrame::Line, &front, 0, nullptr);
        progress->StartBehaviour();
        flow = std::make_unique<CDeleteMemory>(&format, &front, 0, nullptr);
        flow->SetGraphicSysMgr(&graphic);
        flow->StoreItsIProgressDlg(progress);
        flow->StoreItsIMainSysMgr(&main);
        flow->LinkItsIMeasurementSysMgr(&measurement);
        flow->LinkItsIStorageSysMgr(&storage);
        ASSERT_TRUE(flow->StartBehaviour());
        Pump(flow.get());
    }
    void TearDown() override {
        // Events still queued for the flow are delivered while it exists. The flow goes before the
        // progress dialog, to which it holds a pointer, and the screen leaves the manager before
        // it is deleted. The panel is unregistered because it is a member of the fixture and ends
        // with it.
        Pump(flow.get());
        flow.reset();
        delete progress;
        tk.Drain();
        tk.pm->Remove(screen, false);
        delete screen;
        SetFrontPanel(nullptr);
    }
    void Run() {
        // The toolkit is drained on both sides of the pump: a button's message has to arrive
        // before the flow's events are handled, and the windows the flow opens or hides can queue
        // messages of their own.
        tk.Drain();
        Pump(flow.get());
        tk.Drain();
    }
    void Show() {
        flow->Show();
        Run();
    }
    CMessageDlg2* Box() const { return flow->GetMessageBox(); }
    void Press(std::uint16_t button) {
        // A failed assertion leaves only this helper, not the test that called it; it keeps the
        // next line from using a null button.
        ASSERT_NE(Box()->Button(button), nullptr);
        Box()->Button(button)->SendSignal(4);
        Run();
    }
    void Ticks(int n) { Tick(flow.get(), n); }
    void Answer(RtEvent* event) { Send(flow.get(), event); }
    bool Focused(std::uint16_t button) const { return Box()->Button(button)->HasStatus(GuiStatus::Focus); }
    // Both questions answered with Yes and OK: the deletion has begun.
    void Confirm() {
        Show();
        Press(CMessageDlg::kYesId);
        Press(CMessageDlg::kOkId);
    }
};

// Each 16-bit unit is cut to a char, which is good enough for the plain ASCII texts compared here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST_F(DeleteMemoryTest, TheQuestionsAskWithTheSafeAnswerFocused) {
    Show();
    ASSERT_TRUE(Box()->IsShown());
    // rfind with position 0 matches only at the very start, so this tests the beginning of the
    // text and leaves the rest open.
    EXPECT_EQ(Narrow(TextOf(Box()->Memo())).rfind("Delete internal measured value memory?", 0), 0u);
    EXPECT_EQ(Box()->GetButtonSet(), CMessageDlg::kYesNo);
    EXPECT_TRUE(Focused(CMessageDlg::kNoId));
    Press(CMessageDlg::kYesId);
    EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Confirming);
    ASSERT_TRUE(Box()->IsShown());
    EXPECT_EQ(Narrow(TextOf(Box()->Memo())).rfind("The complete memory will be deleted!", 0), 0u);
    EXPECT_EQ(Box()->GetButtonSet(), CMessageDlg::kCancelOk);
    EXPECT_TRUE(Focused(CMessageDlg::kCancelId));
    // A second request while a question is open does nothing.
    Show();
    EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Confirming);
    EXPECT_EQ(Box()->GetButtonSet(), CMessageDlg::kCancelOk);
}

TEST_F(DeleteMemoryTest, NoOrCancelReturnsAndDeletesNothing) {
    // The two ways out: No to the first question, or Yes and then Cancel at the second.
    const std::vector<std::vector<std::uint16_t>> answers = {{CMessageDlg::kNoId},
                                                             {CMessageDlg::kYesId, CMessageDlg::kCancelId}};
    for (const auto& presses : answers) {
        // Both ways run in the same fixture, and each sends one return event, so the graphic
        // manager's record is emptied in between. The other records are expected to stay empty and
        // need no clearing.
        graphic.ClearReceived();
        Show();
        for (std::uint16_t button : presses) Press(button);
        // The script moves on every five ticks, so thirty would bring several steps to light if it
        // had started by mistake.
        Ticks(30);
        EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Idle);
        EXPECT_FALSE(Box()->IsShown());
        EXPECT_EQ(graphic.ReceivedIds(), std::vector<std::int16_t>{evReturnToLastWindow::kId});
        EXPECT_EQ(measurement.ReceivedCount(), 0u);
        EXPECT_EQ(storage.ReceivedCount(), 0u);
        EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Hidden);
        EXPECT_EQ(main.ReceivedCount(), 0u);
        EXPECT_EQ(panel.calls.Count("RequestRestart"), 0u);
    }
}

// Each row: what happens, then the bar and the state after it.
TEST_F(DeleteMemoryTest, TheScriptWithAnswersBeforeAndAfterTheWaitingTicks) {
    enum Step { kTicks, kReports, kMemory };
    // The tick count matters only in rows of kind kTicks, and the bar is compared only while the
    // state is not Idle.
    struct Row {
        Step step;
        int ticks;
        std::int32_t bar;
        CDeleteMemory::State state;
    };
    using S = CDeleteMemory::State;
    // Five ticks make one step. With answers in time the bar goes 0, 1, then 2 with the reports'
    // answer, 3 after the next five ticks, and jumps to its maximum of 5 with the memory's answer.
    // With late answers every further five ticks add one, and from 5 the bar returns to 0. The
    // memory's answer sets it to 5 from wherever it stands, and five ticks later the flow is idle.
    const struct {
        const char* name;
        std::vector<Row> rows;
    } scripts[] = {
        {"answers in time",
         {{kTicks, 4, 0, S::Starting},
          {kTicks, 1, 1, S::DeletingReports},
          {kReports, 0, 2, S::ReportsDeleted},
          {kTicks, 5, 3, S::DeletingMemory},
          {kMemory, 0, 5, S::MemoryDeleted},
          {kTicks, 4, 5, S::MemoryDeleted},
          {kTicks, 1, 5, S::Idle}}},
        {"late answers",
         {{kTicks, 5, 1, S::DeletingReports},
          {kTicks, 10, 2, S::DeletingReports},
          {kTicks, 10, 3, S::DeletingReports},
          {kReports, 0, 4, S::ReportsDeleted},
          {kTicks, 5, 5, S::DeletingMemory},
          {kTicks, 5, 0, S::DeletingMemory},  // past the end the bar starts again
          {kTicks, 5, 1, S::DeletingMemory},
          {kMemory, 0, 5, S::MemoryDeleted},
          {kTicks, 5, 5, S::Idle}}},
    };
    for (const auto& script : scripts) {
        measurement.ClearReceived();
        storage.ClearReceived();
        graphic.ClearReceived();
        graphic.calls.Clear();
        main.ClearReceived();
        // The panel's call record is not cleared between the scripts, so the restarts are counted
        // against the number found here.
        const std::size_t restarts = panel.calls.Count("RequestRestart");
        Confirm();
        // Confirm has already brought up the progress dialog, before the first tick has passed.
        EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Shown) << script.name;
        EXPECT_EQ(Narrow(TextOf(progress->Line1())), "Deleting memory. This may take a while !");
        EXPECT_EQ(progress->Maximum(), 5);
        for (std::size_t i = 0; i < script.rows.size(); ++i) {
            const Row& row = script.rows[i];
            // An answer takes effect without any tick: the state and the bar in the same row
            // already show it.
            if (row.step == kReports) Answer(new evReportsDeleted());
            if (row.step == kMemory) Answer(new evMemoryDeleted());
            if (row.step == kTicks) Ticks(row.ticks);
            if (row.state != S::Idle) {
                EXPECT_EQ(progress->Position(), row.bar) << script.name << " row " << i;
            }
            EXPECT_EQ(flow->GetState(), row.state) << script.name << " row " << i;
            // The reports go first; the memory only once they are deleted.
            if (row.state == S::DeletingReports) {
                EXPECT_EQ(storage.ReceivedCount(), 0u) << script.name;
            }
        }
        // The whole lists are compared, so a repeated request during the long waits of the second
        // script would fail here.
        EXPECT_EQ(measurement.ReceivedIds(), std::vector<std::int16_t>{evDeleteReports::kId}) << script.name;
        EXPECT_EQ(storage.ReceivedIds(), std::vector<std::int16_t>{evDeleteMemory::kId}) << script.name;
        // The order counts as well: lists 0, 1 and 10 are emptied one after the other, once per
        // script.
        EXPECT_EQ(graphic.calls.Calls(), (std::vector<std::string>{"ClearDisplayedData(0)", "ClearDisplayedData(1)",
                                                                   "ClearDisplayedData(10)"}));
        EXPECT_EQ(graphic.ReceivedIds(), std::vector<std::int16_t>{evReturnToLastWindow::kId});
        EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Hidden);
        // The assertion guards the next line, which reads through the pointer.
        ASSERT_NE(main.Last<evReset>(), nullptr);
        EXPECT_EQ(main.Last<evReset>()->kind, 1u);
        EXPECT_EQ(panel.calls.Count("RequestRestart"), restarts + 1) << script.name;
    }
}

TEST_F(DeleteMemoryTest, ASecondRequestDuringTheDeletionDoesNothing) {
    Confirm();
    // Five ticks lead from Starting to DeletingReports, so the new request meets a deletion that
    // is waiting for its first answer.
    Ticks(5);
    Show();
    EXPECT_FALSE(Box()->IsShown());
    EXPECT_EQ(flow->GetState(), CDeleteMemory::State::DeletingReports);
}

// Without either deleting partner nothing is asked, so nothing can wait for
// ever or be followed by a restart.
TEST_F(DeleteMemoryTest, WithoutItsPartnersNothingStarts) {
    for (int missing = 0; missing < 2; ++missing) {
        // Pass 0 leaves out the measurement partner, pass 1 the storage partner; the second pass
        // links again what the first had taken away.
        flow->LinkItsIMeasurementSysMgr(missing == 0 ? nullptr : &measurement);
        flow->LinkItsIStorageSysMgr(missing == 1 ? nullptr : &storage);
        Show();
        Ticks(30);
        EXPECT_EQ(flow->GetState(), CDeleteMemory::State::Idle) << missing;
        EXPECT_FALSE(Box()->IsShown()) << missing;
        EXPECT_EQ(progress->State(), CProgressDlg::ChartState::Hidden);
        // The sum covers the partner that is still linked too: it must not get a request on its
        // own.
        EXPECT_EQ(measurement.ReceivedCount() + storage.ReceivedCount(), 0u);
        EXPECT_EQ(main.ReceivedCount(), 0u);
        EXPECT_EQ(panel.calls.Count("RequestRestart"), 0u);
    }
}
