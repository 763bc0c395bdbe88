// CDispBasicWindow: the base of every screen that shows the current values of
// one signal group. The display configuration of the whole device (62
// channel records, 10 groups, 100 limits, the analysis periods) and the
// current group are class data, filled by the graphic manager through the
// class operations whenever the setup is applied, in this order: ClearAll,
// SetFormatBlock, SetSimulationMode, SetCounterSettings, SetChannel or
// ClearChannel for all 62, SetLimit for all 100, ClearRateCounts, SetGroup
// for all 10, MarkSlowHistory, SelectGroup with the stored group.
//
// While shown, the screen rebuilds its boxes for the current group when it
// starts updating and lets every box fetch its value once per update period.
// The class operations and the screens' handlers hold the GUI lock, which
// serialises the manager's writes with the drawing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/TDispRecords.hpp"

class IMeasurement;
class IChangeGroup;

class CDispBasicWindow : public CStdWindow {
public:
    static constexpr uint16_t kChannels = 62, kGroups = 10, kLimits = 100;
    static constexpr int kSymbolUnits = 17;  // 16 characters of the symbol line
    // Channel colour of each slot position.
    static constexpr uint8_t kSlotColours[8] = {4, 0, 9, 2, 5, 39, 6, 25};
    static constexpr int32_t kExtrasCode = 1000;

    CDispBasicWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                     const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispBasicWindow() override;

    // --- class operations (the setup hand-over) ---------------------------
    static void ClearAll();
    // The measured-data module's format block: its decimal separator goes
    // into the range texts and its language chooses the scale text.
    static void SetFormatBlock(const vt::params::ModuleFormat* format);
    static bool ClearChannel(uint16_t index);
    static bool SetChannel(uint16_t index, uint16_t number, bool switchedOn, int32_t kind, bool showsValue,
                           bool showsCounters, const char16_t* name, const char16_t* unit, const char16_t* counterUnit,
                           uint8_t decimals, const char16_t* onText, const char16_t* offText, float scaleStart,
                           float scaleEnd, float rangeStart, float rangeEnd, bool duration, bool minMax,
                           bool integrator, uint32_t errorMode, float errorValue);
    static bool SetLimit(uint16_t index, uint16_t channelNumber, int32_t type, double value, double unusedValue,
                         uint8_t option);
    static void SetCounterSettings(int32_t code1, int32_t code2, int32_t code3, int32_t code4);
    // The functions of soft keys 1 to 3 on the measured-value screens (0: none).
    static void SetSoftKeyFunctions(uint16_t key1, uint16_t key2, uint16_t key3);
    static uint16_t SoftKeyFunction(uint8_t index);
    static bool SetGroup(uint16_t index, const char16_t* name, int32_t gridType, int32_t firstDecade,
                         int32_t lastDecade, uint8_t curveOption, int32_t barType, int32_t reserved, uint16_t batch,
                         const uint16_t (&channels)[8], int32_t colour, int32_t rate, int32_t alarmRate, int32_t cycle,
                         int32_t speed, const int32_t (&modes)[8]);
    static void ClearRateCounts();
    static void MarkSlowHistory();
    static uint16_t SelectGroup(uint16_t index);
    static bool SetCurrentGroup(uint16_t index);
    static bool NextGroup(uint16_t& index);
    static uint16_t CurrentGroupIndex();
    static const TDispGroup* GroupRecord(uint16_t index);
    static const TDispChannel* ChannelRecord(uint16_t index);
    static const TDispLimit* LimitRecord(uint16_t index);
    static const TCounterSettings& CounterSettings();
    static void SetSimulationMode(bool flag);
    static uint8_t LastDisplayType();
    static bool DisplayTypeChanged();
    // Who shows another group when the navigator steps (the graphic manager).
    static void SetGroupChanger(IChangeGroup* changer);
    // The storage's copy-to-medium flag (the medium arrow of the symbol line).
    static void SetCopyFlagQuery(bool (*query)());

    // --- instance operations ------------------------------------------------
    void SetMeasurement(IMeasurement* link);
    IMeasurement* GetMeasurement() const { return measurement; }
    virtual void SetGroupSoftKeys(bool redraw);
    void BuildSymbolLine();

    // --- virtual operations of the measured-value screens, in slot order ----
    virtual bool Rebuild();
    virtual void EndRebuild();
    virtual void NoteDisplayType() {}
    virtual void ShowGroupName();
    virtual void DrawValues(bool redraw) = 0;
    virtual bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) = 0;
    virtual bool StepGroup(bool next);
    virtual void ResetBoxes();
    virtual void SetBoxLayout(int16_t boxes, int16_t bars);

    // Window hooks, replaced.
    void OnDown() override { StepGroup(true); }
    void OnUp() override { StepGroup(false); }
    void OnLeft(uint32_t) override { StepGroup(false); }
    void OnRight(uint32_t) override { StepGroup(true); }
    void OnEscape() override {}
    void OnEnter(bool shift) override;
    void OnSoftKey(uint16_t key) override;

    // Reactive screen operations, replaced: while updating, the screen also
    // takes evUpdateSoftkeys and refreshes which soft keys are available.
    int DispatchEvent(int16_t eventId) override;
    void Refresh() override;
    void Update() override;
    void PrepareNotice() override { BuildSymbolLine(); }
    void OnStopUpdate() override { shown = 0; }

    bool IsRebuilding() const { return rebuilding != 0; }
    bool IsShown() const { return shown != 0; }
    uint16_t BoxesInUse() const { return boxesInUse; }
    uint16_t BarsInUse() const { return barsInUse; }
    int16_t BoxCapacity() const { return boxCapacity; }
    int16_t BarCapacity() const { return barCapacity; }
    // Tests: the class data back at program start.
    static void ResetClassData();

protected:
    // Records the display type of the screen now rebuilding; the changed flag
    // tells the chart screens to start their histories again.
    static void RecordDisplayType(uint8_t type);
    static const TDispGroup& CurrentGroup();
    static const vt::params::ModuleFormat& ClassFormat();

    // The screens own their boxes, bars and instruments; these take them out
    // of the window, delete them and hand them the measurement link.
    template <class Thing, size_t N>
    void DetachAll(Thing* const (&things)[N]) {
        for (Thing* thing : things)
            if (thing && thing->Parent()) Remove(thing, false);
    }
    template <class Thing, size_t N>
    void DeleteAll(Thing* (&things)[N]) {
        DetachAll(things);
        for (Thing*& thing : things) {
            delete thing;
            thing = nullptr;
        }
    }
    template <class Thing, size_t N>
    void LinkAll(Thing* const (&things)[N]) {
        for (Thing* thing : things)
            if (thing != nullptr) thing->SetMeasurement(measurement);
    }
    // Invalidates and draws the whole window when asked and a screen exists.
    void RedrawWindow(bool redraw);

    uint8_t rebuilding = 1;
    uint8_t shown = 0;
    uint16_t boxesInUse = 0, barsInUse = 0;
    int16_t boxCapacity = 8, barCapacity = 8;
    IMeasurement* measurement = nullptr;
};
