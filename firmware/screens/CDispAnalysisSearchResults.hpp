// CDispAnalysisSearchResults: one page of an analysis search: at most
// fifteen periods of one stored analysis, newest first. "Go to..." (or
// Enter) leaves the screen and asks the search engine to load the selected
// analysis, "Next" asks for the next page, "Esc" leaves. A page is gone as
// soon as the screen is left.
//
// A reactive object on the framework main thread; the engine fills it by
// direct calls from the same thread.
#pragma once

#include <cstdint>

#include "firmware/screens/CAnalysisSearchItem.hpp"
#include "firmware/screens/CStdWindow.hpp"

class CSearchEngine;
class CVertList;

class CDispAnalysisSearchResults : public CStdWindow {
public:
    static constexpr int kRows = 15;
    static constexpr int32_t kEscCode = 1005, kGoToCode = 1014, kNextCode = 1011;
    static constexpr uint16_t kTitleTextId = 223;

    CDispAnalysisSearchResults(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                               const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispAnalysisSearchResults() override;

    void AddResult(uint64_t position, const TAnalysisHeader* record);
    void ClearResults(bool redraw);
    void Clear() { ClearResults(false); }
    void SetAnalysisNumber(uint32_t number) { analysisNumber = number; }
    void ShowSelected();
    void SearchMore();

    int32_t Message(GuiMessage* msg) override;
    void Refresh() override;
    void RefreshSoftKeys() override;
    void OnUp() override;
    void OnDown() override;
    void OnLeft(uint32_t steps) override;
    void OnRight(uint32_t steps) override;
    void OnEscape() override { ReturnToLastVisualisation(); }
    void OnEnter(bool) override { ShowSelected(); }
    void OnSoftKey(uint16_t key) override;

    void LinkItsCSearchEngine(CSearchEngine* engine);
    void StoreItsCSearchEngine(CSearchEngine* engine) { itsCSearchEngine = engine; }
    CSearchEngine* GetItsCSearchEngine() const { return itsCSearchEngine; }
    void CleanUpRelations();

    // What tests read.
    CVertList* List() const { return cList; }
    const CAnalysisSearchItem& Line(int i) const { return cItems[i]; }
    uint16_t ResultCount() const { return resultCount; }
    uint32_t AnalysisNumber() const { return analysisNumber; }

private:
    void ReturnToLastVisualisation();
    void SelectFirst();

    uint16_t lineHeight = 27;
    CAnalysisSearchItem cItems[kRows];
    CVertList* cList = nullptr;
    uint16_t resultCount = 0;
    uint32_t analysisNumber = 0;
    char16_t title[43] = {};
    CSearchEngine* itsCSearchEngine = nullptr;
};
