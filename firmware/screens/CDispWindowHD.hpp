// CDispWindowHD: the base of the three chart screens of a signal group. The
// client area is a chart on the left and a column of up to eight value boxes
// on the right (the chart takes the whole width when the group's value boxes
// are off). In history mode the chart shows stored data of the memory view,
// the arrow keys and the wheel page through it, the boxes show the values of
// the newest shown column and the soft keys become "Esc", "Group", "Text"
// and "Extras"; 300 update ticks without a key end it.
#pragma once

#include <atomic>

#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/IHistoryOwner.hpp"

class CActValueCurves;
class CChart;
class CDispMemory;
class CGuiThing;
class IChartScreenHost;

class CDispWindowHD : public CDispBasicWindow, public IHistoryOwner {
public:
    static constexpr int16_t kColumnWidth = 220;
    static constexpr uint32_t kHistoryIdleLimit = 300;
    static constexpr uint16_t kScaleLabelPeriod = 5;
    static constexpr int32_t kGroupCode = 1001, kTextCode = 1002, kEscCode = 1005;
    static constexpr uint8_t kHistoryHeaderFill = 236, kLiveHeaderFill = 4;

    CDispWindowHD(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                  const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispWindowHD() override;

    // ---- the display base's hooks ----
    bool Rebuild() override;
    void EndRebuild() override;
    void DrawValues(bool redraw) override;
    bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) override;
    bool StepGroup(bool next) override;
    void ResetBoxes() override;
    void SetBoxLayout(int16_t boxes, int16_t bars) override;
    void LinkValueBoxes() override { ConnectSources(); }
    void RefreshSoftKeys() override;
    void Update() override;
    int DispatchEvent(int16_t eventId) override;
    void OnDown() override;
    void OnUp() override;
    void OnLeft(uint32_t step) override;
    void OnRight(uint32_t step) override;
    void OnEscape() override;
    void OnEnter(bool shift) override;
    void OnSoftKey(uint16_t key) override;
    // Live: the configured keys and "Extras"; history: "Esc", "Group",
    // "Text" (blank and grey without the right to enter texts), "Extras".
    void SetGroupSoftKeys(bool redraw);

    // ---- from outside ----
    void SetHistoryMode(bool on, uint64_t cursorTime, uint8_t cursorFlag);
    void SetZoned(bool on) { zoned = on ? 1 : 0; }
    bool IsHistoryMode() const { return historyMode.load() != 0; }
    // Time 0 and flag 0 (false) without a cursor column.
    bool GetCursorValue(uint64_t* time, uint8_t* flag);
    void ScrollHistory(bool forward, uint32_t step);
    void EndHistory(bool stay);
    void ConnectSources();
    void UpdateScaleLabel();
    void CountHistoryIdle();
    void ColourHeader(bool redraw);
    void SetDispMemory(CDispMemory* memory) { dispMemory = memory; }
    void SetHost(IChartScreenHost* value) { host = value; }

    // ---- IHistoryOwner ----
    RtReactive* Reactive() override { return this; }
    void ShowHistoryValues(const char16_t* statusText, const TMemoryColumn& newest) override;
    void RedrawChart() override;
    GuiThing* Window() override { return this; }
    void SetKeysLocked(uint8_t locked) override { keysLocked = locked; }
    void BlankSoftKeys() override;
    void RestoreSoftKeys() override;

    // ---- what tests and the manager read ----
    CChart* Chart() const { return itsCChart; }
    CActValueCurves* Box(int i) const { return i >= 0 && i < 8 ? cValues[i] : nullptr; }
    const GuiArea& ChartArea() const { return chartArea; }
    const GuiArea& ValueArea() const { return valueArea; }
    bool IsChartFullWidth() const { return chartFullWidth != 0; }
    bool AreKeysLocked() const { return keysLocked != 0; }
    uint32_t HistoryIdleTicks() const { return historyIdleTicks; }
    uint16_t ChartChannels() const { return chartChannels; }
    CGuiThing* Panel() const { return cValuePanel; }
    // A value box of the column that goes: every slot holding it is freed.
    void ForgetValueBox(const CActValueCurves* box);

protected:
    // The derived screen's chart, owned from now on; it is a child already.
    void SetChart(CChart* chart);
    void SetChartWidth(bool hide);
    GuiArea FullArea() const;

private:
    // The boxes in use follow the measurement.
    void UpdateBoxes();
    bool HistoryKey();

    uint8_t keysLocked = 0;
    uint8_t chartFullWidth = 0;
    std::atomic<uint8_t> historyMode{0};
    uint8_t historyCursorFlag = 0;
    uint8_t zoned = 0;
    CChart* itsCChart = nullptr;
    CGuiThing* cValuePanel = nullptr;
    uint16_t scaleLabelIndex = 255;
    uint16_t scaleLabelTicks = 255;
    GuiArea chartArea;
    GuiArea valueArea;
    int16_t extraPixels = 0;
    uint32_t historyIdleTicks = 0;
    uint64_t historyCursorTime = 0;
    int16_t boxOffset = 0;
    uint16_t chartChannels = 0;
    uint8_t widthSet = 0;
    CActValueCurves* cValues[8] = {};
    CDispMemory* dispMemory = nullptr;
    IChartScreenHost* host = nullptr;
};
