/*
 * Runs a small progress window from events: DispatchEvent turns an event into calls on the text
 * lines and the bar and moves the chart between hidden and shown. While hidden it takes only Init
 * and Show; while shown, Init also hides the window, so a job sends Init first and Show after it.
 * Range, position and texts stay in the object and its parts, so what Init sets is there when Show
 * adds the window. The setters take the GUI lock themselves, even when called from a handler that
 * holds it, so the lock must nest.
 */
#include "firmware/screens/CProgressDlg.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CProgressBar.hpp"
#include "firmware/screens/CStdDialog.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
// The window heights and PlaceParts both build on this row height, so they must change together.
constexpr int kFontHeight = 26;
constexpr uint16_t kPromptStyle = 0x4041;
constexpr uint16_t kBarStyle = 0x402;
constexpr uint8_t kWindowFill = 245;
// Zero, the initial value of state, is neither of these: it reads as NotStarted, and DispatchEvent
// ignores events until EnterDefaultState has run.
constexpr int32_t kHidden = 1, kShown = 2;

// Two lines give 2 * 26 + 48 = 100, one line gives 26 + 40 = 66; the difference of 34 is one text
// row and its gap of 8.
int TwoLineHeight() { return 2 * kFontHeight + 48; }
int OneLineHeight() { return kFontHeight + 40; }
}  // namespace

CProgressDlg::CProgressDlg(uint16_t width, uint16_t style, CBasicWindow* const* active, uint8_t tagFlag,
                           RtThread* thread)
    : RtReactive(thread), CGuiDecoratedWindow(style), activeWindow(active) {
    Build(width, tagFlag);
}

CProgressDlg::~CProgressDlg() {
    // The timeout goes first, so that none is left to fire for a destroyed object; the window then
    // leaves the presentation and its queued messages are purged before the parts are deleted.
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kStepTimeoutId, this);
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    PurgeQueuedMessages(this);
    DeletePart(this, cMsg);
    DeletePart(this, cMsg2);
    DeletePart(this, cPgb);
}

void CProgressDlg::Build(uint16_t width, uint8_t tagFlag) {
    GuiLockGuard lock;
    PlaceAt(0, 0, width, TwoLineHeight());
    // Client is known only after the first placement, so the width is corrected in a second one:
    // the client width less 18 must be a multiple of 20. A client width of 580 leaves 562 % 20 =
    // 2, so the window is placed again 2 narrower.
    if (const int r = (Client.Width() - 18) % 20; r != 0) PlaceAt(0, 0, width - r, TwoLineHeight());
    Colors[0] = kWindowFill;
    cMsg = TaggedNewObject<GuiPrompt>("cProgressDlg::cMsg", tagFlag, GuiArea(0, 0, 0, 0), u"", static_cast<uint16_t>(0),
                                      kPromptStyle);
    cMsg2 = TaggedNewObject<GuiPrompt>("cProgressDlg::cMsg2", tagFlag, GuiArea(0, 0, 0, 0), u"",
                                       static_cast<uint16_t>(0), kPromptStyle);
    for (GuiPrompt* line : {cMsg, cMsg2}) {
        // A part that could not be created stays null, and the layout and the setters check for
        // that.
        if (!line) continue;
        line->SetFont(&FontText26);
        line->MakeCopy();
        Add(line, false);
    }
    cPgb = TaggedNewObject<CProgressBar>("cProgressDlg::cPgb", tagFlag, GuiArea(0, 0, 0, 0), kBarStyle, 0, 100, 0);
    if (cPgb) {
        cPgb->Colors[0] = 15;
        Add(cPgb, false);
    }
    PlaceParts();
    CenterWindowOnScreen(this);
    autoStep = 0;
}

// The lines and the bar as the line count wants them.
void CProgressDlg::PlaceParts() {
    const int l = Client.Left + 8, r = Client.Right - 8, t = Client.Top;
    if (cMsg) cMsg->Resize(GuiArea(l, t + 8, r, t + 8 + kFontHeight));
    if (twoLines) {
        if (cMsg2) cMsg2->Resize(GuiArea(l, t + 16 + kFontHeight, r, t + 16 + 2 * kFontHeight));
        if (cPgb) cPgb->Resize(GuiArea(l, t + 24 + 2 * kFontHeight, r, t + 38 + 2 * kFontHeight));
    } else if (cPgb) {
        cPgb->Resize(GuiArea(l, t + 16 + kFontHeight, r, t + 30 + kFontHeight));
    }
}

void CProgressDlg::SetLineCount(bool two) {
    GuiLockGuard lock;
    const uint8_t wanted = two ? 1 : 0;
    if (wanted != twoLines) {
        const int width = Full.Width();
        // Must be set before PlaceParts, which picks the layout from it.
        twoLines = wanted;
        // The right and bottom edges of an area are inclusive, hence the - 1 on both.
        Resize(GuiArea(Full.Left, Full.Top, Full.Left + width - 1,
                       Full.Top + (two ? TwoLineHeight() : OneLineHeight()) - 1));
        PlaceParts();
        if (cMsg2) {
            // The second line is only attached or detached, never deleted here, so it can come
            // back later; the parent checks prevent adding or removing it twice.
            if (two && cMsg2->Parent() != this) Add(cMsg2, false);
            if (!two && cMsg2->Parent() == this) Remove(cMsg2, false);
        }
        CenterWindowOnScreen(this);
    }
}

void CProgressDlg::Init(bool two, const char16_t* text1, const char16_t* text2, int32_t min, int32_t max, int32_t pos,
                        bool step) {
    GuiLockGuard lock;
    if (cMsg) cMsg->SetText(text1 ? text1 : u"");
    if (cMsg2) cMsg2->SetText(text2 && two ? text2 : u"");
    position = pos;
    minimum = min;
    maximum = max;
    autoStep = step ? 1 : 0;
    // Takes effect at the next ScheduleStep; Init itself starts no timer.
    timerPeriod = step ? kAutoStepPeriod : kIdlePeriod;
    if (cPgb) {
        // SetRange puts the bar's value at the minimum, so SetValue has to follow it. Neither
        // draws, as the window may still change its size below.
        cPgb->SetRange(min, max, false);
        cPgb->SetValue(pos, false);
    }
    SetLineCount(two);
}

void CProgressDlg::SetPosition(int32_t value) {
    GuiLockGuard lock;
    position = value;
    // position keeps the value as given; the bar is redrawn at once only when a screen exists and
    // the window is visible.
    if (cPgb) cPgb->SetValue(value, GuiThing::Screen() != nullptr && IsVisible());
}

void CProgressDlg::StepBy(int32_t n) {
    // Wraps past the maximum, so a job of unknown length can step for ever;
    // the sum is taken wide so that no step overflows.
    const int64_t next = static_cast<int64_t>(position) + n;
    // In a range of 0 to 100, position 100 plus 1 gives 101 and goes back to 0; 95 plus 20 also
    // lands on 0, as the excess is dropped. Reaching exactly 100 does not wrap. A negative step is
    // bounded only by INT32_MIN.
    SetPosition(next > maximum ? minimum : static_cast<int32_t>(next < INT32_MIN ? INT32_MIN : next));
}

void CProgressDlg::SetMessage1(const char16_t* text) {
    GuiLockGuard lock;
    if (cMsg) cMsg->SetText(text ? text : u"");
    if (GuiThing::Screen() && IsVisible()) {
        Invalidate(Full);
        Draw();
    }
}

void CProgressDlg::SetMessage2(const char16_t* text) {
    GuiLockGuard lock;
    if (cMsg2) cMsg2->SetText(text ? text : u"");
    if (GuiThing::Screen() && IsVisible()) {
        Invalidate(Full);
        Draw();
    }
}

void CProgressDlg::Notify(RtEvent* event) {
    IGraphicSysMgr* manager = GetItsIGraphicSysMgr();
    // The event is still owned here when there is no manager or GenerateEvent returns false, so it
    // is deleted; after a true result it must not be touched again.
    if (!manager || !manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CProgressDlg::Show() {
    Notify(new evGraphicProgressDlgShow);
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation()) pm->Add(this, true);
}

void CProgressDlg::Hide() {
    Notify(new evGraphicProgressDlgHide);
    GuiLockGuard lock;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (!pm) return;
    if (Parent() == pm) pm->Remove(this, false);
    // Redraws the whole presentation, because the area the window covered has to be painted again.
    pm->Invalidate(pm->Full);
    pm->Draw();
}

void CProgressDlg::ClearSoftKeys() {
    GuiLockGuard lock;
    // The pointer is read through on every call, so the keys cleared are those of the screen in
    // front at that moment.
    CBasicWindow* front = activeWindow ? *activeWindow : nullptr;
    if (!front) return;
    for (uint8_t i = 0; i < 4; ++i) front->SetSoftKey(i, 0, true, 0, 8, false);
    if (GuiThing::Screen()) {
        front->Invalidate(front->Full);
        front->Draw();
    }
}

int32_t CProgressDlg::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const int32_t result = CGuiDecoratedWindow::Message(msg);
    // Runs after the base class has handled the focus change, and through the virtual method, so a
    // derived dialog clears the keys of its own screen.
    if (msg->Type == GuiMsg::GainFocus) ClearSoftKeys();
    return result;
}

bool CProgressDlg::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CProgressDlg::EnterDefaultState() { state = kHidden; }

CProgressDlg::ChartState CProgressDlg::State() const {
    switch (state.load()) {
        case kHidden:
            return ChartState::Hidden;
        case kShown:
            return ChartState::Shown;
        default:
            return ChartState::NotStarted;
    }
}

void CProgressDlg::CancelStep() {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kStepTimeoutId, this);
}

void CProgressDlg::ScheduleStep() {
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(timerPeriod, kStepTimeoutId, this);
}

// Cancelling before scheduling keeps a single step timeout pending. The position, step and text
// events call this, so the period counts from the job's last update.
void CProgressDlg::Rearm() {
    CancelStep();
    ScheduleStep();
}

int CProgressDlg::DispatchEvent(int16_t eventId) {
    GuiLockGuard lock;
    RtEvent* event = GetCurrentEvent();
    if (state == kHidden) {
        if (eventId == evProgressDlgShow::kId) {
            Show();
            ScheduleStep();
            state = kShown;
            return 1;
        }
        if (eventId == evProgressDlgInit::kId) {
            const auto* init = static_cast<const evProgressDlgInit*>(event);
            Init(init->showSecondLine != 0, init->text1, init->text2, static_cast<int32_t>(init->minimum),
                 static_cast<int32_t>(init->maximum), static_cast<int32_t>(init->position), init->autoStep != 0);
            return 1;
        }
        return 0;
    }
    // Reached with a state that is not hidden; anything but shown means the chart has not started.
    if (state != kShown) return 0;
    switch (eventId) {
        case kRtTimeoutEventId: {
            const auto* timeout = static_cast<const RtTimeout*>(event);
            if (timeout->GetTimeoutId() != kStepTimeoutId || !autoStep || !IsShutdownPending()) return 0;
            Rearm();
            StepBy(1);
            return 1;
        }
        case evProgressDlgPosition::kId:
            Rearm();
            SetPosition(static_cast<int32_t>(static_cast<const evProgressDlgPosition*>(event)->position));
            return 1;
        case evProgressDlgStepBy::kId:
            Rearm();
            StepBy(static_cast<int32_t>(static_cast<const evProgressDlgStepBy*>(event)->step));
            return 1;
        case evProgressDlgSetMsg1::kId:
            Rearm();
            SetMessage1(static_cast<const evProgressDlgSetMsg1*>(event)->text);
            return 1;
        case evProgressDlgSetMsg2::kId:
            Rearm();
            SetMessage2(static_cast<const evProgressDlgSetMsg2*>(event)->text);
            return 1;
        case evProgressDlgShow::kId:
            CancelStep();
            Show();
            ScheduleStep();
            return 1;
        case evProgressDlgInit::kId: {
            CancelStep();
            const auto* init = static_cast<const evProgressDlgInit*>(event);
            Init(init->showSecondLine != 0, init->text1, init->text2, static_cast<int32_t>(init->minimum),
                 static_cast<int32_t>(init->maximum), static_cast<int32_t>(init->position), init->autoStep != 0);
            // A new job's data does not appear in the old window: it closes and waits for the next
            // Show, which also starts the timer with the new period.
            Hide();
            state = kHidden;
            return 1;
        }
        case evProgressDlgHide::kId:
            CancelStep();
            Hide();
            state = kHidden;
            return 1;
        default:
            return 0;
    }
}
