/*
 * Fills a fixed set of rows from a log and shows them in a vertical list. Show stores the log and
 * calls Reload, which empties the list through Clear and then reads entry by entry; the Update key
 * takes the same path again, while hiding the window clears the rows but keeps the log pointer.
 * The rows are members of the screen and are only lent to the list, so they are reused and not
 * allocated per entry. Handlers call each other with the GUI lock held, so the lock has to be
 * re-entrant.
 */
#include "firmware/screens/CDispLog.hpp"

#include "firmware/core/ILog.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"

namespace {
constexpr uint16_t kListStyle = 2;
constexpr uint16_t kRowStyle = 0x8001;
}  // namespace

CDispLog::CDispLog(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                   const char* name, uint8_t tagFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    GuiLockGuard lock;
    const GuiArea area(Client.Left, Client.Top + HeaderHeight(), Client.Right, Client.Bottom - BottomHeight());
    cList = MakeScreenList<CVertList>(this, "cDispLog::cList", tagFlag, area, kListStyle);
    const int fontHeight = FontText26.Height;
    oneLineHeight = static_cast<uint16_t>(fontHeight + 3);
    twoLineHeight = static_cast<uint16_t>(2 * fontHeight + 3);
    const int listWidth = cList ? cList->Client.Width() : 0;
    // Bottom edges are inclusive, hence the -1: a font height of 26 gives row heights of 29 and 55
    // and areas that end at 28 and 54.
    const GuiArea one(0, 0, listWidth, oneLineHeight - 1), two(0, 0, listWidth, twoLineHeight - 1);
    for (int i = 0; i < kRows; ++i) {
        rows[i].SetAreas(one, two);
        rows[i].SetFormat(Format());
        rows[i].SetFont(&FontText26);
        rows[i].SetRowStyle(kRowStyle);
        rows[i].SetId(static_cast<uint16_t>(i + 1));
    }
}

CDispLog::~CDispLog() {
    GuiLockGuard lock;
    // Messages still waiting for this window are dropped first, as they would otherwise reach a
    // destroyed object.
    PurgeQueuedMessages(this);
    DeleteListWithRows(this, cList, rows);
    log = nullptr;
}

void CDispLog::Show(ILog* shown, const char16_t* title) {
    GuiLockGuard lock;
    SetHeaderText(0, title ? title : u"", false);
    // The screen does not own the log, which must outlive its use here: Reload and the Delete key
    // go on using the pointer. Null is allowed and gives an empty list.
    log = shown;
    Reload();
}

void CDispLog::Clear() {
    GuiLockGuard lock;
    for (CDispLogItem& row : rows) {
        if (!row.IsUsed()) continue;
        // A row is taken out only if this list is its parent, because Reload marks rows as used
        // even when the list could not be created.
        if (cList && row.Parent() == cList) cList->Remove(&row, false);
        row.SetUsed(false);
        row.SetSelected(false, false);
    }
    usedCount = 0;
    if (cList) {
        cList->UpdateScrollBars();
        cList->InvalidateClient();
    }
}

void CDispLog::Reload() {
    GuiLockGuard lock;
    Clear();
    if (!log) return;
    uint32_t number = 0;
    char dateTime[ILog::kDateTimeCapacity] = {};
    char text[ILog::kTextCapacity] = {};
    uint8_t more = 0;
    auto take = [&] {
        // The reader's texts are cut at their buffers whatever it wrote.
        dateTime[sizeof dateTime - 1] = '\0';
        text[sizeof text - 1] = '\0';
        // The index stays in range because Clear has set usedCount to 0 and the loop below tests
        // it before each further read; after row 99 no other entry is read.
        CDispLogItem& row = rows[usedCount++];
        row.SetLine(number, dateTime, text, false);
        row.SetUsed(true);
        if (cList) cList->Add(&row, false);
    };
    if (log->ReadFirstFields(0, &number, dateTime, text, &more)) {
        take();
        while (more && usedCount < kRows && log->ReadNextFields(0, &number, dateTime, text, &more)) take();
    }
    if (cList) {
        // Rows stand in reading order, so index 0 is the entry the log delivered first.
        if (usedCount > 0) cList->SelectIndex(0);
        cList->UpdateScrollBars();
    }
}

void CDispLog::SetSoftKeys() {
    GuiLockGuard lock;
    SetSoftKey(0, kEscCode, true, kFieldText, kFieldFill, false);
    SetSoftKey(1, kDeleteCode, true, kFieldText, kFieldFill, false);
    SetSoftKey(2, kUpdateCode, true, kFieldText, kFieldFill, false);
    // Code 0 matches no case in OnSoftKey, so the fourth key does nothing.
    SetSoftKey(3, 0, true, kUnavailableText, kUnavailableFill, false);
}

void CDispLog::RedrawAll() {
    // Nothing is drawn before there is a screen and a parent. The lock is not taken here;
    // OnSoftKey, the caller, holds it.
    if (!GuiThing::Screen() || !Parent()) return;
    Invalidate(Full);
    Draw();
}

void CDispLog::OnUp() {
    if (cList) cList->SelectPrevious(1);
}

void CDispLog::OnDown() {
    if (cList) cList->SelectNext(1);
}

void CDispLog::OnLeft(uint32_t steps) {
    if (cList) cList->SelectPrevious(steps);
}

void CDispLog::OnRight(uint32_t steps) {
    if (cList) cList->SelectNext(steps);
}

void CDispLog::OnSoftKey(uint16_t key) {
    GuiLockGuard lock;
    switch (SoftKeyCode(key)) {
        case kEscCode:
        case kCloseCode:
            // The qualified call goes straight to CBasicWindow and bypasses overrides of OnEscape
            // in classes derived from it.
            CBasicWindow::OnEscape();
            break;
        case kDeleteCode:
            // The log is emptied before the rows, and without a log only the rows go. The list is
            // not read again, so an entry posted after this shows up only with the next Reload.
            if (log) log->Clear();
            Clear();
            RedrawAll();
            break;
        case kUpdateCode:
            Reload();
            RedrawAll();
            break;
        default:
            break;
    }
}

int32_t CDispLog::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    if (msg->Type == GuiMsg::Hide) {
        // The base class handles the hiding while the rows are still in the list; its result is
        // kept and returned after they are cleared.
        const int32_t result = CStdWindow::Message(msg);
        // The rows are read again by the next Show.
        Clear();
        return result;
    }
    return CStdWindow::Message(msg);
}
