// CActValueDigital: the value box of the digital-value screen and of the
// value column of the bar-graph screen. It places the name line at the top
// and the value, in the largest of four fonts that fits the box, centred in
// the rest with its unit beside it.
#pragma once

#include "firmware/screens/CActValue.hpp"

class CActValueDigital : public CActValue {
public:
    CActValueDigital(const vt::params::ModuleFormat* format, bool bordersEnabled);
    ~CActValueDigital() override;

    void Draw() override;
    // Setup, the font choice and the text positions, then an Update.
    virtual void SetupLayout(const GuiArea& area, const TDispChannel* channel, const TDispSlot* slot,
                             const TCounterSettings* counters, uint16_t widestName, uint16_t widestUnit, uint8_t colour,
                             uint8_t borderFlags);

    int16_t ValueTop(int font) const { return valueY[font < 0 || font >= kFonts ? 0 : font]; }
    int16_t UnitTop(int font) const { return unitY[font < 0 || font >= kFonts ? 0 : font]; }

private:
    int16_t valueY[kFonts] = {};
    int16_t valueAreaTop = 0;
    int16_t unitY[kFonts] = {};
    GuiPos modeSymbolAt, nameAt, statusAt;
    GuiArea nameBand;
};
