// CGuiFiniteDial: the pointer instrument of an analog instrument item. One
// value on a quarter-circle scale whose pivot lies near the lower right
// corner: the minimum points left (180 degrees), the maximum straight up
// (90). It draws a value band from the minimum to the needle, the scale
// outline, limit markers, tick marks, the needle and the hub, and redraws
// only the needle's neighbourhood when the value changes.
//
// Angles are in degrees, counter-clockwise from the positive x axis with y
// pointing up.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"

class CAnalogInstrument;

class CGuiFiniteDial : public CGuiThing {
public:
    static constexpr uint16_t kParentBackground = 0x4000, kTicks = 0x40, kThinNeedle = 0x80, kThickNeedle = 0x100;
    static constexpr int kMaxTicks = 100;

    CGuiFiniteDial(const GuiArea& area, int32_t angleAtMinimum, int32_t angleAtMaximum, float minimum, float maximum,
                   uint16_t style);
    ~CGuiFiniteDial() override;

    void Draw() override;

    void SetScale(int32_t angleAtMinimum, int32_t angleAtMaximum, float minimum, float maximum);
    void SetRange(float minimum, float maximum);
    void SetValue(float v);
    void SetCentre(int16_t x, int16_t y);
    void SetRadius(uint16_t r) { radius = r; }
    uint16_t GetRadius() const { return static_cast<uint16_t>(radius); }
    void SetArea(const GuiArea& area);
    void SetNeedleLength(int32_t percent);
    void SetTickLength(int32_t pixels);
    void SetTickStep(float step) { tickStep = step; }
    void SetNeedleColour(uint8_t colour) { needleColour = colour; }
    void SetScaleColour(uint8_t colour) { scaleColour = GuiColorSet(colour, colour, 0); }
    void SetLimitMarker(uint16_t k, double v, bool enabled);
    void SetLink(CAnalogInstrument* item) { link = item; }
    CAnalogInstrument* GetLink() const { return link; }
    void ClearLink();

    int32_t ValueToAngle(float v) const;
    int32_t NeedleAngle() const { return needleAngle; }
    GuiPos NeedleTip() const { return tip; }
    GuiPos Centre() const { return centre; }
    float Value() const { return value; }
    uint8_t NeedleColour() const { return needleColour; }
    bool LimitEnabled(int k) const { return k >= 0 && k < 4 && limitEnabled[k]; }
    const GuiPos* LimitMarker(int k) const { return limitMarkers[k & 3]; }
    // The values of the tick marks the next draw puts on the scale.
    int TickValues(float* out, int capacity) const;
    // How often the dial drew, and the area the last needle change redrew.
    uint32_t DrawCount() const { return drawCount; }
    const GuiArea& LastNeedleArea() const { return lastNeedleArea; }

private:
    void UpdateNeedle();
    void RedrawNeedle();
    void DrawValueBand();
    void DrawOutline();
    void DrawLimitMarkers();
    void DrawTicks();
    // The point at distance d and angle t (measured from the minimum side) of
    // the quarter scale, from the tables.
    GuiPos ScalePoint(float d, int t) const;
    GuiPos IntegerPoint(int32_t angle, int32_t distance) const;

    uint8_t limitEnabled[4] = {};
    float cosTable[361] = {};
    float sinTable[361] = {};
    int32_t radius = 100;
    int32_t needleAngle = 0;
    int32_t angleAtMaximum = 90, angleAtMinimum = 180;
    float value = 0.0f;
    float scaleMaximum = 100.0f, scaleMinimum = 0.0f;
    float tickStep = 0.0f;
    uint8_t hubColour = 0;
    uint8_t needleColour = 1;
    GuiPos tip, base;
    int32_t hubRadius = 4;
    int32_t needleLength = 80;
    int32_t tickLength = 10;
    GuiColorSet scaleColour;
    GuiPos limitMarkers[4][3];
    GuiPos centre;
    CAnalogInstrument* link = nullptr;
    uint32_t drawCount = 0;
    GuiArea lastNeedleArea;
};
