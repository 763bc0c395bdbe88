/*
 * Turns job requests for the SD card and the USB stick into a state machine of questions, progress
 * and timers. StartJob posts an event to the controller itself; DispatchEvent hands it to region
 * A, where DispatchIdle stores the medium and job and either asks or starts at once. The answer
 * leads to StartJobNow, which passes a request to the memory, and the state then holds until a
 * done event or a removal brings it back to kIdle. The flags for present and safely removed are
 * shared by both regions and decide how a pulled medium is reported. EnterDefaultState must run
 * before any event has an effect.
 */
#include "firmware/screens/CExtMediumCtrl.hpp"

#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CExtMediumMsg.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr std::uint16_t kTextSavingData = 120;
constexpr std::uint16_t kTextPleaseWait = 391;
constexpr std::uint32_t kEventCategoryMedia = 7;
constexpr std::uint32_t kKindError = 0, kKindInformation = 3;
// The bar advances by one per second on the step timer, so it shows that time passes, not how much
// of the job is done.
constexpr std::int32_t kProgressMaximum = 5;

// Any number other than 1 gets the USB text, so callers check the medium with IsMedium first.
std::uint16_t ForMedium(std::uint32_t medium, std::uint16_t sdText, std::uint16_t usbText) {
    return medium == 1 ? sdText : usbText;
}

// The medium that a job, removal or recognition event names; every one of
// them carries it.
std::uint32_t MediumOf(std::int16_t eventId, const RtEvent* event) {
    // A missing event gives 0, as does an event id not listed below. IsMedium rejects 0, so the
    // callers ignore such an event.
    if (event == nullptr) return 0;
    switch (eventId) {
// The cast is unchecked: it relies on the event id belonging to exactly that event class. A new
// medium event needs its own line here, or its medium reads as 0 and it is ignored.
#define VT_MEDIUM_OF(Event) \
    case Event::kId:        \
        return static_cast<const Event*>(event)->medium;
        VT_MEDIUM_OF(evExtMediumRemove)
        VT_MEDIUM_OF(evExtMediumLoadSetup)
        VT_MEDIUM_OF(evExtMediumSaveSetup)
        VT_MEDIUM_OF(evExtMediumDelete)
        VT_MEDIUM_OF(evExtMediumUpdate)
        VT_MEDIUM_OF(evExtMediumSaveCompleteMemory)
        VT_MEDIUM_OF(evExtMediumSaveRange)
        VT_MEDIUM_OF(evExtMediumLoadUser)
        VT_MEDIUM_OF(evExtMediumSaveUser)
        VT_MEDIUM_OF(evExtMediumRemoved)
        VT_MEDIUM_OF(evExtMediumRecognized)
#undef VT_MEDIUM_OF
        default:
            return 0;
    }
}
}  // namespace

// One job of the table: its question (none: it starts at once), the
// progress line, and the failure message when its request cannot be sent
// (the configuration data's for the setup and user jobs).
struct CExtMediumCtrl::JobInfo {
    std::int16_t eventId;
    // The state that waits for the answer; kNoState makes DispatchIdle start the job without a
    // question.
    State question;
    std::uint16_t askSd, askUsb;
    std::uint32_t defaultButton;
    std::uint16_t progressSd, progressUsb;
    bool twoLines;
    // Set for the two jobs that save setup or users: StartJobNow then also refuses to start when
    // there is no configuration data object.
    bool needsConfigData;
    std::uint16_t failSd, failUsb;
    const char16_t* failCode;
};

namespace {
constexpr std::uint32_t kYes = CMessageDlg::kDefaultYes, kNo = CMessageDlg::kDefaultNo;
}  // namespace

// Linear search by event id. The table is static, so the returned pointer stays valid and
// currentJob can keep it while a question is open. The removal event has no row, because it goes
// through its own chain of questions; null therefore means "removal or no job at all".
const CExtMediumCtrl::JobInfo* CExtMediumCtrl::JobOfEvent(std::int16_t eventId) {
    static const JobInfo kJobs[] = {
        {evExtMediumSaveSetup::kId, kAskSaveSetup, 127, 128, kYes, 120, 120, false, true, 388, 388, u"F316"},
        {evExtMediumLoadSetup::kId, kAskLoadSetup, 131, 132, kYes, 121, 121, false, false, 182, 182, u"F307"},
        {evExtMediumSaveUser::kId, kAskSaveUsers, 129, 130, kYes, 120, 120, false, true, 390, 390, u"F318"},
        {evExtMediumLoadUser::kId, kAskLoadUsers, 133, 134, kYes, 121, 121, false, false, 181, 181, u"F306"},
        {evExtMediumSaveCompleteMemory::kId, kAskSaveMemory, 141, 142, kNo, 120, 120, true, false, 153, 154, nullptr},
        {evExtMediumDelete::kId, kAskDelete, 137, 138, kNo, 125, 126, false, false, 153, 154, nullptr},
        {evExtMediumUpdate::kId, kNoState, 0, 0, 0, 120, 120, true, false, 153, 154, nullptr},
        {evExtMediumSaveRange::kId, kNoState, 0, 0, 0, 120, 120, true, false, 153, 154, nullptr},
    };
    for (const JobInfo& job : kJobs)
        if (job.eventId == eventId) return &job;
    return nullptr;
}

CExtMediumCtrl::CExtMediumCtrl(const vt::params::ModuleFormat* languageBlock, CBasicWindow* const* owner,
                               std::uint8_t tagFlag, RtThread* thread)
    : RtReactive(thread), language(languageBlock) {
    // The allocation may fail, so each later use of cMsg checks for null. The dialog gets a link
    // back to this controller, which the destructor has to cut again.
    cMsg = TaggedNewObject<CExtMediumMsg>("cExtMediumCtrl::cMsg", tagFlag, kLargeWidth, kLargeHeight, kSmallWidth,
                                          kSmallHeight, languageBlock, owner, "cExtMediumCtrl->cMsg", tagFlag);
    if (cMsg != nullptr) {
        itsCExtMediumMsg = cMsg;
        cMsg->StoreItsCExtMediumCtrl(this);
    }
}

CExtMediumCtrl::~CExtMediumCtrl() {
    // All timeouts go first, so that none is delivered to an object that is being destroyed.
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kRtAllTimeoutsId, this);
    GuiLockGuard lock;
    // The delete depends on the link, not on cMsg: once StoreItsCExtMediumMsg(nullptr) has been
    // called, the dialog is not deleted here. Its back link is cleared before the delete, so the
    // dialog's destructor finds no controller.
    if (itsCExtMediumMsg != nullptr) {
        itsCExtMediumMsg->StoreItsCExtMediumCtrl(nullptr);
        delete cMsg;
    }
    cMsg = nullptr;
    itsCExtMediumMsg = nullptr;
    itsCGraphicSysMgr = nullptr;
}

void CExtMediumCtrl::StartJob(std::uint32_t job, std::uint32_t medium, std::uint64_t from, std::uint64_t to) {
    // The job events in the order of the job numbers.
    static constexpr std::int16_t kJobEvents[kJobCount] = {
        evExtMediumRemove::kId,    evExtMediumLoadSetup::kId, evExtMediumSaveSetup::kId,
        evExtMediumDelete::kId,    evExtMediumUpdate::kId,    evExtMediumSaveCompleteMemory::kId,
        evExtMediumSaveRange::kId, evExtMediumLoadUser::kId,  evExtMediumSaveUser::kId,
    };
    // The number is unsigned, so this one comparison keeps the index within the table: 8 is the
    // last job, 9 and above are dropped.
    if (job >= kJobCount) return;
    // The medium is not checked here but in DispatchIdle, when the event is handled. A request
    // that arrives while another job is asked for or running is not taken by that state and has no
    // effect.
    Send(this, MakeJobEvent(kJobEvents[job], medium, from, to));
}

// An update always asks the file system to announce its end; only the
// safe removal's own copy does not.
RtEvent* CExtMediumCtrl::MakeJobEvent(std::int16_t eventId, std::uint32_t medium, std::uint64_t from,
                                      std::uint64_t to) {
    // Used twice per job: by StartJob for the event to the controller, and by StartJobNow for the
    // request to the memory. Null, from an unknown id or a failed allocation, is accepted by Send.
    switch (eventId) {
        case evExtMediumRemove::kId:
            return new (std::nothrow) evExtMediumRemove(medium);
        case evExtMediumSaveSetup::kId:
            return new (std::nothrow) evExtMediumSaveSetup(medium);
        case evExtMediumLoadSetup::kId:
            return new (std::nothrow) evExtMediumLoadSetup(medium);
        case evExtMediumSaveUser::kId:
            return new (std::nothrow) evExtMediumSaveUser(medium);
        case evExtMediumLoadUser::kId:
            return new (std::nothrow) evExtMediumLoadUser(medium);
        case evExtMediumSaveCompleteMemory::kId:
            return new (std::nothrow) evExtMediumSaveCompleteMemory(medium);
        case evExtMediumDelete::kId:
            return new (std::nothrow) evExtMediumDelete(medium);
        case evExtMediumUpdate::kId:
            return new (std::nothrow) evExtMediumUpdate(medium, 1);
        case evExtMediumSaveRange::kId:
            // The one job that uses the time range; for the others from and to are ignored, so old
            // values in rangeFrom and rangeTo do no harm.
            return new (std::nothrow) evExtMediumSaveRange(medium, from, to);
        default:
            return nullptr;
    }
}

bool CExtMediumCtrl::StartBehaviour() { return RtReactive::StartBehaviour(); }

// Until this runs the state is kNoState and watching is false, so both regions leave every event
// untaken.
void CExtMediumCtrl::EnterDefaultState() {
    state = kIdle;
    watching = true;
}

int CExtMediumCtrl::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    RtEvent* event = GetCurrentEvent();
    // Both regions see each event: the results are stored first, so that a region A that took it
    // does not keep it from region B. The event counts as taken when either region took it.
    const int takenByA = DispatchRegionA(eventId, event);
    const int takenByB = DispatchRegionB(eventId, event);
    return takenByA != 0 || takenByB != 0 ? 1 : 0;
}

int CExtMediumCtrl::DispatchRegionB(std::int16_t eventId, RtEvent* event) {
    if (!watching || eventId != evExtMediumRecognized::kId) return 0;
    const std::uint32_t medium = MediumOf(eventId, event);
    // Only the two media have flags; anything else is no medium at all.
    if (!IsMedium(medium)) return 0;
    SendToManager(new (std::nothrow) evExtMediumRecognized(medium));
    SendToSupervisor(new (std::nothrow) evExtMediumRecognized(medium));
    // A newly recognized medium starts without the safe mark, so pulling it is reported as unsafe
    // until it is released again. This works in every state of region A, even during a job on the
    // other medium.
    mediumRemovedSafely[medium] = 0;
    mediumPresent[medium] = 1;
    return 1;
}

int CExtMediumCtrl::DispatchRegionA(std::int16_t eventId, RtEvent* event) {
    std::uint32_t removed = 0;
    if (eventId == evExtMediumRemoved::kId) {
        removed = MediumOf(eventId, event);
        // From here on a removal always names medium 1 or 2, so the handlers can use the number as
        // an array index without another check.
        if (!IsMedium(removed)) return 0;
    }
    switch (state) {
        case kIdle:
            return DispatchIdle(eventId, event);
        case kAskSaveSetup:
        case kAskLoadSetup:
        case kAskSaveUsers:
        case kAskLoadUsers:
        case kAskSaveMemory:
        case kAskDelete:
        case kConfirmDelete:
        case kAskRemove:
        case kAskSaveBeforeRemove:
            return DispatchQuestion(eventId, removed);
        case kJobRunning:
            return DispatchRunning(eventId, removed, false);
        case kUpdateBeforeRemove:
            return DispatchRunning(eventId, removed, true);
        case kRemoving:
            return DispatchRemoving(eventId, removed);
        case kWaitBeforeNote:
        case kWaitForRemoval:
            return DispatchWaiting(eventId, removed);
        default:
            return 0;
    }
}

int CExtMediumCtrl::DispatchIdle(std::int16_t eventId, RtEvent* event) {
    if (eventId == evExtMediumRemoved::kId) {
        const std::uint32_t medium = MediumOf(eventId, event);
        removedMedium = medium;
        // ReportRemoval clears the present flag, so a second removal event for the same medium is
        // taken here without a second message or log entry.
        if (mediumPresent[medium] == 0) return 1;
        // Example: the user confirms the removal note for the USB stick, which sets
        // mediumRemovedSafely[2] to 1, and pulls it a minute later. The removal arrives in kIdle
        // and is reported as safe. Without that mark it goes the unsafe way, even though no job is
        // running.
        if (mediumRemovedSafely[medium] == 0)
            RemovedDuringJob(medium);
        else
            ReportRemoval(medium, true);
        return 1;
    }
    const JobInfo* job = JobOfEvent(eventId);
    if (job == nullptr && eventId != evExtMediumRemove::kId) return 0;
    const std::uint32_t medium = MediumOf(eventId, event);
    if (!IsMedium(medium)) return 0;
    // Must be set before Ask or StartJobNow, because MediumText picks the SD or USB wording from
    // it.
    jobMedium = medium;
    if (eventId == evExtMediumRemove::kId) {
        Ask(139, 140, CMessageDlg::kYesNo, kYes, kAskRemove);
        return 1;
    }
    currentJob = job;
    if (eventId == evExtMediumSaveRange::kId) {
        const auto* range = static_cast<const evExtMediumSaveRange*>(event);
        rangeFrom = range->startTime;
        rangeTo = range->endTime;
    }
    if (job->question == kNoState)
        StartJobNow(*job);
    else
        Ask(job->askSd, job->askUsb, CMessageDlg::kYesNo, job->defaultButton, job->question);
    return 1;
}

// The question states. A removal of the job's medium ends the question as an
// unsafe removal; the other medium's is taken without any effect.
int CExtMediumCtrl::DispatchQuestion(std::int16_t eventId, std::uint32_t removed) {
    if (eventId == evExtMediumRemoved::kId) {
        if (removed == jobMedium) RemovedDuringJob(removed);
        return 1;
    }
    // Yes/no questions answer with evYes and evNo; the second delete question has cancel and OK
    // buttons and answers with evEscape and evReturn. Each state accepts only its own pair and
    // returns 0 for the rest.
    const bool yes = eventId == evYes::kId, no = eventId == evNo::kId;
    const bool ok = eventId == evReturn::kId, cancel = eventId == evEscape::kId;
    switch (state) {
        case kConfirmDelete:
            if (ok && currentJob != nullptr) StartJobNow(*currentJob);
            if (!ok && !cancel) return 0;
            break;
        case kAskDelete:
            // Deleting takes two confirmations. Ask has already set kConfirmDelete, and the code
            // after the switch resets the state only for a no or a cancel, so the second question
            // stays open.
            if (yes) Ask(220, 221, CMessageDlg::kCancelOk, CMessageDlg::kDefaultCancel, kConfirmDelete);
            if (!yes && !no) return 0;
            break;
        case kAskRemove:
            if (yes) Ask(358, 359, CMessageDlg::kYesNo, kYes, kAskSaveBeforeRemove);
            if (!yes && !no) return 0;
            break;
        case kAskSaveBeforeRemove:
            if (!yes && !no) return 0;
            // No means "release without copying first" here, not "cancel", so it returns before
            // the common cancel below.
            if (no) {
                StartRelease();
                return 1;
            }
            // The new data first, silently: the file system does not
            // announce this copy's end.
            if (GetItsIMemory() == nullptr) {
                FailJob(153, 154, nullptr);
                return 1;
            }
            InitProgress(true, kTextSavingData);
            Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgShow());
            Send(GetItsIMemory(), new (std::nothrow) evExtMediumUpdate(jobMedium, 0));
            state = kUpdateBeforeRemove;
            Schedule(kStepTimeoutId, kStepMs);
            return 1;
        // The five jobs with a single question: saving or loading the setup, saving or loading the
        // users, and saving the whole memory.
        default:
            if (yes && currentJob != nullptr) StartJobNow(*currentJob);
            if (!yes && !no) return 0;
            break;
    }
    if (no || cancel) {
        Cancel();
        state = kIdle;
    }
    return 1;
}

// JobRunning, and UpdateBeforeRemove with the same timing: no time limit,
// the bar steps each second until the job is done or its medium is pulled.
int CExtMediumCtrl::DispatchRunning(std::int16_t eventId, std::uint32_t removed, bool beforeRemoval) {
    if (IsOwnTimeout(eventId, kStepTimeoutId)) {
        Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgStepBy(1));
        Schedule(kStepTimeoutId, kStepMs);
        return 1;
    }
    if (eventId == evExtMediumJobDone::kId) {
        // Cancelled before StartRelease arms the same timeout again; otherwise two step timers
        // could run at once.
        CancelTimer(kStepTimeoutId);
        // The copy made before a removal is only the first half: its end starts the release
        // instead of returning to kIdle, and the supervisor gets no done event for it.
        if (beforeRemoval) {
            StartRelease();
            return 1;
        }
        SendToSupervisor(new (std::nothrow) evExtMediumJobDone());
        Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgHide());
        // The manager takes it as a new recognition: the medium's levels and
        // menu follow what the job changed.
        SendToManager(new (std::nothrow) evExtMediumRecognized(jobMedium));
        state = kIdle;
        return 1;
    }
    if (eventId != evExtMediumRemoved::kId) return 0;
    return RemovedWhileInProgress(removed);
}

int CExtMediumCtrl::DispatchRemoving(std::int16_t eventId, std::uint32_t removed) {
    if (IsOwnTimeout(eventId, kStepTimeoutId)) {
        // Once the orderly shutdown has begun the bar stands still.
        if (!IsShutdownPending()) return 0;
        Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgStepBy(1));
        Schedule(kStepTimeoutId, kStepMs);
        return 1;
    }
    if (eventId == evExtMediumRemoveNow::kId) {
        CancelTimer(kStepTimeoutId);
        Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgHide());
        // The SD card's note appears at once; the USB stick's follows after kNoteDelayMs, 5000 ms.
        if (jobMedium == 1) {
            ShowRemovalNote();
        } else {
            // A wait state, not a wait of the thread: every other screen on
            // this thread keeps going meanwhile.
            state = kWaitBeforeNote;
            Schedule(kNoteDelayTimeoutId, kNoteDelayMs);
        }
        return 1;
    }
    if (eventId != evExtMediumRemoved::kId) return 0;
    return RemovedWhileInProgress(removed);
}

// A medium pulled while the bar steps: the other medium lets the bar go on;
// the job's own ends the job as an unsafe removal. "Please wait!" goes too,
// or the manager would stay in Progress and refuse every request.
int CExtMediumCtrl::RemovedWhileInProgress(std::uint32_t removed) {
    if (removed != jobMedium) {
        // Restarts the current second, so the next step comes a full kStepMs after this event.
        Rearm(kStepTimeoutId, kStepMs);
        return 1;
    }
    CancelTimer(kStepTimeoutId);
    Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgHide());
    RemovedDuringJob(removed);
    return 1;
}

// The medium is released: the 5 s before the USB stick's note, then the
// note and its five minutes. Pulling the job's medium now is the safe
// removal.
int CExtMediumCtrl::DispatchWaiting(std::int16_t eventId, std::uint32_t removed) {
    const bool beforeNote = state == kWaitBeforeNote;
    if (eventId == evExtMediumRemoved::kId) {
        if (removed == jobMedium) {
            MediumPulledWhileNoted(removed);
        } else if (!beforeNote) {
            // Pulling the other medium starts the five minutes again from the full 300000 ms.
            // Before the note nothing is rearmed, and the 5 s delay simply runs on.
            Rearm(kRemovalTimeoutId, kRemovalWaitMs);
        }
        return 1;
    }
    if (beforeNote) {
        if (!IsOwnTimeout(eventId, kNoteDelayTimeoutId)) return 0;
        ShowRemovalNote();
        return 1;
    }
    if (eventId == evReturn::kId) {
        CancelTimer(kRemovalTimeoutId);
        // This mark makes DispatchIdle treat the later pull as safe. It stays until the medium is
        // recognized again.
        mediumRemovedSafely[jobMedium] = 1;
        // The medium stays present: its physical removal comes as a safe one.
        SendToManager(new (std::nothrow) evExtMediumRemoved(jobMedium));
        SendToSupervisor(new (std::nothrow) evExtMediumRemoved(jobMedium));
        SendToManager(new (std::nothrow) evReturnToLastWindow());
        state = kIdle;
        return 1;
    }
    if (!IsOwnTimeout(eventId, kRemovalTimeoutId)) return 0;
    // Time is up without a confirmation: the safe mark is not set here, so a medium that has not
    // been confirmed since its recognition is still reported as unsafe when pulled.
    if (cMsg != nullptr) cMsg->Close();
    Send(GetItsIMemory(), new (std::nothrow) evExtMediumNotRemoved(jobMedium));
    SendToManager(new (std::nothrow) evReturnToLastWindow());
    state = kIdle;
    return 1;
}

void CExtMediumCtrl::Ask(std::uint16_t sdText, std::uint16_t usbText, std::uint32_t buttons,
                         std::uint32_t defaultButton, State next) {
    if (cMsg != nullptr)
        cMsg->ShowMessage(Text(MediumText(sdText, usbText)), u"", CMessageDlg::kConfirmation, buttons, defaultButton,
                          DisplayLanguage());
    // The state decides which answers count next, so it has to match the buttons shown:
    // kConfirmDelete goes with cancel and OK, the other question states with yes and no.
    state = next;
}

void CExtMediumCtrl::StartJobNow(const JobInfo& job) {
    IMemory* memory = GetItsIMemory();
    // Checked before the progress dialog is shown, so a job that cannot be sent goes straight to
    // its failure message. Loading the setup needs just the memory; saving it needs the
    // configuration data too.
    if (memory == nullptr || (job.needsConfigData && GetItsIConfigData() == nullptr)) {
        FailJob(job.failSd, job.failUsb, job.failCode);
        return;
    }
    InitProgress(job.twoLines, MediumText(job.progressSd, job.progressUsb));
    Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgShow());
    // A fresh event of the same type goes to the memory, because the one being handled here
    // belongs to the framework.
    RtEvent* request = MakeJobEvent(job.eventId, jobMedium, rangeFrom, rangeTo);
    Send(memory, request);
    state = kJobRunning;
    Schedule(kStepTimeoutId, kStepMs);
}

// Reached from a no to the copy question or from the end of that copy. The memory is looked up
// again, since the first path has not checked it.
void CExtMediumCtrl::StartRelease() {
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr) {
        FailJob(153, 154, nullptr);
        return;
    }
    // When the update copy's dialog is still up, the init hides it and the
    // show brings it back with the one line.
    InitProgress(false, kTextPleaseWait);
    Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgShow());
    Send(memory, new (std::nothrow) evExtMediumRemove(jobMedium));
    state = kRemoving;
    Schedule(kStepTimeoutId, kStepMs);
}

void CExtMediumCtrl::ShowRemovalNote() {
    if (cMsg != nullptr)
        cMsg->ShowMessage(Text(MediumText(143, 144)), u"", CMessageDlg::kInformation, CMessageDlg::kOk,
                          CMessageDlg::kDefaultOk, DisplayLanguage());
    state = kWaitForRemoval;
    // Runs while the note is open; a confirmation or the pull of the job's medium cancels it.
    Schedule(kRemovalTimeoutId, kRemovalWaitMs);
}

// As the configuration data or the file system would report the failed job:
// an error that stays until confirmed. The medium keeps its flags.
void CExtMediumCtrl::FailJob(std::uint16_t sdText, std::uint16_t usbText, const char16_t* code) {
    // The progress dialog may still be up from the copy before a removal, so it is hidden before
    // the error is posted.
    Send(GetItsIProgressDlg(), new (std::nothrow) evProgressDlgHide());
    PostDisplayMessage(0.0, kKindError, 1, 0, Text(MediumText(sdText, usbText)), -1, 0, code);
    Cancel();
    state = kIdle;
}

// Closes an open question or note and sends the manager back to the previous window. It leaves the
// state alone, so each caller sets kIdle itself.
void CExtMediumCtrl::Cancel() {
    if (cMsg != nullptr && cMsg->IsOpen()) cMsg->Close();
    SendToManager(new (std::nothrow) evReturnToLastWindow());
}

void CExtMediumCtrl::RemovedDuringJob(std::uint32_t medium) {
    removedMedium = medium;
    // Comes before the report because ReportRemoval sends the manager back to the last window only
    // for a safe removal; for an unsafe one this call does it.
    Cancel();
    ReportRemoval(medium, false);
    state = kIdle;
}

void CExtMediumCtrl::ReportRemoval(std::uint32_t medium, bool safe) {
    SendToManager(new (std::nothrow) evExtMediumRemoved(medium));
    SendToSupervisor(new (std::nothrow) evExtMediumRemoved(medium));
    if (safe) {
        mediumRemovedSafely[medium] = 1;
        SendToManager(new (std::nothrow) evReturnToLastWindow());
        // Log texts use the event-log language, which can differ from the display language of the
        // message below. ForMedium is used instead of MediumText because the pulled medium need
        // not be the job's.
        PostEvent(0.0, 0, kEventCategoryMedia, Text(ForMedium(medium, 117, 118), true), nullptr, nullptr, 0, nullptr,
                  0);
    } else {
        PostDisplayMessage(0.0, kKindInformation, 1, 0, Text(ForMedium(medium, 145, 146)), -1, 0, nullptr);
        PostEvent(0.0, 0, kEventCategoryMedia, Text(ForMedium(medium, 147, 148), true), nullptr, nullptr, 0, nullptr,
                  0);
    }
    mediumPresent[medium] = 0;
}

void CExtMediumCtrl::MediumPulledWhileNoted(std::uint32_t medium) {
    // Either timer may be the active one, as the pull can come before or after the note; both are
    // cancelled so that none fires later in kIdle.
    CancelTimer(kNoteDelayTimeoutId);
    CancelTimer(kRemovalTimeoutId);
    if (cMsg != nullptr && cMsg->IsOpen()) cMsg->Close();
    ReportRemoval(medium, true);
    state = kIdle;
}

void CExtMediumCtrl::InitProgress(bool twoLines, std::uint16_t textId) {
    Send(GetItsIProgressDlg(),
         new (std::nothrow) evProgressDlgInit(twoLines ? 1 : 0, Text(textId), nullptr, 0, kProgressMaximum, 0, 0));
}

bool CExtMediumCtrl::IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const {
    if (eventId != kRtTimeoutEventId) return false;
    // The timeout id is read from the event now being dispatched, so this is meaningful only
    // inside a handler. Any other timeout gives false.
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == timeoutId;
}

void CExtMediumCtrl::Schedule(std::uint16_t timeoutId, std::uint32_t ms) {
    // Without a thread nothing is armed, and CancelTimer does nothing either.
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(ms, timeoutId, this);
}

void CExtMediumCtrl::CancelTimer(std::uint16_t timeoutId) {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(timeoutId, this);
}

void CExtMediumCtrl::Rearm(std::uint16_t timeoutId, std::uint32_t ms) {
    CancelTimer(timeoutId);
    Schedule(timeoutId, ms);
}

// Takes over the event: it is deleted here when there is no target or the target refuses it, so
// callers must not touch it afterwards. A null event from a failed allocation is dropped.
void CExtMediumCtrl::Send(RtReactive* target, RtEvent* event) {
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateDefaultEvent(event)) delete event;
}

// Until SetGraphicSysMgr has been called there is no target, and Send deletes the event.
void CExtMediumCtrl::SendToManager(RtEvent* event) { Send(itsCGraphicSysMgr, event); }

void CExtMediumCtrl::SendToSupervisor(RtEvent* event) { Send(GetItsISupervisor(), event); }

std::uint8_t CExtMediumCtrl::DisplayLanguage() const {
    // The block is read at each call, so a changed language takes effect with the next text.
    // Without a block the choice falls back to English.
    return vt::params::DisplayLanguage(language != nullptr ? language->language : vt::params::kEnglish);
}

const char16_t* CExtMediumCtrl::Text(std::uint16_t id, bool logLanguage) const {
    const vt::params::Language chosen =
        logLanguage ? vt::params::DisplayLanguage(language != nullptr ? language->logLanguage : vt::params::kEnglish)
                    : DisplayLanguage();
    return vt::params::GuiText(chosen, id).data();
}
