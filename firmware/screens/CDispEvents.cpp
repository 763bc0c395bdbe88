/*
 * Keeps a fixed number of events in rows, each mirrored in the entry of the same index in a
 * persistent block, and shows them newest first. EnterDefaultState calls Restore, which rebuilds
 * rows and list from the block; after that evAddEvent events reach AddEvent, which fills a free
 * row or the oldest one and writes its entry. Message turns keys and the wheel into selection
 * moves, events for the owner or the details dialog. Whatever moves the selection must be followed
 * by UpdateSoftKeys, since the keys depend on the selected row. Methods take the GUI lock while
 * their callers hold it, so it has to nest.
 */
#include "firmware/screens/CDispEvents.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispEventDetails.hpp"
#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {
constexpr size_t kEntrySize = sizeof(TVarDispEventEntry);
constexpr size_t kRecordOffset = offsetof(TVarDispEventEntry, record);
constexpr size_t kAttachmentOffset = offsetof(TVarDispEventEntry, attachment);
constexpr uint16_t kListStyle = 0x2001;
// Gaps of the sort that orders the stored entries at the start.
constexpr int kGaps[] = {50, 25, 12, 6, 3, 1};

uint8_t* EntryAt(uint8_t* block, int i) { return block + static_cast<size_t>(i) * kEntrySize; }

// Relies on the time being at the very start of the record. It is copied out because a raw block
// address need not be aligned for a 64-bit read.
int64_t TimeOf(const uint8_t* entry) {
    int64_t time = 0;
    std::memcpy(&time, entry + kRecordOffset, sizeof time);
    return time;
}

// The first byte of an entry is its mark: 0 is free and 1 is used. Another value counts as damage,
// and OrderEntries sets it to 0.
bool IsUsedEntry(const uint8_t* entry) { return entry[0] == 1; }

template <size_t N>
bool SameText(const char16_t (&a)[N], const char16_t* b) {
    for (size_t i = 0; i < N; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == u'\0') return true;
    }
    return true;
}

// The rest of the buffer is zeroed, so nothing of a longer earlier text stays behind.
template <size_t N>
void CopyText(char16_t (&out)[N], const char16_t* text) {
    size_t n = 0;
    for (; n + 1 < N && text[n]; ++n) out[n] = text[n];
    std::fill(out + n, out + N, u'\0');
}

// The symbol column gets the widest of these three symbols, so that its width does not depend on
// the rows present.
int MaxSymbolWidth() {
    int width = 0;
    for (const char16_t* symbol : {u"M", u"\uE005", u"\uE114"})
        width = std::max(width, CGuiThing::TextWidthOf(symbol, &FontSymbol26));
    return width;
}
}  // namespace

CDispEvents::CDispEvents(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                         const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread,
                         CSRAMMgr* store)
    : CDispWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    GuiLockGuard lock;
    // The block comes first: pVar must be set before anything reads or writes entries.
    AllocateBlock(store);
    GuiArea area = BarArea();
    area.Right = static_cast<int16_t>(area.Right - 1);
    cList = MakeScreenList<CEventList>(this, "CDispEvents::cList", tagFlag, area, kListStyle);
    rowHeight = static_cast<uint16_t>(FontText26.Height + 1);
    const int listWidth = cList ? cList->Client.Width() : 0;
    for (int i = 0; i < kRows; ++i) {
        // Ids start at 1. AddEvent subtracts 1 from a row's id to find its entry, so id and index
        // must stay paired.
        rows[i].SetId(static_cast<uint16_t>(i + 1));
        rows[i].Resize(GuiArea(0, 0, listWidth - 1, rowHeight - 1));
        rows[i].SetFormat(Format());
    }
    RegisterEventList(this);
    cDispEventDetails = TaggedNewObject<CDispEventDetails>(
        "CDispEvents::cDispEventDetails", tagFlag, static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 20),
        static_cast<int16_t>(650), Format(), "cDispEventDetails", tagFlag);
    if (cDispEventDetails) cDispEventDetails->LinkItsCDispEvents(this);
}

CDispEvents::~CDispEvents() {
    // The registration is withdrawn only if it is still this screen's, so that a list registered
    // later stays in place.
    if (GetRegisteredEventList() == static_cast<RtReactive*>(this)) RegisterEventList(nullptr);
    GuiLockGuard lock;
    PurgeQueuedMessages(this);
    DeleteListWithRows(this, cList, rows);
    if (cDispEventDetails) {
        // Unlinking first means the dialog's destructor no longer reaches back into this
        // half-destroyed screen.
        cDispEventDetails->CleanUpRelations();
        delete cDispEventDetails;
        cDispEventDetails = nullptr;
    }
    itsCDispEventDetails = nullptr;
}

void CDispEvents::AllocateBlock(CSRAMMgr* store) {
    // Without room the list works from the heap and starts empty at every start.
    pVar = AllocateScreenBlock(store, TVarDispEvents::kKey, kBlockSize, "TVarDispEvents", heapBlock);
}

// ---- rows and the persistent block ---------------------------------------------------

CEventItem* CDispEvents::Selected() const { return cList ? static_cast<CEventItem*>(cList->GetSelected()) : nullptr; }

const CEventItem* CDispEvents::SelectedRow() const {
    GuiLockGuard lock;
    return Selected();
}

// An entry that changes is free while it is rewritten: a kill in between
// leaves no entry mixed of two events. One that holds the row already is not
// touched.
void CDispEvents::WriteEntry(int number, const CEventItem& row) {
    uint8_t* entry = EntryAt(pVar, number);
    if (entry[0] == 1 && std::memcmp(entry + kRecordOffset, &row.GetRecord(), sizeof(TEventEntry)) == 0 &&
        std::memcmp(entry + kAttachmentOffset, &row.GetAttachment(), sizeof(TEventAttachment)) == 0)
        return;
    entry[0] = 0;
    // The commit points hold the three steps in order: mark off, contents, mark on. If the mark
    // could land before the contents, a restart might accept an entry that is only partly written.
    SRAMField::CommitPoint();
    std::memcpy(entry + kRecordOffset, &row.GetRecord(), sizeof(TEventEntry));
    std::memcpy(entry + kAttachmentOffset, &row.GetAttachment(), sizeof(TEventAttachment));
    SRAMField::CommitPoint();
    entry[0] = 1;
}

// Empties the rows and the list. Without clearStore the block keeps its entries, and the next
// Restore brings them back; with it every mark becomes 0, which means free.
void CDispEvents::Clear(bool clearStore, bool redraw) {
    GuiLockGuard lock;
    static const TEventEntry kBlankRecord{};
    for (CEventItem& row : rows) {
        if (!row.IsUsed()) continue;
        // A row may hold an event without being in the list, so its parent is checked first.
        if (cList && row.Parent() == cList) cList->Remove(&row, false);
        row.SetEvent(kBlankRecord, nullptr, false);
        row.SetUsed(false);
    }
    if (clearStore) std::memset(pVar, 0, kBlockSize);
    usedCount = 0;
    if (cList) cList->UpdateScrollBars();
    if (redraw && Parent() && GuiThing::Screen()) {
        InvalidateClient();
        Draw();
    }
}

// The entries stay where they are (row i keeps entry i): the order by time
// is kept in memory only, so a kill during the start leaves every event
// where it was.
int CDispEvents::OrderEntries(int (&order)[kRows]) {
    // The block comes from outside the program's control (a restart after
    // any fault): an entry that cannot be an event is made free (one store),
    // so that the order's "used" and the rows agree entry by entry.
    int used = 0;
    for (int i = 0; i < kRows; ++i) {
        uint8_t* entry = EntryAt(pVar, i);
        // Frees entries with an unknown mark or a time of zero or less. AddEvent refuses such
        // times too, so no event it stored is lost here.
        if (entry[0] != 0 && (!IsUsedEntry(entry) || TimeOf(entry) <= 0)) entry[0] = 0;
        used += IsUsedEntry(entry) ? 1 : 0;
        order[i] = i;
    }
    // Used entries go by rising time with the free ones behind them. Equal times count as in
    // order, so the inner loop stops on them.
    auto outOfOrder = [this](int earlier, int later) {
        const uint8_t* a = EntryAt(pVar, earlier);
        const uint8_t* b = EntryAt(pVar, later);
        if (!IsUsedEntry(b)) return false;
        return !IsUsedEntry(a) || TimeOf(a) > TimeOf(b);
    };
    // Sorts indexes by insertion over shrinking gaps; the last pass, with gap 1, is what
    // guarantees the order. If the first entries are time 30, free, 10 and 20 and the rest are
    // free, the order starts 2, 3, 0 and used is 3.
    for (int gap : kGaps)
        for (int i = gap; i < kRows; ++i)
            for (int j = i; j >= gap && outOfOrder(order[j - gap], order[j]); j -= gap)
                std::swap(order[j - gap], order[j]);
    return used;
}

// The rows are rewritten in place and the list takes them back in one step:
// a restart or a restore over a full list allocates nothing.
void CDispEvents::Restore() {
    GuiLockGuard lock;
    // Records the patterns in force now, so that UpdateFormats can later tell whether the row
    // texts are out of date.
    if (const vt::params::ModuleFormat* fmt = Format()) {
        CopyText(cachedDate, fmt->datePattern);
        CopyText(cachedShortTime, fmt->shortTimePattern);
        CopyText(cachedLongTime, fmt->longTimePattern);
    }
    int order[kRows];
    usedCount = static_cast<uint16_t>(OrderEntries(order));
    UpdateColumns();
    static const TEventEntry kBlankRecord{};
    for (int i = 0; i < kRows; ++i) {
        uint8_t* entry = EntryAt(pVar, i);
        CEventItem& row = rows[i];
        if (!IsUsedEntry(entry)) {
            // A row that held an event before this restore has to be emptied, or its state would
            // disagree with the free entry.
            if (row.IsUsed()) {
                row.SetEvent(kBlankRecord, nullptr, false);
                row.SetUsed(false);
            }
            continue;
        }
        TEventEntry record;
        TEventAttachment attachment;
        std::memcpy(&record, entry + kRecordOffset, sizeof record);
        std::memcpy(&attachment, entry + kAttachmentOffset, sizeof attachment);
        row.SetEvent(record, &attachment, false);
        // What the row took after its texts were bounded, in place: only
        // their last units change, and the next start bounds them again.
        if (std::memcmp(entry + kRecordOffset, &row.GetRecord(), sizeof(TEventEntry)) != 0)
            std::memcpy(entry + kRecordOffset, &row.GetRecord(), sizeof(TEventEntry));
        row.SetUsed(true);
    }
    if (!cList) return;
    GuiThing* newestFirst[kRows];
    // The order runs from oldest to newest, so it is read backwards. An order starting 2, 3, 0
    // with three used puts rows 0, 3 and 2 into the list.
    for (int k = 0; k < usedCount; ++k) newestFirst[k] = &rows[order[usedCount - 1 - k]];
    cList->ReplaceItems(newestFirst, usedCount);
    if (usedCount > 0) cList->SetSelected(&rows[order[usedCount - 1]]);
    cList->UpdateScrollBars();
}

void CDispEvents::AddEvent(const TEventEntry& record, const TEventAttachment* attachment, bool redraw) {
    GuiLockGuard lock;
    // Taken before the list changes, because removing a reused row may disturb the selection.
    CEventItem* remembered = Selected();
    // An entry without a positive time would be freed by OrderEntries at the next start, so it is
    // not accepted at all.
    if (static_cast<int64_t>(record.time) <= 0) return;
    CEventItem* row = nullptr;
    int number = 0;
    if (usedCount < kRows) {
        // The first free row, whose entry is free as well.
        while (number + 1 < kRows && rows[number].IsUsed()) ++number;
        row = &rows[number];
        ++usedCount;
    } else {
        // All rows used: the oldest, at the bottom of the list, is reused.
        for (GuiThing* item = cList ? cList->FirstChild() : nullptr; item; item = item->Next())
            if (CVertList::IsSelectableEntry(item)) row = static_cast<CEventItem*>(item);
        // Without a list there is no way to find the oldest row, and the event is dropped.
        if (!row) return;
        number = row->Id() - 1;
        // The row leaves the list before its event changes and is added again below with the new
        // one.
        cList->Remove(row, false);
    }
    row->SetEvent(record, attachment, false);
    row->SetUsed(true);
    if (cList) cList->Add(row, false);
    // Writes what the row holds after SetEvent, not the caller's record, so the block and the row
    // match byte for byte.
    WriteEntry(number, *row);
    // A new event does not pull the selection away from the row being read. If that row was the
    // one reused, the selection stays on it and now shows the new event; with nothing selected,
    // the new row is taken.
    if (cList) cList->SetSelected(remembered && remembered->IsUsed() ? remembered : row);
    UpdateSoftKeys(false, redraw);
    if (redraw && cList) {
        cList->InvalidateClient();
        cList->UpdateScrollBars();
        if (Parent() && GuiThing::Screen()) cList->Draw();
    } else if (cList) {
        cList->UpdateScrollBars();
    }
}

void CDispEvents::UpdateColumns() {
    GuiLockGuard lock;
    const vt::params::ModuleFormat* fmt = Format();
    if (!fmt || !cList) return;
    const int symbolWidth = MaxSymbolWidth();
    const int width = CEventItem::SampleTimeWidth(*fmt);
    // Only the time column can change, with the format; the symbol font is fixed. An equal width
    // therefore means that nothing needs to move.
    if (width == timeWidth) return;
    timeWidth = static_cast<int16_t>(width);
    cList->SetColumns(static_cast<uint16_t>(symbolWidth), static_cast<uint16_t>(width));
    for (CEventItem& row : rows)
        row.SetColumns(cList->Client.Left, static_cast<uint16_t>(cList->GetWidth()), static_cast<uint16_t>(symbolWidth),
                       static_cast<uint16_t>(width));
}

void CDispEvents::SetDetailFlag(uint8_t flag) {
    GuiLockGuard lock;
    detailFlag = flag;
    // Unused rows get the flags as well, since AddEvent does not set them when it fills a row
    // later.
    for (CEventItem& row : rows) row.SetFlags(IsUserManagementActive(), flag != 0);
}

// ---- soft keys, header and formats ---------------------------------------------------

void CDispEvents::UpdateSoftKeys(bool force, bool redraw) {
    GuiLockGuard lock;
    const CEventItem* row = Selected();
    // Code 0 stands for a grey, empty key. The second key needs a selected row, and the third also
    // needs that row to have more text to show.
    int32_t code2 = 0, code3 = 0;
    if (row) {
        code2 = kGoToCode;
        code3 = row->HasMoreText() ? kDetailsCode : 0;
    }
    // A key is set only when its code differs from the one last set here. Force overrides that,
    // which is needed after the details dialog has overwritten the keys without changing the
    // remembered codes.
    auto apply = [&](uint8_t index, int32_t code, int32_t& shown) {
        if (code == shown && !force) return;
        if (code != 0)
            SetSoftKey(index, code, true, kFieldText, kFieldFill, redraw);
        else
            SetSoftKey(index, 0, true, kUnavailableText, kUnavailableFill, redraw);
        shown = code;
    };
    apply(1, code2, shownCode2);
    apply(2, code3, shownCode3);
}

void CDispEvents::SetGroupSoftKeys(bool redraw) {
    GuiLockGuard lock;
    const int32_t codes[4] = {kEscCode, kGoToCode, kDetailsCode, kExtrasCode};
    for (uint8_t i = 0; i < 4; ++i) SetSoftKey(i, codes[i], true, kFieldText, kFieldFill, redraw);
    // Recording the codes as shown lets the next UpdateSoftKeys see the difference. If the
    // selected row has no more text, its code 0 differs from kDetailsCode and the key turns grey.
    shownCode2 = kGoToCode;
    shownCode3 = kDetailsCode;
    SaveSoftKeys();
}

void CDispEvents::ShowGroupName() {
    GuiLockGuard lock;
    CopyGuiText(title, std::size(title), Format(), kTitleTextId);
    SetHeaderText(0, title, true);
}

void CDispEvents::UpdateFormats() {
    GuiLockGuard lock;
    // The title is fetched before the early return, because it can change with the language while
    // all patterns stay the same.
    ShowGroupName();
    const vt::params::ModuleFormat* fmt = Format();
    if (!fmt) return;
    if (SameText(cachedDate, fmt->datePattern) && SameText(cachedShortTime, fmt->shortTimePattern) &&
        SameText(cachedLongTime, fmt->longTimePattern))
        return;
    CopyText(cachedDate, fmt->datePattern);
    CopyText(cachedShortTime, fmt->shortTimePattern);
    CopyText(cachedLongTime, fmt->longTimePattern);
    for (CEventItem& row : rows)
        if (row.IsUsed()) row.FormatTime();
}

// ---- messages and events -------------------------------------------------------------

void CDispEvents::SendToOwner(RtEvent* event) {
    RtReactive* manager = GetOwner();
    // Takes over the event from the caller. Once the owner accepts it the event is no longer ours;
    // with no owner, or when it is refused, it is deleted here.
    if (!manager || !manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CDispEvents::ShowDetails() {
    GuiLockGuard lock;
    const CEventItem* row = Selected();
    if (!row || !cDispEventDetails) return;
    // Set before the dialog opens, so that a focus change during Show already finds it and can
    // pass the focus on.
    detailsShown = 1;
    cDispEventDetails->Show(&row->GetRecord(), &row->GetAttachment(), row->GetTimeText(), IsUserManagementActive(),
                            detailFlag != 0);
}

int32_t CDispEvents::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        // The selection moves when a key goes down, while the actions below run when it comes up.
        case GuiMsg::KeyDown:
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Down) {
                if (cList) {
                    if (msg->Param == GuiKey::Up)
                        cList->SelectPrevious(1);
                    else
                        cList->SelectNext(1);
                }
                UpdateSoftKeys(false, true);
                return 0;
            }
            break;
        case GuiMsg::Wheel: {
            const int32_t steps = WheelSteps(msg->Value());
            if (cList && steps < 0) cList->SelectPrevious(static_cast<uint32_t>(-steps));
            if (cList && steps > 0) cList->SelectNext(static_cast<uint32_t>(steps));
            UpdateSoftKeys(false, true);
            return 0;
        }
        case GuiMsg::KeyUp:
            switch (msg->Param) {
                case GuiKey::F1:
                case GuiKey::Escape:
                    SendToOwner(new evEventListClosed);
                    return 0;
                case GuiKey::F1 + 1:
                    if (const CEventItem* row = Selected())
                        SendToOwner(new evSearchTime(static_cast<uint64_t>(row->GetTime()), row->GetDstFlag()));
                    return 0;
                case GuiKey::F1 + 2:
                    // The remembered code doubles as the enabled state: while the key is grey it
                    // is 0, and the press is ignored.
                    if (shownCode3 == kDetailsCode) ShowDetails();
                    return 0;
                case GuiKey::F1 + 3:
                    SendToOwner(new evShowMainMenu(1, nullptr));
                    return 0;
                case GuiKey::Enter:
                    SendToOwner(new evShowMainMenu(0, nullptr));
                    return 0;
                default:
                    break;
            }
            break;
        case GuiMsg::Show:
            // Shown, the list stands at its newest row, as each start of its
            // updates puts it (Refresh), so the keys that the focus sets next
            // follow that row from the moment the screen is in front.
            SelectNewestRow();
            break;
        case GuiMsg::Hide: {
            const int32_t result = CDispWindow::Message(msg);
            // A hidden screen forgets that the dialog had the focus, so the next GainFocus is
            // treated as a fresh one.
            detailsHadFocus = 0;
            return result;
        }
        case GuiMsg::GainFocus: {
            GuiPresentationManager* pm = GuiThing::Presentation();
            // While the dialog is open the screen must not keep the focus: it passes it on and
            // notes that. Both the flag and the dialog's place on the manager are checked, as
            // either can change without the other.
            if (detailsShown && cDispEventDetails && pm && cDispEventDetails->Parent() == pm) {
                pm->GiveFocus(cDispEventDetails);
                detailsHadFocus = 1;
                return 0;
            }
            const int32_t result = CDispWindow::Message(msg);
            // The dialog had the focus in between, so the current row is selected once more to
            // bring the list back to it.
            if (detailsHadFocus) {
                detailsHadFocus = 0;
                if (CEventItem* row = Selected(); row && cList) cList->SetSelected(row);
            }
            // Forced, because DimScreenSoftKeys has changed the displayed keys behind the
            // remembered codes.
            UpdateSoftKeys(true, true);
            return result;
        }
        default:
            break;
    }
    return CDispWindow::Message(msg);
}

void CDispEvents::SelectNewestRow() {
    // The list runs from newest to oldest, so index 0 is the newest event.
    if (cList && cList->CountSelectable() > 0) cList->SelectIndex(0);
}

void CDispEvents::Refresh() {
    GuiLockGuard lock;
    SelectNewestRow();
    CDispWindow::Refresh();
    // Shown again while it stayed in front, the screen took the focus with
    // the row selected before: "Details" follows the top row now.
    UpdateSoftKeys(false, true);
}

void CDispEvents::OnStopUpdate() {
    // With the flag cleared, a later GainFocus keeps the focus on the screen instead of giving it
    // to the dialog.
    detailsShown = 0;
    CDispWindow::OnStopUpdate();
}

void CDispEvents::EnterDefaultState() {
    CDispWindow::EnterDefaultState();
    Restore();
}

int CDispEvents::DispatchEvent(int16_t eventId) {
    if (eventId == evAddEvent::kId) {
        GuiLockGuard lock;
        const ChartState state = CStdWindow::State();
        // Before the start the rows are not yet filled from the block. AddEvent would take row 0
        // for free and write over the event stored in entry 0.
        if (state == ChartState::NotStarted) return 0;
        const auto* event = static_cast<const evAddEvent*>(GetCurrentEvent());
        // Events that arrive this way carry no detail block. The row is stored in every started
        // state but drawn only while the screen is updating.
        AddEvent(event->entry, nullptr, state == ChartState::Updating);
        return 1;
    }
    return CDispWindow::DispatchEvent(eventId);
}
