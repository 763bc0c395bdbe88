// CDispSignalAnalysis: the display of one signal analysis: for one of the
// four analyses and one period, a block per channel that takes part (name,
// minimum and maximum with their times, average, quantities or operating
// times), under a line with the period "start .. end". Index 0 shows the
// running analysis, read from the measurement every second; any other index
// a stored one that the search engine loaded and handed over.
//
// A reactive object on the framework main thread; its window part is driven
// by the toolkit's thread. Both hold the GUI lock for their whole handler.
#pragma once

#include <cstdint>

#include "firmware/screens/CDispSignalAnalysisItem.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/ISignalAnalysisView.hpp"

class CVertList;
class GuiPrompt;
class IMeasurement;

class CDispSignalAnalysis : public CStdWindow, public ISignalAnalysisView {
public:
    static constexpr int kItems = 62;  // 40 analog, 14 digital and 8 math channels
    static constexpr uint32_t kResultSize = CDispSignalAnalysisItem::kResultSize;
    static constexpr int32_t kEscCode = 1005, kCloseCode = 1004;
    static constexpr int kPeriodUnits = 60, kTitleUnits = 31;

    // The graphic manager creates it full screen ("cDispSignalAnalysis").
    CDispSignalAnalysis(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                        const TWindowLayout* layout, const char* name, uint8_t tagFlag,
                        const vt::params::ModuleFormat* format, RtThread* thread);
    ~CDispSignalAnalysis() override;

    // Empties the list for up to n channels (1 to 62; anything else 62).
    void Setup(int32_t channels);
    // The next channel whose analysis is on, in the order analog, digital,
    // math; false when the list is full.
    bool AddChannel(uint8_t channel, uint32_t kind, const char16_t* name, const char16_t* unit, uint8_t decimals,
                    bool timeFlag, bool quantityFlag, const char16_t* quantityUnit, bool minMaxFlag);
    // Analysis 0 to 3, index 0 (running) or the stored one's, and the
    // analysis' period setting, which chooses the title.
    void Show(uint32_t analysis, uint16_t index, uint32_t periodSetting);
    void SetResultBlock(const uint8_t* block);
    void SetResult(const evSearchResultAnalysis& result) override;
    void SetSoftKeys();
    void SetMeasurement(IMeasurement* link) { itsIMeasurement = link; }
    // Re-reads the running analysis (index 0 only).
    void RefreshData(bool redraw);

    int32_t Message(GuiMessage* msg) override;
    void Update() override;
    void RefreshSoftKeys() override { SetSoftKeys(); }
    void OnUp() override;
    void OnDown() override;
    void OnLeft(uint32_t steps) override;
    void OnRight(uint32_t steps) override;
    void OnEnter(bool) override { CBasicWindow::OnEscape(); }
    void OnSoftKey(uint16_t key) override;

    // What tests read.
    CVertList* List() const { return cList; }
    GuiPrompt* PeriodPrompt() const { return cPeriod; }
    const char16_t* PeriodText() const { return periodText; }
    const char16_t* TitleText() const { return titleText; }
    CDispSignalAnalysisItem* Item(int i) const { return i >= 0 && i < kItems ? pItems[i] : nullptr; }
    uint16_t ItemCount() const { return itemCount; }
    int16_t Capacity() const { return itemCapacity; }
    const uint8_t* ResultBlock() const { return result; }

private:
    void UpdatePeriodText();

    uint8_t result[kResultSize] = {};
    CVertList* cList = nullptr;
    GuiPrompt* cPeriod = nullptr;
    uint16_t itemCount = 0;
    int16_t itemCapacity = kItems;
    uint16_t index = 0;
    uint32_t analysis = 0;
    const vt::params::ModuleFormat* format = nullptr;
    char16_t periodText[kPeriodUnits] = {};
    char16_t titleText[kTitleUnits] = {};
    IMeasurement* itsIMeasurement = nullptr;
    CDispSignalAnalysisItem* pItems[kItems] = {};
};
