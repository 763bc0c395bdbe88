// The external-medium job controller and its question dialog: the jobs'
// questions, progress and requests to a fake memory, the removal of a medium
// during a question or a job, the safe removal with its waits on the manual
// framework clock, the dialog's answers, the links the controller needs, bad
// medium values, and its place in the graphic manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "firmware/screens/CExtMediumMsg.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeProgressDlg.hpp"
#include "support/RecordingSupervisor.hpp"

namespace {

using Ctrl = CExtMediumCtrl;
using Ids = std::vector<std::int16_t>;

// The same two numbers serve as medium values in the events and as indexes into the memory's file
// systems. BadMediumValuesTouchNothing tries 0 and 3, the neighbours on both sides of this range.
constexpr std::uint32_t kSD = 1, kUSB = 2;
// Ties Seconds to the manual clock: Seconds(2) gives 20 single ticks. The tests that count ticks
// themselves rely on the same rate, so 49 ticks plus one are the five seconds before the USB note.
constexpr int kTicksPerSecond = 10;

// Maps a null text pointer to an empty string, so that a text may be compared without a null check
// at the call.
std::u16string Str(const char16_t* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

class ExtMediumCtrlTest : public ScreenTest {
protected:
    CBasicWindow* screen = nullptr;
    // The controller and its dialog are given the address of this pointer, not the window itself,
    // so the member has to stay in place for as long as they exist.
    CBasicWindow* front = nullptr;
    FakeGraphicSysMgr manager;
    FakeProgressDlg progress;
    FakeMemory memory;
    FakeConfigData configData;
    FakeMessageList messages;
    FakeEventList events;
    std::unique_ptr<Ctrl> ctrl;

    void SetUp() override {
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        front = screen;
        // The memory's copies of event-log entries would mix with the requests.
        RegisterMemory(nullptr);
        // The controller is built on the fakes declared above and linked by hand. The links to the
        // memory and the configuration data are the ones the tests later take away one at a time.
        ctrl = std::make_unique<Ctrl>(&format, &front, 0, nullptr);
        ctrl->SetGraphicSysMgr(&manager);
        ctrl->StoreItsIProgressDlg(&progress);
        ctrl->LinkItsIMemory(&memory);
        ctrl->StoreItsIConfigData(&configData);
        // Started after the links are set, so that the controller has its partners from its first
        // event on. The pump that follows clears the queue before a test looks at it.
        ASSERT_TRUE(ctrl->StartBehaviour());
        Pump(ctrl.get());
    }
    // The order matters. The controller goes first, because it was given the address of front and
    // owns a dialog that may be on the screen; draining then deals with GUI messages still
    // waiting. The screen leaves the presentation manager before it is deleted, since the manager
    // would otherwise keep a pointer to freed memory.
    void TearDown() override {
        Pump(ctrl.get());
        ctrl.reset();
        tk.Drain();
        tk.pm->Remove(screen, false);
        delete screen;
    }

    CExtMediumMsg* Box() const { return ctrl->GetItsCExtMediumMsg(); }
    // Two pumps are needed around the drain. The first handles events already queued for the
    // controller; the drain delivers GUI signals, and a button signal puts an answer event into
    // the controller's queue; the second pump handles that answer. With one pump, Press would
    // leave the answer waiting.
    void Run() {
        Pump(ctrl.get());
        tk.Drain();
        Pump(ctrl.get());
    }
    // Hands the event over to the controller's queue, so callers pass a new object and do not
    // delete it. A failed assertion here leaves this helper but not the calling test.
    void Deliver(RtEvent* event) {
        ASSERT_TRUE(ctrl->GenerateDefaultEvent(event));
        Run();
    }
    void Recognize(std::uint32_t medium) { Deliver(new evExtMediumRecognized(medium)); }
    void Pull(std::uint32_t medium) { Deliver(new evExtMediumRemoved(medium)); }
    // StartJob merely queues the request, and Run lets the controller act on it. The two times
    // matter to job 6, whose request carries them as start and end; other callers leave them at
    // zero.
    void Job(std::uint32_t job, std::uint32_t medium, std::uint64_t from = 0, std::uint64_t to = 0) {
        ctrl->StartJob(job, medium, from, to);
        Run();
    }
    // Answers the open dialog as a user would, through the button's signal and not by an event to
    // the controller. The assertions catch a press with no dialog open, which would otherwise go
    // unnoticed.
    void Press(std::uint16_t button) {
        ASSERT_TRUE(Box()->IsOpen());
        ASSERT_NE(Box()->Button(button), nullptr);
        Box()->Button(button)->SendSignal(4);
        Run();
    }
    // Time advances in single ticks, so that a timer due in the middle of the span fires at its
    // own tick and the step count stays exact.
    void Seconds(int seconds) {
        for (int i = 0; i < seconds * kTicksPerSecond; ++i) Tick(ctrl.get(), 1);
        Run();
    }
    // A closed dialog gives an empty string. One comparison with the table's question therefore
    // also covers the jobs that must not ask, whose entry is empty.
    std::u16string Question() const {
        CMemo* memo = Box()->Memo();
        return Box()->IsOpen() && memo != nullptr ? Str(memo->GetText()) : std::u16string();
    }
    GuiThing* Focus() const { return tk.pm->GetInputThing(); }
    bool Focused(std::uint16_t button) const { return Focus() == Box()->Button(button); }
    std::u16string Title() const { return TextOf(Box()->Title()); }

    // What went out since the last call, each receiver's own ids.
    static Ids Take(RecordingReceiver& receiver) {
        // Reading also empties the receiver, so a test that wants the content of an event has to
        // call Last before Take. ClearAll does the same for the five fakes at once.
        Ids ids = receiver.ReceivedIds();
        receiver.ClearReceived();
        return ids;
    }
    void ClearAll() {
        for (RecordingReceiver* r :
             std::initializer_list<RecordingReceiver*>{&manager, &progress, &memory, &messages, &events})
            r->ClearReceived();
    }
    // Counts the step events since the progress fake was last cleared. The controller sends one a
    // second while the bar runs, so the count equals the seconds passed.
    int Steps() {
        int n = 0;
        for (std::int16_t id : progress.ReceivedIds()) n += id == evProgressDlgStepBy::kId ? 1 : 0;
        return n;
    }
    // Picks the display messages out of whatever the fake list received; the cast is valid because
    // the type id is checked first. Unlike Take it leaves the record in place, so Last still works
    // afterwards.
    std::vector<std::u16string> MessageTexts() const {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < messages.ReceivedCount(); ++i)
            if (messages.Received(i)->IsTypeOf(evAddDisplayMsg::kId))
                texts.push_back(static_cast<const evAddDisplayMsg*>(messages.Received(i))->msg.text);
        return texts;
    }
    // The counterpart of MessageTexts for the event log. A removal may write a log entry without a
    // display message, so the tests check the two lists separately.
    std::vector<std::u16string> LogTexts() const {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (events.Received(i)->IsTypeOf(evAddEvent::kId))
                texts.push_back(static_cast<const evAddEvent*>(events.Received(i))->entry.text);
        return texts;
    }
    // The medium recognised, with nothing recorded yet.
    void Present(std::uint32_t medium) {
        // Clearing after the recognition wipes everything the fakes recorded before, not just the
        // recognition. Calling this for a second medium keeps the first one present, as presence
        // is held by the controller.
        Recognize(medium);
        ClearAll();
    }
};

// ---- Jobs ---------------------------------------------------------------------------

struct JobCase {
    // The job number passed to StartJob. Job 0, the safe removal, has no row because it goes
    // through two questions and a release, which SafeRemovalTest follows.
    std::uint32_t job;
    std::u16string sdQuestion, usbQuestion;  // empty: the job starts at once
    // The button that must have the focus when the question opens. For a job without a question it
    // is 0 and is not looked at.
    std::uint16_t defaultButton;             // CMessageDlg button id
    // The two texts differ just for the deletion, whose progress text names the medium.
    std::u16string sdProgress, usbProgress;
    // Expected in the showSecondLine flag of the progress dialog. The second text itself is empty
    // in either case, as the test checks.
    bool twoLines;
    // Id of the one event the memory must receive once the questions are answered.
    std::int16_t request;
};

// Saving the complete memory and deleting start with the focus on No, the other questions on Yes.
// Jobs 4 and 6 have empty questions and go straight to the progress bar.
const JobCase kJobs[] = {
    {2, u"Save setup to SD card?", u"Save setup to USB stick?", CMessageDlg::kYesId, u"Saving data. Please wait!",
     u"Saving data. Please wait!", false, evExtMediumSaveSetup::kId},
    {1, u"Load setup from SD card?", u"Load setup from USB stick?", CMessageDlg::kYesId, u"Loading data. Please wait!",
     u"Loading data. Please wait!", false, evExtMediumLoadSetup::kId},
    {8, u"Save user administration to SD card?", u"Save user administration to USB stick?", CMessageDlg::kYesId,
     u"Saving data. Please wait!", u"Saving data. Please wait!", false, evExtMediumSaveUser::kId},
    {7, u"Load user administration from SD card?", u"Load user administration from USB stick?", CMessageDlg::kYesId,
     u"Loading data. Please wait!", u"Loading data. Please wait!", false, evExtMediumLoadUser::kId},
    {5, u"Save the complete measured value memory onto SD card?",
     u"Save the complete measured value memory onto USB stick card?", CMessageDlg::kNoId, u"Saving data. Please wait!",
     u"Saving data. Please wait!", true, evExtMediumSaveCompleteMemory::kId},
    {3, u"Delete all files on SD card?", u"Delete all files on USB stick?", CMessageDlg::kNoId,
     u"Deleting SD card. Please wait!", u"Deleting USB stick. Please wait!", false, evExtMediumDelete::kId},
    {4, u"", u"", 0, u"Saving data. Please wait!", u"Saving data. Please wait!", true, evExtMediumUpdate::kId},
    {6, u"", u"", 0, u"Saving data. Please wait!", u"Saving data. Please wait!", true, evExtMediumSaveRange::kId},
};

// Takes each row through its whole life for both media: question, request, seven seconds of
// progress, done notice, idle. A pass has to end idle, because a new job is dropped while another
// is active.
TEST_F(ExtMediumCtrlTest, EveryJobAsksShowsProgressAndEndsWhenDone) {
    for (const JobCase& c : kJobs) {
        for (std::uint32_t medium : {kSD, kUSB}) {
            SCOPED_TRACE(testing::Message() << "job " << c.job << " medium " << medium);
            Present(medium);
            // The times are 45000 and 45001 days in seconds, one day (86400) apart. The first
            // product is 3888000000, which does not fit a signed 32-bit value, hence the ull
            // suffix.
            Job(c.job, medium, 45000ull * 86400, 45001ull * 86400);
            const std::u16string& question = medium == kSD ? c.sdQuestion : c.usbQuestion;
            EXPECT_EQ(Question(), question);
            if (!question.empty()) {
                EXPECT_EQ(Title(), u"Confirmation");
                EXPECT_TRUE(Focused(c.defaultButton));
                // Nothing may reach the memory before the user has agreed.
                EXPECT_TRUE(memory.ReceivedIds().empty());
                Press(CMessageDlg::kYesId);
            }
            // The deletion has a second dialog after the first Yes, with OK and Cancel and the
            // focus on Cancel. Only its OK leads to the request checked below.
            if (c.request == evExtMediumDelete::kId) {
                EXPECT_EQ(Question(), medium == kSD ? u"Complete SD card cleared!" : u"Complete USB stick cleared!");
                EXPECT_TRUE(Focused(CMessageDlg::kCancelId));
                // The dialog still has its Yes button object, but in this OK and Cancel form the
                // button is not attached to a parent, so it is not part of the picture.
                EXPECT_EQ(Box()->Button(CMessageDlg::kYesId)->Parent(), nullptr);
                Press(CMessageDlg::kOkId);
            }
            EXPECT_FALSE(Box()->IsOpen());
            EXPECT_EQ(ctrl->GetState(), Ctrl::kJobRunning);
            // Compares the full list, order included: the bar must be set up before it is shown,
            // and no step may come before time has passed.
            EXPECT_EQ(progress.ReceivedIds(), (Ids{evProgressDlgInit::kId, evProgressDlgShow::kId}));
            const auto* init = progress.Last<evProgressDlgInit>();
            ASSERT_NE(init, nullptr);
            EXPECT_EQ(init->showSecondLine, c.twoLines ? 1 : 0);
            EXPECT_EQ(Str(init->text1), medium == kSD ? c.sdProgress : c.usbProgress);
            EXPECT_EQ(Str(init->text2), u"");
            EXPECT_EQ(init->minimum, 0u);
            EXPECT_EQ(init->maximum, 5u);
            EXPECT_EQ(init->position, 0u);
            // The dialog is not told to step by itself; the steps counted below are events from
            // the controller.
            EXPECT_EQ(init->autoStep, 0);
            // An assertion rather than an expectation, because the branches below dereference the
            // recorded request.
            ASSERT_EQ(memory.ReceivedIds(), Ids{c.request});
            if (c.request == evExtMediumUpdate::kId) {
                EXPECT_EQ(memory.Last<evExtMediumUpdate>()->medium, medium);
                // This value separates the stand-alone update from the copy made before a safe
                // removal, which is sent with 0.
                EXPECT_EQ(memory.Last<evExtMediumUpdate>()->copyFlag, 1);
            }
            if (c.request == evExtMediumSaveRange::kId) {
                EXPECT_EQ(memory.Last<evExtMediumSaveRange>()->medium, medium);
                EXPECT_EQ(memory.Last<evExtMediumSaveRange>()->startTime, 45000ull * 86400);
                EXPECT_EQ(memory.Last<evExtMediumSaveRange>()->endTime, 45001ull * 86400);
            }
            // Past the bar's maximum the dialog wraps; the controller just keeps stepping.
            Seconds(7);
            EXPECT_EQ(Steps(), 7);
            ClearAll();
            Deliver(new evExtMediumJobDone());
            EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
            // A finished job is reported to the manager as a new recognition of the same medium,
            // which is still inserted. The event is read before Take empties the record.
            ASSERT_NE(manager.Last<evExtMediumRecognized>(), nullptr);
            EXPECT_EQ(manager.Last<evExtMediumRecognized>()->medium, medium);
            EXPECT_EQ(Take(manager), Ids{evExtMediumRecognized::kId});
            EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
            // Two more seconds without a step show that the end of the job also stopped the
            // stepping.
            Seconds(2);
            EXPECT_EQ(Steps(), 0);
            EXPECT_TRUE(MessageTexts().empty());
            ClearAll();
        }
    }
}

// The request goes to the controller as a ready-made event with the flag at 0, not through
// StartJob. The memory must still get 1, so the controller sets the flag itself and does not pass
// on the sender's value.
TEST_F(ExtMediumCtrlTest, AnUpdateRequestedWithoutTheDoneNoticeStillAsksForIt) {
    Present(kUSB);
    Deliver(new evExtMediumUpdate(kUSB, 0));
    ASSERT_NE(memory.Last<evExtMediumUpdate>(), nullptr);
    EXPECT_EQ(memory.Last<evExtMediumUpdate>()->copyFlag, 1);
}

TEST_F(ExtMediumCtrlTest, NoOrCancelEndsTheQuestionWithoutARequest) {
    // job, answers in order (the last one declines)
    const struct {
        std::uint32_t job;
        // One press for each dialog in turn. The deletion appears twice, since it can be declined
        // at its first question or, after a Yes, at the second.
        std::vector<std::uint16_t> presses;
    } cases[] = {
        {2, {CMessageDlg::kNoId}},
        {1, {CMessageDlg::kNoId}},
        {8, {CMessageDlg::kNoId}},
        {7, {CMessageDlg::kNoId}},
        {5, {CMessageDlg::kNoId}},
        {3, {CMessageDlg::kNoId}},
        {3, {CMessageDlg::kYesId, CMessageDlg::kCancelId}},
        {0, {CMessageDlg::kNoId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        Present(kSD);
        Job(c.job, kSD);
        for (std::uint16_t button : c.presses) Press(button);
        EXPECT_FALSE(Box()->IsOpen());
        EXPECT_EQ(Box()->Parent(), nullptr);
        // Declining sends the manager back to the previous window and does nothing else: no
        // removal, no recognition, and no trace in the memory or the progress dialog.
        EXPECT_EQ(Take(manager), Ids{evReturnToLastWindow::kId});
        EXPECT_TRUE(memory.ReceivedIds().empty());
        EXPECT_TRUE(progress.ReceivedIds().empty());
        EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
    }
}

// Later requests are dropped, not queued. After the Yes the memory holds just the first job's
// request, and the job's medium is still the SD card although the later requests named the USB
// stick.
TEST_F(ExtMediumCtrlTest, ASecondRequestIsDroppedWhileAQuestionIsOpenOrAJobRuns) {
    Present(kSD);
    Present(kUSB);
    Job(2, kSD);
    Job(3, kUSB);
    Job(4, kUSB);
    EXPECT_EQ(Question(), u"Save setup to SD card?");
    EXPECT_EQ(ctrl->GetState(), Ctrl::kAskSaveSetup);
    Press(CMessageDlg::kYesId);
    // Tries every job number, the safe removal included, against the running job.
    for (std::uint32_t job = 0; job < Ctrl::kJobCount; ++job) Job(job, kUSB);
    EXPECT_FALSE(Box()->IsOpen());
    EXPECT_EQ(memory.ReceivedIds(), Ids{evExtMediumSaveSetup::kId});
    EXPECT_EQ(memory.Last<evExtMediumSaveSetup>()->medium, kSD);
    EXPECT_EQ(ctrl->GetJobMedium(), kSD);
    // Two steps in two seconds: the dropped requests have not started a second stepping timer.
    Seconds(2);
    EXPECT_EQ(Steps(), 2);
}

// ---- Removal during a question or a job ----------------------------------------------

TEST_F(ExtMediumCtrlTest, PullingTheJobsMediumEndsTheQuestionOrJobAsAnUnsafeRemoval) {
    // Where the job is when a medium is pulled.
    enum Phase { kQuestion, kConfirm, kRunning, kAskRemove, kAskSave, kUpdate, kRemoving };
    // The flag tells whether the phase shows the progress bar. The phases cover both questions of
    // the deletion, a running job, and the four stages of the safe removal up to the moment before
    // the release is complete.
    const struct {
        Phase phase;
        bool progressShown;
    } phases[] = {{kQuestion, false}, {kConfirm, false}, {kRunning, true}, {kAskRemove, false},
                  {kAskSave, false},  {kUpdate, true},   {kRemoving, true}};
    for (const auto& p : phases) {
        for (std::uint32_t medium : {kSD, kUSB}) {
            SCOPED_TRACE(testing::Message() << "phase " << p.phase << " medium " << medium);
            // Both media are recognised, so that pulling the other one is a real removal and not
            // one the controller ignores for lack of presence.
            const std::uint32_t other = medium == kSD ? kUSB : kSD;
            Present(medium);
            Present(other);
            // Brings the controller into the phase by answering dialogs. For the safe removal, no
            // press stays at the first question, one Yes reaches the save question, a second Yes
            // starts the copy, and a No there goes directly to the release.
            switch (p.phase) {
                case kQuestion:
                    Job(2, medium);
                    break;
                case kConfirm:
                    Job(3, medium);
                    Press(CMessageDlg::kYesId);
                    break;
                case kRunning:
                    Job(5, medium);
                    Press(CMessageDlg::kYesId);
                    break;
                case kAskRemove:
                    Job(0, medium);
                    break;
                case kAskSave:
                    Job(0, medium);
                    Press(CMessageDlg::kYesId);
                    break;
                case kUpdate:
                    Job(0, medium);
                    Press(CMessageDlg::kYesId);
                    Press(CMessageDlg::kYesId);
                    break;
                case kRemoving:
                    Job(0, medium);
                    Press(CMessageDlg::kYesId);
                    Press(CMessageDlg::kNoId);
                    break;
            }
            const Ctrl::State state = ctrl->GetState();
            const bool questionOpen = Box()->IsOpen();
            // Exactly one of the two is on the screen in each phase, either the question or the
            // bar.
            EXPECT_NE(questionOpen, p.progressShown);
            ClearAll();

            // The other medium: nothing to see, a running bar keeps stepping.
            Seconds(1);
            // The pull lies between two single seconds, so a running bar must show two steps in
            // total and a question none. The other medium was not released, yet no report may
            // appear while the job has the screen.
            Pull(other);
            Seconds(1);
            EXPECT_EQ(ctrl->GetState(), state);
            EXPECT_EQ(Box()->IsOpen(), questionOpen);
            EXPECT_TRUE(manager.ReceivedIds().empty());
            EXPECT_TRUE(MessageTexts().empty());
            EXPECT_TRUE(LogTexts().empty());
            EXPECT_EQ(Steps(), p.progressShown ? 2 : 0);
            EXPECT_TRUE(ctrl->IsMediumPresent(medium));
            ClearAll();

            Pull(medium);
            EXPECT_FALSE(Box()->IsOpen());
            EXPECT_EQ(Box()->Parent(), nullptr);
            // A hide is expected just where a bar was shown; a question is closed without
            // involving the progress dialog.
            EXPECT_EQ(Take(progress), p.progressShown ? Ids{evProgressDlgHide::kId} : Ids{});
            // An unsafe removal sends the return to the last window first and the removal second.
            // A safe one sends the same two events in the opposite order, as the SafeRemovalTest
            // cases expect.
            EXPECT_EQ(Take(manager), (Ids{evReturnToLastWindow::kId, evExtMediumRemoved::kId}));
            const std::vector<std::u16string> shown = {
                medium == kSD ? u"SD card was not removed using the function \"Safe SD card removal\"!"
                              : u"USB stick was not removed using the function \"Safe USB stick removal\"!"};
            EXPECT_EQ(MessageTexts(), shown);
            const TDisplayMsg& msg = messages.Last<evAddDisplayMsg>()->msg;
            EXPECT_EQ(msg.msgClass, 3u);
            EXPECT_EQ(msg.secondClass, 1u);
            EXPECT_EQ(msg.seconds, 0u);
            EXPECT_EQ(msg.limit, -1);
            EXPECT_EQ(msg.confirm, 0);
            EXPECT_EQ(Str(msg.code), u"");
            // The log entry has its own shorter text, different from the message on the display.
            EXPECT_EQ(LogTexts(), std::vector<std::u16string>{medium == kSD ? u"SD card was not safely removed!"
                                                                            : u"USB stick was not safely removed!"});
            EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 7u);
            EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
            EXPECT_FALSE(ctrl->IsMediumPresent(medium));
            Seconds(2);
            EXPECT_EQ(Steps(), 0);
            Pull(other);  // back to no medium for the next case
            ClearAll();
        }
    }
}

// Walks through three cases on an idle controller: a medium it does not know, a present one that
// was not released, and the same one pulled again. The first report clears the presence, which is
// why the last pull has no effect.
TEST_F(ExtMediumCtrlTest, RemovalWhileIdleDependsOnPresenceAndRelease) {
    // A medium never recognised: nothing at all.
    Pull(kSD);
    EXPECT_TRUE(manager.ReceivedIds().empty());
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(LogTexts().empty());
    // Present and not released: the unsafe report.
    Present(kUSB);
    Pull(kUSB);
    EXPECT_EQ(Take(manager), (Ids{evReturnToLastWindow::kId, evExtMediumRemoved::kId}));
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(LogTexts(), std::vector<std::u16string>{u"USB stick was not safely removed!"});
    // Once reported, a second removal is nothing.
    ClearAll();
    Pull(kUSB);
    EXPECT_TRUE(manager.ReceivedIds().empty());
    EXPECT_TRUE(LogTexts().empty());
}

TEST_F(ExtMediumCtrlTest, TheSupervisorGetsCopiesOfRecognitionRemovalAndDone) {
    RecordingSupervisor supervisor;
    ctrl->StoreItsISupervisor(&supervisor);
    Recognize(kSD);
    // Job 4 asks no question, so it runs without a press. Its start is not among the supervisor's
    // copies; its end is.
    Job(4, kSD);
    Deliver(new evExtMediumJobDone());
    Pull(kSD);
    EXPECT_EQ(supervisor.ReceivedIds(),
              (Ids{evExtMediumRecognized::kId, evExtMediumJobDone::kId, evExtMediumRemoved::kId}));
    // The supervisor is a local object and the controller lives until TearDown, so the link has to
    // be taken back before the object goes out of scope.
    ctrl->StoreItsISupervisor(nullptr);
}

// ---- Safe removal --------------------------------------------------------------------

class SafeRemovalTest : public ExtMediumCtrlTest {
protected:
    // Yes to the removal, then the save question answered; the copy done.
    void Release(std::uint32_t medium, bool saveFirst) {
        // Leaves the controller in kRemoving, with the please-wait bar shown and the file system's
        // answer still to come. Since Present clears the records, what the memory holds at the end
        // stems from this release alone.
        Present(medium);
        Job(0, medium);
        EXPECT_EQ(Question(), medium == kSD ? u"Remove SD card?" : u"Remove USB stick?");
        EXPECT_TRUE(Focused(CMessageDlg::kYesId));
        Press(CMessageDlg::kYesId);
        EXPECT_EQ(Question(), medium == kSD ? u"Would you like to save the data from the internal memory to the SD "
                                              u"card before removing it?"
                                            : u"Would you like to save the data from the internal memory to the USB "
                                              u"stick before removing it?");
        EXPECT_TRUE(Focused(CMessageDlg::kYesId));
        Press(saveFirst ? CMessageDlg::kYesId : CMessageDlg::kNoId);
        if (saveFirst) {
            EXPECT_EQ(ctrl->GetState(), Ctrl::kUpdateBeforeRemove);
            // Take removes the copy request and the bar's events here, so that the later checks
            // see just what the release itself sends.
            ASSERT_EQ(Take(memory), Ids{evExtMediumUpdate::kId});
            EXPECT_EQ(Take(progress), (Ids{evProgressDlgInit::kId, evProgressDlgShow::kId}));
            Seconds(2);
            EXPECT_EQ(Steps(), 2);
            Deliver(new evExtMediumJobDone());
        }
        EXPECT_EQ(ctrl->GetState(), Ctrl::kRemoving);
        // Up to here the manager has been told nothing: neither the answers nor the end of the
        // copy counts as a removal or a recognition.
        EXPECT_TRUE(manager.ReceivedIds().empty());
    }
    // The file system has let go of the medium.
    void RemoveNow() {
        // Clears first, so that a test sees only what the completed release causes.
        ClearAll();
        Deliver(new evExtMediumRemoveNow());
    }
    std::u16string Note(std::uint32_t medium) const {
        return medium == kSD ? u"You can now remove the SD card." : u"You can now remove the USB stick.";
    }
};

// Follows the longest path, with both questions answered Yes: copy, release, note. The done notice
// for the copy does not end the work as it does for an ordinary job; it starts the release with a
// fresh bar.
TEST_F(SafeRemovalTest, YesYesCopiesSilentlyThenReleasesAndShowsTheNote) {
    for (std::uint32_t medium : {kSD, kUSB}) {
        SCOPED_TRACE(medium);
        Present(medium);
        Job(0, medium);
        Press(CMessageDlg::kYesId);
        Press(CMessageDlg::kYesId);
        const auto* update = memory.Last<evExtMediumUpdate>();
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->medium, medium);
        EXPECT_EQ(update->copyFlag, 0);
        EXPECT_EQ(Str(progress.Last<evProgressDlgInit>()->text1), u"Saving data. Please wait!");
        EXPECT_EQ(progress.Last<evProgressDlgInit>()->showSecondLine, 1);
        // The checks on the copy come before this line because it drops the recorded events, the
        // one update points to included.
        ClearAll();
        Deliver(new evExtMediumJobDone());
        ASSERT_NE(progress.Last<evProgressDlgInit>(), nullptr);
        EXPECT_EQ(Str(progress.Last<evProgressDlgInit>()->text1), u"Please wait!");
        EXPECT_EQ(progress.Last<evProgressDlgInit>()->showSecondLine, 0);
        EXPECT_EQ(Take(progress), (Ids{evProgressDlgInit::kId, evProgressDlgShow::kId}));
        ASSERT_EQ(memory.ReceivedIds(), Ids{evExtMediumRemove::kId});
        EXPECT_EQ(memory.Last<evExtMediumRemove>()->medium, medium);
        EXPECT_TRUE(manager.ReceivedIds().empty());  // the done copy is not a recognition
        Seconds(3);
        EXPECT_EQ(Steps(), 3);

        RemoveNow();
        EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
        // The note for the SD card appears at once, the one for the USB stick after five seconds.
        // At ten ticks a second that is 50 ticks: after 49 the dialog must still be closed, and
        // the 50th opens it.
        if (medium == kUSB) {
            EXPECT_FALSE(Box()->IsOpen());
            EXPECT_EQ(ctrl->GetState(), Ctrl::kWaitBeforeNote);
            for (int i = 0; i < 49; ++i) Tick(ctrl.get(), 1);
            Run();
            EXPECT_FALSE(Box()->IsOpen());
            Tick(ctrl.get(), 1);
            Run();
        }
        EXPECT_EQ(Question(), Note(medium));
        EXPECT_EQ(Title(), u"Information");
        EXPECT_TRUE(Focused(CMessageDlg::kOkId));
        EXPECT_EQ(ctrl->GetState(), Ctrl::kWaitForRemoval);
        EXPECT_EQ(Steps(), 0);
        // Confirming and pulling brings the controller back to idle with no medium present, ready
        // for the next pass.
        Press(CMessageDlg::kOkId);
        Pull(medium);
        ClearAll();
    }
}

TEST_F(SafeRemovalTest, NoToTheSaveQuestionGoesStraightToTheRelease) {
    Release(kSD, false);
    EXPECT_EQ(memory.ReceivedIds(), Ids{evExtMediumRemove::kId});
}

TEST_F(SafeRemovalTest, OkThenPullingReportsTwoRemovalsAndLogsOnce) {
    Release(kSD, true);
    RemoveNow();
    Press(CMessageDlg::kOkId);
    // OK already reports the medium as removed to the manager, although it is still inserted. The
    // pull afterwards sends the same pair again, and only then is the log entry written.
    EXPECT_EQ(Take(manager), (Ids{evExtMediumRemoved::kId, evReturnToLastWindow::kId}));
    // Presence follows the real removal, not the note. The second flag remembers the release, so
    // that the later pull counts as safe and brings no warning.
    EXPECT_TRUE(ctrl->IsMediumPresent(kSD));
    EXPECT_TRUE(ctrl->IsRemovedSafely(kSD));
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
    EXPECT_TRUE(LogTexts().empty());
    Pull(kSD);
    EXPECT_EQ(Take(manager), (Ids{evExtMediumRemoved::kId, evReturnToLastWindow::kId}));
    EXPECT_EQ(LogTexts(), std::vector<std::u16string>{u"SD card has been removed."});
    EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 7u);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_FALSE(ctrl->IsMediumPresent(kSD));
    // A new recognition makes it an ordinary medium again.
    Recognize(kSD);
    EXPECT_FALSE(ctrl->IsRemovedSafely(kSD));
}

TEST_F(SafeRemovalTest, PullingWhileTheNoteIsShownClosesItAndLogsOnce) {
    Release(kSD, false);
    RemoveNow();
    ASSERT_TRUE(Box()->IsOpen());
    Pull(kSD);
    EXPECT_FALSE(Box()->IsOpen());
    EXPECT_EQ(Box()->Parent(), nullptr);
    EXPECT_EQ(Take(manager), (Ids{evExtMediumRemoved::kId, evReturnToLastWindow::kId}));
    EXPECT_EQ(LogTexts(), std::vector<std::u16string>{u"SD card has been removed."});
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
    // 300 seconds is the full time allowed for answering the note. That the memory gets nothing
    // shows that the pull also ended this wait.
    Seconds(300);
    EXPECT_TRUE(memory.ReceivedIds().empty());
}

TEST_F(SafeRemovalTest, FiveMinutesWithoutAnswerGiveTheMediumBackAndTheOtherMediumRestartsThem) {
    Present(kUSB);
    Release(kSD, false);
    RemoveNow();
    // 200 and 299 seconds make 499, well over the 300 allowed, so the open dialog proves that
    // pulling the USB stick restarted the count. One more second completes 300 from the restart
    // and closes the note.
    Seconds(200);
    Pull(kUSB);  // the five minutes begin again
    EXPECT_TRUE(manager.ReceivedIds().empty());
    Seconds(299);
    EXPECT_TRUE(Box()->IsOpen());
    EXPECT_TRUE(memory.ReceivedIds().empty());
    Seconds(1);
    EXPECT_FALSE(Box()->IsOpen());
    // When the time runs out, the memory is told that the medium was not removed. The card counts
    // as present and unreleased again, with no message and no log entry.
    ASSERT_EQ(memory.ReceivedIds(), Ids{evExtMediumNotRemoved::kId});
    EXPECT_EQ(memory.Last<evExtMediumNotRemoved>()->medium, kSD);
    EXPECT_EQ(Take(manager), Ids{evReturnToLastWindow::kId});
    EXPECT_TRUE(ctrl->IsMediumPresent(kSD));
    EXPECT_FALSE(ctrl->IsRemovedSafely(kSD));
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
}

TEST_F(SafeRemovalTest, AfterTheShutdownBeganTheBarStandsStillButTheReleaseIsTaken) {
    Release(kUSB, false);
    Seconds(2);
    EXPECT_EQ(Steps(), 2);
    // From the notification on, the bar gets no more steps, while the release and the five-second
    // wait before the USB note go on working.
    FireNotification();
    ASSERT_FALSE(IsShutdownPending());
    ClearAll();
    Seconds(3);
    EXPECT_EQ(Steps(), 0);
    RemoveNow();
    EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
    Seconds(5);
    EXPECT_EQ(Question(), Note(kUSB));
    // The assertion above showed that nothing was pending after the notification, so the pending
    // state is set again before the fixture tears down.
    SetShutdownPending();
}

// Choosing the safe removal is not enough. Until the file system has let go, pulling the card is
// still reported and logged as unsafe, and the please-wait bar has to be hidden as well.
TEST_F(SafeRemovalTest, PullingBeforeTheReleaseIsCompleteHidesPleaseWait) {
    Release(kSD, false);
    ClearAll();
    Pull(kSD);
    EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
    EXPECT_EQ(Take(manager), (Ids{evReturnToLastWindow::kId, evExtMediumRemoved::kId}));
    EXPECT_EQ(LogTexts(), std::vector<std::u16string>{u"SD card was not safely removed!"});
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
}

TEST_F(SafeRemovalTest, TheFiveSecondsBeforeTheUsbNoteKeepTheRemovalsInOrder) {
    // Pulling the USB stick: the safe removal, no note afterwards.
    Release(kUSB, false);
    RemoveNow();
    Seconds(2);
    Pull(kUSB);
    EXPECT_EQ(LogTexts(), std::vector<std::u16string>{u"USB stick has been removed."});
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Take(manager), (Ids{evExtMediumRemoved::kId, evReturnToLastWindow::kId}));
    // Two seconds had passed before the pull, so five more go beyond the time at which the note
    // was due. It must not appear for a stick that has gone.
    Seconds(5);
    EXPECT_FALSE(Box()->IsOpen());
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
    // Pulling the SD card: the note comes on time all the same.
    ClearAll();
    Present(kSD);
    Release(kUSB, false);
    RemoveNow();
    Seconds(2);
    Pull(kSD);
    EXPECT_TRUE(manager.ReceivedIds().empty());
    // Two seconds are 20 ticks; with 29 more the count is 49 and the note is still due, and the
    // next tick makes 50. Unlike the five minutes, this wait is not restarted by pulling the other
    // medium.
    for (int i = 0; i < 29; ++i) Tick(ctrl.get(), 1);
    Run();
    EXPECT_FALSE(Box()->IsOpen());
    Tick(ctrl.get(), 1);
    Run();
    EXPECT_EQ(Question(), Note(kUSB));
}

// ---- Links and bad values ---------------------------------------------------------------

TEST_F(ExtMediumCtrlTest, AJobThatCannotBeSentEndsAtOnceWithItsFailure) {
    // job, medium, which link is missing, message, code
    const struct {
        std::uint32_t job;
        std::uint32_t medium;
        // Selects which link is taken away: true removes the memory and keeps the configuration
        // data, false does the reverse. The two rows with false are saving jobs, as these need the
        // configuration data.
        bool noMemory;
        // The code is empty for the jobs that report a general access error, and there the text
        // names the medium.
        std::u16string text, code;
    } cases[] = {
        {2, kSD, false, u"Can not save setup!", u"F316"},
        {8, kUSB, false, u"Can not save user administration!", u"F318"},
        {2, kSD, true, u"Can not save setup!", u"F316"},
        {1, kSD, true, u"Parameter file not found or damaged!", u"F307"},
        {7, kUSB, true, u"File not found or is corrupt!", u"F306"},
        {8, kSD, true, u"Can not save user administration!", u"F318"},
        {5, kSD, true, u"Error accessing SD card!", u""},
        {3, kUSB, true, u"Error accessing USB stick!", u""},
        {4, kUSB, true, u"Error accessing USB stick!", u""},
        {6, kSD, true, u"Error accessing SD card!", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << c.job << " no memory " << c.noMemory);
        // Both links are set anew on each pass, so exactly one is absent whatever the pass before
        // left behind.
        ctrl->StoreItsIConfigData(c.noMemory ? &configData : nullptr);
        ctrl->LinkItsIMemory(c.noMemory ? nullptr : &memory);
        Present(c.medium);
        Job(c.job, c.medium);
        // Answers as many dialogs as the job opens: none for jobs 4 and 6, one for most others,
        // two for the deletion, whose second dialog needs OK.
        if (Box()->IsOpen()) Press(CMessageDlg::kYesId);
        if (Box()->IsOpen()) Press(CMessageDlg::kOkId);
        EXPECT_FALSE(Box()->IsOpen());
        // A hide without a preceding init or show: a job that cannot be sent does not bring up the
        // bar.
        EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
        EXPECT_TRUE(memory.ReceivedIds().empty());
        EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{c.text});
        const TDisplayMsg& msg = messages.Last<evAddDisplayMsg>()->msg;
        EXPECT_EQ(msg.msgClass, 0u);
        EXPECT_EQ(msg.seconds, 0u);
        EXPECT_EQ(Str(msg.code), c.code);
        EXPECT_EQ(Take(manager), Ids{evReturnToLastWindow::kId});
        EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
        Seconds(2);
        EXPECT_EQ(Steps(), 0);
    }
    // Loading needs no configuration data.
    ctrl->LinkItsIMemory(&memory);
    ctrl->StoreItsIConfigData(nullptr);
    Present(kSD);
    Job(1, kSD);
    Press(CMessageDlg::kYesId);
    EXPECT_EQ(memory.ReceivedIds(), Ids{evExtMediumLoadSetup::kId});
}

TEST_F(ExtMediumCtrlTest, ASafeRemovalWithoutTheMemoryEndsAtOnceAndKeepsTheMedium) {
    ctrl->LinkItsIMemory(nullptr);
    // The two answers fail at different places, Yes at the copy and No at the release. Both must
    // end alike.
    for (std::uint16_t save : {CMessageDlg::kYesId, CMessageDlg::kNoId}) {
        Present(kUSB);
        Job(0, kUSB);
        Press(CMessageDlg::kYesId);
        Press(save);
        EXPECT_EQ(Take(progress), Ids{evProgressDlgHide::kId});
        EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{u"Error accessing USB stick!"});
        EXPECT_EQ(Take(manager), Ids{evReturnToLastWindow::kId});
        EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
        EXPECT_TRUE(ctrl->IsMediumPresent(kUSB));
        // The medium was not released, so pulling it later is treated as an unsafe removal.
        EXPECT_FALSE(ctrl->IsRemovedSafely(kUSB));
    }
}

TEST_F(ExtMediumCtrlTest, BadMediumValuesTouchNothing) {
    Present(kSD);
    Present(kUSB);
    // 0 and 3 border on the valid values 1 and 2; the other two are far outside. Both real media
    // are present, so a bad value wrongly mapped onto one of them would show up in the presence
    // checks.
    for (std::uint32_t bad : {0u, 3u, 0xFFFFFFFFu, 255u}) {
        SCOPED_TRACE(bad);
        for (std::uint32_t job = 0; job < Ctrl::kJobCount; ++job) Job(job, bad);
        Deliver(new evExtMediumRecognized(bad));
        Deliver(new evExtMediumRemoved(bad));
        EXPECT_FALSE(Box()->IsOpen());
        EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);
        EXPECT_TRUE(manager.ReceivedIds().empty());
        EXPECT_TRUE(memory.ReceivedIds().empty());
        EXPECT_TRUE(progress.ReceivedIds().empty());
        EXPECT_TRUE(MessageTexts().empty());
        EXPECT_TRUE(LogTexts().empty());
        EXPECT_TRUE(ctrl->IsMediumPresent(kSD));
        EXPECT_TRUE(ctrl->IsMediumPresent(kUSB));
        // And during a running job, a bad removal is no removal of the job's medium.
        Job(4, kSD);
        Pull(bad);
        EXPECT_EQ(ctrl->GetState(), Ctrl::kJobRunning);
        // Ends the job so that the next bad value again meets an idle controller.
        Deliver(new evExtMediumJobDone());
        ClearAll();
    }
    // A job number outside the table sends nothing.
    ctrl->StartJob(9, kSD, 0, 0);
    // StartJob is called directly here, since the Job helper would pump the queue empty. A null
    // from the queue shows that no event was created.
    EXPECT_EQ(ctrl->GetThread()->GetEventQueue()->Get(), nullptr);
}

// ---- The question dialog -------------------------------------------------------------

TEST_F(ExtMediumCtrlTest, EachButtonSendsOneEventAfterTheDialogClosed) {
    const struct {
        std::uint32_t buttons, defaultButton;
        std::uint16_t press;
        std::int16_t answer;
    } cases[] = {
        {CMessageDlg::kYesNo, CMessageDlg::kDefaultYes, CMessageDlg::kYesId, evYes::kId},
        {CMessageDlg::kYesNo, CMessageDlg::kDefaultNo, CMessageDlg::kNoId, evNo::kId},
        {CMessageDlg::kOk, CMessageDlg::kDefaultOk, CMessageDlg::kOkId, evReturn::kId},
        {CMessageDlg::kCancelOk, CMessageDlg::kDefaultCancel, CMessageDlg::kCancelId, evEscape::kId},
    };
    // The answers are read straight from the controller's queue. The controller is not pumped in
    // this test, so it cannot take them out first.
    RtEventQueue* queue = ctrl->GetThread()->GetEventQueue();
    for (const auto& c : cases) {
        Box()->ShowMessage(u"Question?", u"My own title", CMessageDlg::kConfirmation, c.buttons, c.defaultButton,
                           vt::params::kEnglish);
        EXPECT_TRUE(Box()->IsOpen());
        // The title comes from the kind of message; the title passed in is not shown.
        EXPECT_EQ(Title(), u"Confirmation");
        Box()->Button(c.press)->SendSignal(4);
        tk.Drain();
        EXPECT_FALSE(Box()->IsOpen());
        EXPECT_EQ(Box()->Parent(), nullptr);
        Ids queued;
        // Draining the whole queue shows that one press gives exactly one event. Whoever takes an
        // event out must also destroy it, here the test in place of the controller.
        while (RtEvent* event = queue->Get()) {
            queued.push_back(event->GetId());
            event->Destroy();
        }
        EXPECT_EQ(queued, Ids{c.answer});
    }
    // The note's kind gives its title too.
    Box()->ShowMessage(u"Note", u"", CMessageDlg::kInformation, CMessageDlg::kOk, CMessageDlg::kDefaultOk,
                       vt::params::kEnglish);
    EXPECT_EQ(Title(), u"Information");
    // The controller's own close, and any other hide, end IsOpen.
    Box()->Close();
    EXPECT_FALSE(Box()->IsOpen());
    Box()->ShowMessage(u"Note", u"", CMessageDlg::kInformation, CMessageDlg::kOk, CMessageDlg::kDefaultOk,
                       vt::params::kEnglish);
    // Takes the dialog off the screen from outside, without its own Close. IsOpen has to notice
    // this too, or the controller would believe a question was still open.
    tk.pm->Remove(Box(), false);
    EXPECT_FALSE(Box()->IsOpen());
}

TEST_F(ExtMediumCtrlTest, ADialogWithoutControllerClosesAndSendsNothing) {
    // A dialog of its own, not linked to a controller. The press must close it without following a
    // null link, and the fixture's controller must not receive the answer either.
    CExtMediumMsg box(600, 350, 500, 250, &format, &front, "cMsg", 0);
    box.ShowMessage(u"Question?", u"", CMessageDlg::kConfirmation, CMessageDlg::kYesNo, CMessageDlg::kDefaultYes,
                    vt::params::kEnglish);
    ASSERT_TRUE(box.IsOpen());
    box.Button(CMessageDlg::kYesId)->SendSignal(4);
    tk.Drain();
    EXPECT_FALSE(box.IsOpen());
    EXPECT_EQ(box.Parent(), nullptr);
    EXPECT_EQ(ctrl->GetThread()->GetEventQueue()->Get(), nullptr);
}

// Both signals are sent before anything is processed. The first closes the removal question and
// leads to the save question, which has a Yes button as well. If the second signal counted there,
// the state would already be kUpdateBeforeRemove.
TEST_F(ExtMediumCtrlTest, APressQueuedBehindTheFirstDoesNotAnswerTheNextQuestion) {
    Present(kSD);
    Job(0, kSD);
    Box()->Button(CMessageDlg::kYesId)->SendSignal(4);
    Box()->Button(CMessageDlg::kYesId)->SendSignal(4);
    Run();
    EXPECT_EQ(ctrl->GetState(), Ctrl::kAskSaveBeforeRemove);
    EXPECT_TRUE(Box()->IsOpen());
}

// ---- In the graphic manager ----------------------------------------------------------

class MediaManagerTest : public GraphicPartsTest {};

TEST_F(MediaManagerTest, TheManagerMakesLinksAndStartsTheController) {
    FakeMemory memory;
    FakeFileSystem sd, usb;
    // The indexes are the medium values, 1 for the SD card and 2 for the USB stick.
    memory.fileSystems[1] = &sd;
    memory.fileSystems[2] = &usb;
    RecordingSupervisor supervisor;
    // Published before the manager starts, so that it can find the supervisor and link the
    // controller to it.
    PublishSupervisor(&supervisor);
    main.LinkItsIClock(&clock);
    main.StoreItsIUserManagement(&users);
    Make();
    manager->SetPVar(setup.data());
    manager->StoreItsIMemory(&memory);
    Start();
    RegisterGuiRoot(tk.pm);
    Step();
    Step();
    Ctrl* ctrl = manager->GetExtMediumCtrl();
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(manager->GetItsIExtMediumCtrl(), ctrl);
    EXPECT_EQ(ctrl->GetGraphicSysMgr(), manager.get());
    EXPECT_EQ(ctrl->GetItsIProgressDlg(), static_cast<IProgressDlg*>(manager->GetProgressDlg()));
    EXPECT_EQ(ctrl->GetItsIMemory(), &memory);
    // The links run both ways: the memory and both file systems must know the controller too, as
    // their notices are sent to it.
    EXPECT_EQ(memory.GetItsIExtMediumCtrl(), ctrl);
    EXPECT_EQ(sd.GetItsIExtMediumCtrl(), ctrl);
    EXPECT_EQ(usb.GetItsIExtMediumCtrl(), ctrl);
    EXPECT_EQ(ctrl->GetItsISupervisor(), &supervisor);
    PublishSupervisor(nullptr);
    // Linking again takes over whatever is published at that moment, so a withdrawn supervisor
    // clears the controller's link and no stale pointer remains.
    manager->LinkExtMediumSupervisor();
    EXPECT_EQ(ctrl->GetItsISupervisor(), nullptr);
    EXPECT_EQ(ctrl->GetState(), Ctrl::kIdle);

    // A recognised medium reaches the manager through the controller.
    ASSERT_TRUE(ctrl->GenerateDefaultEvent(new evExtMediumRecognized(2)));
    // Two queues are involved. The controller is pumped first to pass the recognition on, then the
    // manager to take it in; in the opposite order the manager would find nothing yet.
    Pump(ctrl);
    Pump(manager.get());
    EXPECT_TRUE(manager->IsMediumPresent(2));
    EXPECT_FALSE(manager->IsMediumPresent(1));

    // The memory and the file systems outlive the manager here. Its destruction has to clear their
    // links, or they would keep pointing to a destroyed controller.
    manager.reset();
    EXPECT_EQ(sd.GetItsIExtMediumCtrl(), nullptr);
    EXPECT_EQ(usb.GetItsIExtMediumCtrl(), nullptr);
    EXPECT_EQ(memory.GetItsIExtMediumCtrl(), nullptr);
}

}  // namespace
