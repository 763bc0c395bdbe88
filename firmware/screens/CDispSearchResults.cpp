/*
 * Shows search hits in a fixed set of row objects that belong to the window and are lent to a list
 * while they hold an entry. AddResult fills the next free row, and Clear detaches and blanks the
 * used ones, so the same rows serve page after page. User actions leave as events: to the owner
 * for closing or jumping to a time, to the linked engine for more results or the end of the
 * search. Methods that change the rows' content hold the GUI lock while they do so.
 */
#include "firmware/screens/CDispSearchResults.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"

namespace {
constexpr uint16_t kListStyle = 2;
constexpr uint8_t kWindowFill = 7;
}  // namespace

CDispSearchResults::CDispSearchResults(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                                       const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    GuiLockGuard lock;
    const vt::params::ModuleFormat* fmt = Format();
    // The header field shows the buffer itself: it lives as long as the window.
    CopyGuiText(title, std::size(title), fmt, kTitleTextId);
    SetHeaderText(0, title, false);
    Colors[0] = kWindowFill;
    const GuiArea area(Client.Left + 5, Client.Top + HeaderHeight() + 8, Client.Right - 5,
                       Client.Bottom - BottomHeight() - 8);
    cList = MakeScreenList<CEventList>(this, "cDispSearchResults::cList", tagFlag, area, kListStyle);
    rowHeight = static_cast<uint16_t>(FontText26.Height + 1);
    PrepareResultRows(rows, cList, rowHeight, fmt);
}

CDispSearchResults::~CDispSearchResults() {
    GuiLockGuard lock;
    // Runs first so that no message already queued for this window reaches it while its parts are
    // being taken down.
    PurgeQueuedMessages(this);
    // The rows are members, not separate heap objects, so the list must let go of them before
    // their own destructors run after this body.
    DeleteListWithRows(this, cList, rows);
    CleanUpRelations();
}

void CDispSearchResults::LinkItsCSearchEngine(CSearchEngine* engine) {
    // The new engine gets its back pointer before the old one loses its own. Linking the same
    // engine again skips the second step, which would otherwise wipe the pointer just stored.
    if (engine) engine->StoreItsCDispSearchResults(this);
    if (itsCSearchEngine && itsCSearchEngine != engine) itsCSearchEngine->StoreItsCDispSearchResults(nullptr);
    itsCSearchEngine = engine;
}

void CDispSearchResults::CleanUpRelations() {
    // An engine that has since been linked to another window keeps that link, because its back
    // pointer is cleared only while it still names this window.
    if (itsCSearchEngine && itsCSearchEngine->GetItsCDispSearchResults() == this)
        itsCSearchEngine->StoreItsCDispSearchResults(nullptr);
    itsCSearchEngine = nullptr;
}

void CDispSearchResults::AddResult(const TEventEntry& record, const TEventAttachment* attachment) {
    GuiLockGuard lock;
    // The signed cast turns a time with the top bit set into a negative one, so it is dropped
    // along with zero. The count check keeps the index below inside the array: with 14 entries the
    // next goes into rows[14], with 15 nothing is added.
    if (static_cast<int64_t>(record.time) <= 0 || resultCount >= kRows) return;
    CSearchItem& row = rows[resultCount++];
    row.SetEvent(record, attachment, false);
    row.SetUsed(true);
    if (cList) {
        cList->AddToEnd(&row, false);
        cList->UpdateScrollBars();
    }
}

void CDispSearchResults::Clear(bool redraw) {
    GuiLockGuard lock;
    static const TEventEntry kBlankRecord{};
    // Goes by each row's used flag, not by resultCount, and detaches a row before blanking it, so
    // the list is not left holding an empty entry.
    for (CSearchItem& row : rows) {
        if (!row.IsUsed()) continue;
        if (cList && row.Parent() == cList) cList->Remove(&row, false);
        row.SetEvent(kBlankRecord, nullptr, false);
        row.SetUsed(false);
    }
    resultCount = 0;
    if (cList) cList->UpdateScrollBars();
    // Painting needs both a parent and a screen; without them the page is still emptied, just not
    // redrawn.
    if (redraw && Parent() && GuiThing::Screen()) {
        InvalidateClient();
        Draw();
    }
}

void CDispSearchResults::UpdateColumns() {
    GuiLockGuard lock;
    // Comes before the early returns, so the page is emptied even when the format is missing or
    // the width has not changed.
    Clear(false);
    const vt::params::ModuleFormat* fmt = Format();
    if (!fmt || !cList) return;
    const int width = CEventItem::SampleTimeWidth(*fmt);
    // timeWidth starts at -1, so a first measured width of, say, 120 differs and sets the columns.
    // A later call that measures 120 again leaves them alone.
    if (width == timeWidth) return;
    timeWidth = static_cast<int16_t>(width);
    cList->SetColumns(0, static_cast<uint16_t>(width));
    for (CSearchItem& row : rows)
        row.SetColumns(cList->Client.Left, static_cast<uint16_t>(cList->GetWidth()), 0, static_cast<uint16_t>(width));
}

void CDispSearchResults::SelectFirst() {
    if (cList && resultCount > 0) cList->SelectIndex(0);
}

void CDispSearchResults::SetSoftKeys() {
    GuiLockGuard lock;
    // A full page keeps its selection; a shorter one starts at the top.
    if (SetResultPageSoftKeys(*this, resultCount, kRows)) SelectFirst();
}

void CDispSearchResults::SendToOwner(RtEvent* event) {
    RtReactive* manager = GetOwner();
    // The event changes hands only if GenerateEvent accepts it. With no owner, or on refusal, it
    // is deleted here, so callers must not touch it afterwards.
    if (!manager || !manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CDispSearchResults::SendToEngine(RtEvent* event) {
    RtReactive* engine = itsCSearchEngine;
    if (!engine || !engine->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// The rows are not cleared here; that happens when the Hide message arrives.
void CDispSearchResults::Close() {
    SendToOwner(new evReturnToLastVisualisation);
    SendToEngine(new evSearchEventEnd);
}

void CDispSearchResults::GoTo() {
    GuiLockGuard lock;
    // The time event is sent before Close sends the return event, so the owner is offered the
    // target time first. With nothing selected the screen simply closes.
    if (const auto* row = cList ? static_cast<const CSearchItem*>(cList->GetSelected()) : nullptr)
        SendToOwner(new evSearchTime(static_cast<uint64_t>(row->GetTime()), row->GetDstFlag()));
    Close();
}

void CDispSearchResults::Next() {
    // Without an engine nothing could fill the next page: the page stays.
    if (!itsCSearchEngine) return;
    // Emptying must precede the request because AddResult appends at resultCount: on a full page
    // the count would still be 15 and each new entry would be dropped.
    Clear(true);
    SendToEngine(new evSearchMore);
}

void CDispSearchResults::OnUp() {
    if (cList) cList->SelectPrevious(1);
}

void CDispSearchResults::OnDown() {
    if (cList) cList->SelectNext(1);
}

void CDispSearchResults::OnLeft(uint32_t steps) {
    if (cList) cList->SelectPrevious(steps);
}

void CDispSearchResults::OnRight(uint32_t steps) {
    if (cList) cList->SelectNext(steps);
}

void CDispSearchResults::OnSoftKey(uint16_t key) {
    switch (SoftKeyCode(key)) {
        case kEscCode:
        case kCloseCode:
            Close();
            break;
        case kGoToCode:
            GoTo();
            break;
        case kNextCode:
            Next();
            break;
        default:
            break;
    }
}

void CDispSearchResults::Refresh() {
    GuiLockGuard lock;
    SelectFirst();
}

int32_t CDispSearchResults::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const int32_t result = CStdWindow::Message(msg);
    // The base class has handled the message by now. Hiding empties the rows without painting, and
    // showing selects the first entry if there is one.
    if (msg->Type == GuiMsg::Hide) Clear(false);
    if (msg->Type == GuiMsg::Show) SelectFirst();
    return result;
}
