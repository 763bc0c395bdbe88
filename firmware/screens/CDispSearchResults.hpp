// CDispSearchResults: one page of an event search ("Search in trace"): at
// most fifteen event-log entries that the search engine found, newest first,
// laid out as the event list's rows without the symbol column. "Go to..."
// opens the history at the selected entry's time, "Next" asks the engine for
// the next page, "Esc" leaves; leaving ends the memory's search.
//
// A reactive object on the framework main thread; the engine fills it by
// direct calls from the same thread. The results live only while the screen
// is shown.
#pragma once

#include <cstdint>

#include "firmware/screens/CSearchItem.hpp"
#include "firmware/screens/CStdWindow.hpp"

class CEventList;
class CSearchEngine;

class CDispSearchResults : public CStdWindow {
public:
    static constexpr int kRows = 15;
    static constexpr int32_t kEscCode = 1005, kCloseCode = 1004, kGoToCode = 1014, kNextCode = 1011;
    static constexpr uint16_t kTitleTextId = 223;

    CDispSearchResults(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                       const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispSearchResults() override;

    // A record without a time is ignored, and so is a sixteenth.
    void AddResult(const TEventEntry& record, const TEventAttachment* attachment);
    void Clear(bool redraw);
    // Empties the page and lays the columns out for the date and time
    // formats; the manager calls it after every setup change.
    void UpdateColumns();
    void SetSoftKeys();

    int32_t Message(GuiMessage* msg) override;
    void Refresh() override;
    void RefreshSoftKeys() override { SetSoftKeys(); }
    void OnUp() override;
    void OnDown() override;
    void OnLeft(uint32_t steps) override;
    void OnRight(uint32_t steps) override;
    void OnEscape() override { Close(); }
    void OnEnter(bool) override { Close(); }
    void OnSoftKey(uint16_t key) override;

    void LinkItsCSearchEngine(CSearchEngine* engine);
    void StoreItsCSearchEngine(CSearchEngine* engine) { itsCSearchEngine = engine; }
    CSearchEngine* GetItsCSearchEngine() const { return itsCSearchEngine; }
    void CleanUpRelations();

    // What tests read.
    CEventList* List() const { return cList; }
    const CSearchItem& Row(int i) const { return rows[i]; }
    uint16_t ResultCount() const { return resultCount; }

private:
    void Close();
    void GoTo();
    void Next();
    void SelectFirst();
    void SendToOwner(RtEvent* event);
    void SendToEngine(RtEvent* event);

    uint16_t rowHeight = 27;
    CSearchItem rows[kRows];
    uint16_t resultCount = 0;
    int16_t timeWidth = -1;
    CEventList* cList = nullptr;
    char16_t title[43] = {};
    CSearchEngine* itsCSearchEngine = nullptr;
};
