// CActValue: a measured-value box. It shows one slot of a signal group: the
// channel name on a band, symbols for the quantity shown and the channel's
// diagnostic state, and the value (or state text) with its unit. The box
// pulls its value from the measurement once per update of its screen and
// steps through the quantities of its slot (value, analyses, total counter).
// CActValueDigital lays it out and draws it; CAnalogInstrument draws it
// beside a dial.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/TDispRecords.hpp"

class IMeasurement;
struct GuiFontPage;
namespace vt::params {
struct ModuleFormat;
}

class CActValue : public CGuiThing {
public:
    static constexpr int kValueUnits = 50, kSymbolUnits = 5, kModes = 11, kFonts = 4;
    static constexpr int kNameLine = 25;  // height of the name line
    static constexpr uint8_t kAlarmText = 15, kAlarmBand = 9, kBorderColour = 7;

    CActValue(const vt::params::ModuleFormat* format, bool bordersEnabled);
    ~CActValue() override;

    void SetColor(uint8_t index, uint8_t colour) override;
    virtual void Update();
    virtual void Setup(const GuiArea& area, const TDispChannel* channel, const TDispSlot* slot,
                       const TCounterSettings* counters, uint16_t widestName, uint16_t widestUnit, uint8_t colour,
                       uint8_t borderFlags);

    void SetMeasurement(IMeasurement* link) { measurement = link; }
    void ClearMeasurement() { measurement = nullptr; }

    // The value fonts by index and what the layout needs of them.
    static const GuiFontPage* ValueFont(int index);
    static int ValueFontHeight(int index);
    static int UnitOffset(int index);
    // The largest value font whose height fits the client height less the
    // name line and whose "0000" fits the client width less 3; else 0.
    static int ChooseFont(int clientWidth, int clientHeight);

    const char16_t* ValueText() const { return valueText; }
    const char16_t* StatusSymbols() const { return statusSymbols; }
    uint32_t CurrentMode() const { return currentMode; }
    const uint32_t* Modes() const { return modes; }
    uint16_t StatusWord() const { return status; }
    double Value() const { return value; }
    const TDispChannel* Channel() const { return channel; }
    const TDispSlot* Slot() const { return slot; }
    int FontIndex() const { return static_cast<int>(fontIndex); }
    // The mode symbol of the current mode: 0 for none.
    char16_t ModeSymbol() const;
    // The band of a box whose value is fine (the name band colour), or the
    // alarm band of an error code or a diagnostic bit.
    bool NormalBand() const;

    // How the value text is drawn: the font taken, its left edge, the text
    // (the value text, or its exponent form) and whether the unit is drawn.
    struct Fit {
        int font = 0;
        int x = 0;
        bool unit = false;
        char16_t text[kValueUnits] = {};
    };
    Fit FitValue() const;

protected:
    void BuildModeCycle();
    void UnitLayout();
    void NextMode();
    void BuildStatusSymbols();
    void BuildValueText();
    bool IsStateText() const;  // a binary channel showing its state texts
    // Fills the full area in colour 0 and draws the flagged border lines.
    void DrawBackground();

    uint32_t modes[kModes] = {};
    uint8_t bordersEnabled = 0;
    double value = 0.0;
    uint16_t cyclePosition = 0;
    uint32_t currentMode = 0;
    uint16_t status = 4;
    uint8_t borderFlags = 0;
    uint16_t channelNumber = 0;
    uint32_t fontIndex = 0;
    int16_t unitWidth = 0, unitX = 0;
    uint16_t widestUnit = 0, widestName = 0;
    int16_t tick = 0;
    int16_t valueLeft = 0, valueRight = 0, valueRightNoUnit = 0;
    uint8_t extraColours[2] = {kAlarmText, kAlarmBand};
    const uint32_t* shownMode = &currentMode;
    const TCounterSettings* counters = nullptr;
    const TDispSlot* slot = nullptr;
    const vt::params::ModuleFormat* format = nullptr;
    const TDispChannel* channel = nullptr;
    const char16_t* unitText = nullptr;
    char16_t statusSymbols[kSymbolUnits] = {};
    char16_t valueText[kValueUnits] = {};
    IMeasurement* measurement = nullptr;
};
