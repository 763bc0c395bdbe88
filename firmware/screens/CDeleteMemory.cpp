/*
 * Runs the questions and the two deletions as a state machine. DispatchEvent accepts only the
 * events and timeouts that fit the current state and returns 1 for those it handled, 0 for the
 * rest. Other objects are mostly reached by events passed through Send, and the partners answer
 * with evReportsDeleted and evMemoryDeleted. Show merely posts an event, so a request made outside
 * Idle is dropped by the state check.
 */
#include "firmware/screens/CDeleteMemory.hpp"

#include <iterator>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CMessageDlg2.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"

CDeleteMemory::CDeleteMemory(const vt::params::ModuleFormat* formatBlock, CBasicWindow* const* activeWindow,
                             std::uint8_t allocTag, RtThread* thread)
    : RtReactive(thread), format(formatBlock) {
    cMsg = TaggedNewObject<CMessageDlg2>("CDeleteMemory::cMsg", allocTag, kLargeWidth, kLargeHeight, kSmallWidth,
                                         kSmallHeight, formatBlock, activeWindow, "cDeleteMemory->cMsg", allocTag,
                                         static_cast<RtReactive*>(this));
    itsCMessageDlg2 = cMsg;
    if (cMsg != nullptr) cMsg->SetDialogRef(&itsCMessageDlg2);
}

CDeleteMemory::~CDeleteMemory() {
    GuiLockGuard lock;
    // Cancels by range, so the timeout ids must stay consecutive from kStartTimeout to
    // kReportsDoneTimeout; an id outside it could still fire for a destroyed object.
    if (RtThread* thread = GetThread())
        for (std::uint16_t id = kStartTimeout; id <= kReportsDoneTimeout; ++id) thread->CancelTimeout(id, this);
    // The box resets this pointer when it goes, so one that has already gone is not deleted again.
    // A box still attached to a window is taken out of it first.
    if (itsCMessageDlg2 != nullptr) {
        if (itsCMessageDlg2->Parent() != nullptr) itsCMessageDlg2->Parent()->Remove(itsCMessageDlg2, false);
        delete itsCMessageDlg2;  // clears itsCMessageDlg2
    }
    cMsg = nullptr;
    itsCMessageDlg2 = nullptr;
    itsGraphicSysMgr = nullptr;
}

void CDeleteMemory::EnterDefaultState() { To(State::Idle); }

void CDeleteMemory::Show() {
    auto* event = new (std::nothrow) evShowDeleteMemory();
    Send(this, event);
}

// Takes over the event in every case: it is deleted here if there is no target or the target
// refuses it. Callers can therefore pass a failed allocation or a missing partner without a check,
// and must not touch the event afterwards.
void CDeleteMemory::Send(RtReactive* target, RtEvent* event) {
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

RtReactive* CDeleteMemory::ProgressDialog() {
    IProgressDlg* dialog = GetItsIProgressDlg();
    return dialog != nullptr ? static_cast<RtReactive*>(dialog) : nullptr;
}

// All texts share one member buffer, so the returned pointer shows the new text after the next
// call.
const char16_t* CDeleteMemory::Text(std::uint16_t id) {
    CopyGuiText(text, std::size(text), format, id);
    return text;
}

void CDeleteMemory::Schedule(std::uint16_t id, std::uint32_t ms) {
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(ms, id, this);
}

void CDeleteMemory::Unschedule(std::uint16_t id) {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(id, this);
}

void CDeleteMemory::Step() { Send(ProgressDialog(), new (std::nothrow) evProgressDlgStepBy(1)); }

// The answer comes back as evYes or evNo, which the Asking state waits for.
void CDeleteMemory::AskDeleteMemory() {
    if (cMsg == nullptr) return;
    cMsg->ShowMessage(
        Text(kTextAsk), u"", CMessageDlg::kConfirmation, CMessageDlg::kYesNo, CMessageDlg::kDefaultNo,
        format != nullptr ? vt::params::DisplayLanguage(vt::format::Load(format->language)) : vt::params::kEnglish,
        false);
}

// These buttons are answered with evReturn and evEscape, not evYes and evNo; other buttons here
// would need other cases in the Confirming state.
void CDeleteMemory::AskFinalConfirmation() {
    if (cMsg == nullptr) return;
    cMsg->ShowMessage(
        Text(kTextConfirm), u"", CMessageDlg::kConfirmation, CMessageDlg::kCancelOk, CMessageDlg::kDefaultCancel,
        format != nullptr ? vt::params::DisplayLanguage(vt::format::Load(format->language)) : vt::params::kEnglish,
        false);
}

// Both questions end here on refusal. The caller has stored Idle already, so a new request can be
// accepted.
void CDeleteMemory::Cancel() {
    if (cMsg != nullptr && cMsg->IsShown()) cMsg->Close();
    Send(itsGraphicSysMgr, new (std::nothrow) evReturnToLastWindow());
}

// The lists that showed the deleted data are emptied before the device goes
// back to its last screen and restarts.
void CDeleteMemory::Finish() {
    if (itsGraphicSysMgr != nullptr)
        for (const std::uint16_t kind : {0, 1, 10}) itsGraphicSysMgr->ClearDisplayedData(kind);
    Send(ProgressDialog(), new (std::nothrow) evProgressDlgHide());
    Send(itsGraphicSysMgr, new (std::nothrow) evReturnToLastWindow());
    // The restart is requested on two paths, an event to the main manager and a direct call to the
    // front panel; either is skipped if its object is absent.
    if (IMainSysMgr* main = GetItsIMainSysMgr()) Send(main, new (std::nothrow) evReset(1));
    if (IFrontPanel* panel = GetFrontPanel()) panel->RequestRestart();
}

int CDeleteMemory::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    const State current = GetState();
    if (eventId == kRtTimeoutEventId) {
        const auto* timeout = static_cast<const RtTimeout*>(GetCurrentEvent());
        if (!IsShutdownPending()) return 0;
        const std::uint16_t id = timeout->GetTimeoutId();
        // Must come before the branches, since some of them schedule the same id again and a later
        // cancel would remove the new timeout.
        Unschedule(id);
        // State and id have to match together. A reports timeout that arrives late, in
        // ReportsDeleted, finds no branch and returns 0.
        if (current == State::Starting && id == kStartTimeout) {
            Send(GetItsIMeasurementSysMgr(), new (std::nothrow) evDeleteReports());
            Step();
            Schedule(kReportsTimeout, kReportsMs);
            To(State::DeletingReports);
        } else if (current == State::DeletingReports && id == kReportsTimeout) {
            // Only moves the progress on and arms the same timeout again; the state is left
            // through evReportsDeleted.
            Step();
            Schedule(kReportsTimeout, kReportsMs);
        } else if (current == State::ReportsDeleted && id == kReportsDoneTimeout) {
            Send(GetItsIStorageSysMgr(), new (std::nothrow) evDeleteMemory());
            Step();
            Schedule(kMemoryTimeout, kShortMs);
            To(State::DeletingMemory);
        } else if (current == State::DeletingMemory && id == kMemoryTimeout) {
            // Same pattern as for the reports, at the shorter interval, with evMemoryDeleted as
            // the way out.
            Step();
            Schedule(kMemoryTimeout, kShortMs);
        } else if (current == State::MemoryDeleted && id == kEndTimeout) {
            To(State::Idle);
            Finish();
        } else {
            return 0;
        }
        return 1;
    }
    switch (current) {
        case State::Idle:
            // Without both partners no deletion could be asked for or answered.
            if (eventId != evShowDeleteMemory::kId || GetItsIMeasurementSysMgr() == nullptr ||
                GetItsIStorageSysMgr() == nullptr)
                return 0;
            AskDeleteMemory();
            To(State::Asking);
            return 1;
        case State::Asking:
            if (eventId == evYes::kId) {
                AskFinalConfirmation();
                To(State::Confirming);
                return 1;
            }
            if (eventId == evNo::kId) {
                To(State::Idle);
                Cancel();
                return 1;
            }
            return 0;
        case State::Confirming:
            if (eventId == evEscape::kId) {
                To(State::Idle);
                Cancel();
                return 1;
            }
            if (eventId == evReturn::kId) {
                // The dialog is initialised before it is shown. If there is none, Send discards
                // these events and the flow goes on without a display.
                Send(ProgressDialog(),
                     new (std::nothrow) evProgressDlgInit(0, Text(kTextProgress), nullptr, 0, kProgressMaximum, 0, 0));
                Send(ProgressDialog(), new (std::nothrow) evProgressDlgShow());
                Schedule(kStartTimeout, kShortMs);
                To(State::Starting);
                return 1;
            }
            return 0;
        case State::DeletingReports:
            if (eventId != evReportsDeleted::kId) return 0;
            // Stops the repeating progress timeout before the next pause starts. A second
            // evReportsDeleted then meets ReportsDeleted and is ignored.
            Unschedule(kReportsTimeout);
            Step();
            Schedule(kReportsDoneTimeout, kShortMs);
            To(State::ReportsDeleted);
            return 1;
        case State::DeletingMemory:
            if (eventId != evMemoryDeleted::kId) return 0;
            Unschedule(kMemoryTimeout);
            // Sets the end position outright, because the number of single steps depends on how
            // long the deletions took.
            Send(ProgressDialog(), new (std::nothrow) evProgressDlgPosition(kProgressMaximum));
            Schedule(kEndTimeout, kShortMs);
            To(State::MemoryDeleted);
            return 1;
        // Starting, ReportsDeleted and MemoryDeleted take timeouts only, so other events, a new
        // request among them, are ignored there.
        default:
            return 0;
    }
}
