// CDispEvents: the event log and audit trail screen. A measured-value screen
// (the value-box column of the current group on the right) whose left part
// is a list of the last hundred event-log entries, newest on top, each with
// its symbol, text, code, user and date and time. It is the receiver of
// every entry that the firmware posts, shown or not, and keeps the hundred
// in a persistent block, so the list comes back after a restart.
//
// Soft keys: "Esc" (evEventListClosed to the owner), "Go to..." (evSearchTime
// with the selected entry's time), "Details" (the details dialog, only when
// the entry has more than its row shows) and "Extras" (the operating menu).
//
// A reactive object on the framework main thread; its window part is driven
// by the toolkit's thread. Both hold the GUI lock for their whole handler.
#pragma once

#include <cstdint>
#include <memory>

#include "firmware/screens/CDispWindow.hpp"
#include "firmware/screens/CEventItem.hpp"
#include "firmware/screens/TVarDispEvents.hpp"

class CDispEventDetails;
class CEventList;
class CSRAMMgr;

class CDispEvents : public CDispWindow {
public:
    static constexpr uint8_t kDisplayType = 5;
    static constexpr int kRows = TVarDispEvents::kEntries;
    static constexpr uint32_t kBlockSize = sizeof(TVarDispEvents);
    static constexpr int32_t kEscCode = 1005, kGoToCode = 1014, kDetailsCode = 1015;
    static constexpr uint16_t kTitleTextId = 224;

    // The graphic manager creates it full screen (0, 0, 800 x 480). The
    // store defaults to the process's persistent store.
    CDispEvents(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                const char* name, uint8_t tagFlag, RtThread* thread, CSRAMMgr* store = nullptr);
    ~CDispEvents() override;

    void Clear(bool clearStore, bool redraw);
    // Adds an entry on top (the oldest row goes when all hundred are used);
    // a record without a time (0 or below) is ignored.
    void AddEvent(const TEventEntry& record, const TEventAttachment* attachment, bool redraw);
    // Column widths from the symbol font and the date and time formats;
    // the manager calls it after every setup change.
    void UpdateColumns();
    void SetDetailFlag(uint8_t flag);
    void SetDetailsShown(bool flag) { detailsShown = flag ? 1 : 0; }
    void UpdateSoftKeys(bool force, bool redraw);
    // Rebuilds the rows from the persistent block (at the default entry); row
    // i shows entry i, and the list orders them by time.
    void Restore();
    void ShowDetails();

    // Screen operations, replaced.
    int32_t Message(GuiMessage* msg) override;
    void Refresh() override;
    void OnStopUpdate() override;
    void SetGroupSoftKeys(bool redraw) override;
    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
    void ShowGroupName() override;
    void RefreshContents() override { UpdateFormats(); }
    virtual void UpdateFormats();
    int DispatchEvent(int16_t eventId) override;
    void EnterDefaultState() override;

    void StoreItsCDispEventDetails(CDispEventDetails* dialog) { itsCDispEventDetails = dialog; }
    CDispEventDetails* GetItsCDispEventDetails() const { return itsCDispEventDetails; }

    // What tests and the graphic manager read.
    CEventList* List() const { return cList; }
    CDispEventDetails* Details() const { return cDispEventDetails; }
    const CEventItem& Row(int i) const { return rows[i]; }
    uint16_t UsedCount() const { return usedCount; }
    const uint8_t* Block() const { return pVar; }
    bool AreDetailsShown() const { return detailsShown != 0; }
    uint16_t RowHeight() const { return rowHeight; }
    // The selected row, or null.
    const CEventItem* SelectedRow() const;

private:
    void AllocateBlock(CSRAMMgr* store);
    // Frees the entries that cannot be events and fills `order` with the
    // entry numbers, the used ones first, oldest first; returns how many are
    // used.
    int OrderEntries(int (&order)[kRows]);
    void WriteEntry(int number, const CEventItem& row);
    void SendToOwner(RtEvent* event);
    CEventItem* Selected() const;
    // The top row of the list (the newest entry), where there is one.
    void SelectNewestRow();

    uint16_t rowHeight = 27;
    CEventItem rows[kRows];
    uint8_t detailsShown = 0;
    uint8_t detailsHadFocus = 0;
    uint8_t detailFlag = 0;
    CDispEventDetails* cDispEventDetails = nullptr;
    uint16_t usedCount = 0;
    int32_t shownCode2 = kGoToCode, shownCode3 = kDetailsCode;
    int16_t timeWidth = -1;
    uint8_t* pVar = nullptr;
    std::unique_ptr<uint8_t[]> heapBlock;
    char16_t cachedDate[21] = {};
    char16_t cachedShortTime[15] = {};
    char16_t cachedLongTime[16] = {};
    char16_t title[43] = {};
    CEventList* cList = nullptr;
    CDispEventDetails* itsCDispEventDetails = nullptr;
};
