/*
 * Runs the cyclic header update of a screen as a small state chart. A start event redraws the
 * window and arms a timeout of one period; an accepted expiry calls Update and arms the next one,
 * until a stop event returns the chart to idle. The toolkit's messages tie in from the other side:
 * Show refreshes the header at once, Hide posts the stop event to the chart. The user and memory
 * items rotate their texts by tick counters that all instances share, so a rotation carries on
 * across a change of screen.
 */
#include "firmware/screens/CStdWindow.hpp"

#include <cstring>
#include <iterator>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

std::atomic<uint16_t> CStdWindow::memoryTicks{0};
std::atomic<uint16_t> CStdWindow::userTicks{0};

namespace {
constexpr size_t kItemUnits = 17;  // 16 characters of a memory item text

// "SD: 42% ", "SD: -- ", "USB: 7% ", cut to 16 characters.
void FillText(char16_t* out, const char* prefix, int32_t level) {
    std::string text = prefix;
    // A level outside 0 to 100 is shown as dashes, so -1 gives "SD: -- ".
    text += level >= 0 && level <= 100 ? std::to_string(level) + "% " : std::string("-- ");
    size_t n = 0;
    for (; n + 1 < kItemUnits && n < text.size(); ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = u'\0';
}

bool InRange(int32_t level) { return level >= 0 && level <= 100; }
}  // namespace

CStdWindow::CStdWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                       const char* name, uint8_t ownerFlag, RtThread* thread)
    : RtReactive(thread), CBasicWindow(x, y, width, height, style, layout, name, ownerFlag) {}

CStdWindow::~CStdWindow() {
    CleanUpRelations();
    // The timeout is registered under this object's address, so it has to be withdrawn before the
    // object goes.
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kUpdateTimeoutId, this);
}

bool CStdWindow::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CStdWindow::EnterDefaultState() {
    rootSubState = 1;
    rootActiveState = 1;
    updateSubState = 0;
}

CStdWindow::ChartState CStdWindow::State() const {
    switch (rootSubState.load()) {
        case 1:
            return ChartState::Idle;
        case 2:
            return ChartState::Updating;
        default:
            return ChartState::NotStarted;
    }
}

// Each timeout covers a single period, so every pass through here arms the next one, with
// updatePeriod read anew.
void CStdWindow::EnterUpdating() {
    rootSubState = 2;
    rootActiveState = 3;
    updateSubState = 3;
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(updatePeriod, kUpdateTimeoutId, this);
}

void CStdWindow::LeaveUpdating() {
    updateSubState = 0;
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kUpdateTimeoutId, this);
}

// Returns 1 for a consumed event, else 0. Idle takes just the start event; before
// EnterDefaultState the sub-state is 0 and nothing is taken.
int CStdWindow::DispatchEvent(int16_t eventId) {
    GuiLockGuard lock;
    if (rootSubState == 1) {
        if (eventId != evStartUpdate::kId) return 0;
        Refresh();
        EnterUpdating();
        return 1;
    }
    if (rootSubState != 2) return 0;
    if (eventId == kRtTimeoutEventId) {
        const auto* timeout = static_cast<const RtTimeout*>(GetCurrentEvent());
        if (timeout->GetTimeoutId() != kUpdateTimeoutId || !IsShutdownPending()) return 0;
        // The next timeout is armed only after Update has returned, so the period counts from the
        // end of the work.
        LeaveUpdating();
        Update();
        EnterUpdating();
        return 1;
    }
    if (eventId == evStartUpdate::kId) {
        // A start while already updating withdraws the pending timeout first, then redraws and
        // begins a full new period.
        LeaveUpdating();
        Refresh();
        EnterUpdating();
        return 1;
    }
    if (eventId == evStopUpdate::kId) {
        LeaveUpdating();
        OnStopUpdate();
        rootSubState = 1;
        rootActiveState = 1;
        return 1;
    }
    return 0;
}

int32_t CStdWindow::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    if (msg->Type == GuiMsg::Hide) {
        auto* stop = new evStopUpdate;
        // An event that was not accepted is still owned here and has to be freed.
        if (!GenerateEvent(stop, RtOSEventGenerationParams())) delete stop;
    } else if (msg->Type == GuiMsg::Show) {
        colonPhase = 0;
        Update();
    }
    return CBasicWindow::Message(msg);
}

void CStdWindow::Refresh() {
    GuiLockGuard lock;
    RefreshContents();
    if (!GuiThing::Screen()) return;
    InvalidateClient();
    Draw();
}

void CStdWindow::Update() {
    GuiLockGuard lock;
    UpdateClock();
    UpdateUserItem();
    UpdateMemoryItem();
}

void CStdWindow::UpdateClock() {
    if (!HasClockField()) return;
    GuiPrompt* item = Header(clockIndex);
    if (!item) return;
    // These values are shown when no clock is connected; the colon then stays steady.
    uint16_t date[3] = {2005, 1, 1}, time[3] = {0, 0, 0};
    if (itsIClock) itsIClock->GetDateTime(date, time);
    const vt::params::ModuleFormat* fmt = Format();
    char datePattern[24], timePattern[24];
    NarrowPattern(datePattern, sizeof datePattern, fmt->datePattern);
    NarrowPattern(timePattern, sizeof timePattern, fmt->shortTimePattern);
    char16_t dateText[40] = {}, timeText[40] = {};
    FormatDatePatternW(dateText, std::size(dateText), datePattern, date[0], date[1], date[2]);
    FormatTimePatternW(timeText, std::size(timeText), timePattern, time[0], time[1], time[2], 0);
    if (itsIClock) {
        if (colonPhase == 0) {
            // Searches from the end down to index 1 and blanks the last colon: "12:34" becomes "12
            // 34" on one update and stays whole on the next, which makes it blink.
            for (size_t i = std::char_traits<char16_t>::length(timeText); i-- > 1;) {
                if (timeText[i] == u':') {
                    timeText[i] = u' ';
                    break;
                }
            }
        }
        colonPhase = colonPhase ? 0 : 1;
    }
    std::u16string text = dateText;
    text += u' ';
    text += timeText;
    SetHeaderText(static_cast<uint8_t>(clockIndex), text.c_str(), true);
}

void CStdWindow::UpdateUserItem() {
    if (!IsUserManagementActive() || !HasUserField()) return;
    const char16_t* text = u"";
    if (UserIdText()[0] != u'\0') {
        // Counts 1 to 4 show the name and 5 to 8 the id; at 8 the counter returns to 0, so the
        // cycle lasts eight updates. With an empty id the field is blanked and the counter stands
        // still.
        const uint16_t count = static_cast<uint16_t>(userTicks.load() + 1);
        if (count <= 4) {
            text = UserNameText();
            userTicks = count;
        } else {
            text = UserIdText();
            userTicks = count >= 8 ? 0 : count;
        }
    }
    SetHeaderText(static_cast<uint8_t>(userIndex), text, true);
}

void CStdWindow::UpdateMemoryItem() {
    if (!HasStatusField()) return;
    // Counts 1 to 3 show the notice, or the SD level if there is none, and 4 to 7 the SD level.
    // With a USB level, counts 8 to 12 show it; otherwise count 8 shows the notice again and
    // restarts the cycle.
    const uint16_t count = static_cast<uint16_t>(memoryTicks.load() + 1);
    memoryTicks = count;
    char16_t sdText[kItemUnits] = {}, usbText[kItemUnits] = {};
    FillText(sdText, "SD: ", GetMediumFill(1));
    const int32_t usbLevel = GetMediumFill(2);
    char16_t shown[kItemUnits] = {};
    auto noticeOrSd = [&] {
        PrepareNotice();
        const char16_t* notice = SymbolText();
        // Copies all 17 units whatever the text's length, so the notice buffer must be at least
        // that long; the last unit is then forced to be the terminator.
        std::memcpy(shown, notice[0] ? notice : sdText, sizeof shown);
        shown[kItemUnits - 1] = u'\0';
    };
    if (count <= 3) {
        noticeOrSd();
    } else if (count <= 7) {
        std::memcpy(shown, sdText, sizeof shown);
    } else if (!InRange(usbLevel)) {
        noticeOrSd();
        memoryTicks = 0;
    } else {
        FillText(usbText, "USB: ", usbLevel);
        std::memcpy(shown, usbText, sizeof shown);
        if (count >= 12) memoryTicks = 0;
    }
    SetHeaderText(static_cast<uint8_t>(statusIndex), shown, true);
}

void CStdWindow::ResetTickCounters() {
    memoryTicks = 0;
    userTicks = 0;
}
