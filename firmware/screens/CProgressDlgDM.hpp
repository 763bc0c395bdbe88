// CProgressDlgDM: the loading dialog of the memory view. It keeps the
// progress dialog's layout, texts, bar and event chart, but is placed inside
// the chart screen that shows the history instead of as a window of its own,
// and locks that screen's keys while it is shown.
#pragma once

#include "firmware/screens/CProgressDlg.hpp"

class CDispMemory;
class IHistoryOwner;

class CProgressDlgDM : public CProgressDlg {
public:
    static constexpr uint16_t kWidth = 580;

    CProgressDlgDM(uint16_t width, uint16_t style, uint8_t tagFlag, RtThread* thread);
    ~CProgressDlgDM() override;

    // Nothing of these without a chart screen.
    void Show() override;
    void Hide() override;
    void ClearSoftKeys() override;

    void SetChartScreen(IHistoryOwner* screen) { itsChartScreen = screen; }
    IHistoryOwner* GetChartScreen() const { return itsChartScreen; }
    CDispMemory* GetItsCDispMemory() const { return itsCDispMemory; }
    void StoreItsCDispMemory(CDispMemory* memory) { itsCDispMemory = memory; }
    void CleanUpRelations();

private:
    CDispMemory* itsCDispMemory = nullptr;
    IHistoryOwner* itsChartScreen = nullptr;
};
