// CBargraph: one bar of the bar-graph screen. A numeric channel is a filled
// bar in a frame with three grid lines, its range texts and markers for up to
// four limits; a binary channel is a box, filled while the state is on and a
// coloured ring while it is off. Bar types: 0 vertical bottom to top, 1 top
// to bottom, 2 horizontal left to right, 3 right to left, 4 and 5 centred
// (laid out, only the empty frame drawn).
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/TDispRecords.hpp"

class IMeasurement;
namespace vt::params {
struct ModuleFormat;
}

class CBargraph : public CGuiThing {
public:
    static constexpr uint8_t kBackground = 245, kGrid = 245, kBorderColour = 7;

    CBargraph(const vt::params::ModuleFormat* format, bool bordersEnabled);
    ~CBargraph() override;

    void Draw() override;
    void SetColor(uint8_t index, uint8_t colour) override;
    virtual void Update();
    virtual void Setup(const GuiArea& area, const TDispChannel* channel, int32_t barType, uint8_t barColour,
                       uint8_t borderFlags);

    void SetMeasurement(IMeasurement* link) { measurement = link; }
    void ClearMeasurement() { measurement = nullptr; }

    // The bar position of a value: zero or full at and beyond the range
    // ends, on an error code (full for 2) and for a value that is no number.
    int16_t PositionOf(double value, uint16_t status) const;

    struct Marker {
        int16_t position = 0;  // 0 = none
        uint16_t otherWay = 0;
        GuiPos triangle[3];
    };
    const Marker& MarkerAt(int k) const { return markers[k & 3]; }
    int16_t Position() const { return barPosition; }
    int16_t ZeroPosition() const { return zeroPosition; }
    int16_t FullPosition() const { return fullPosition; }
    const GuiArea& FrameArea() const { return frameArea; }
    const GuiArea& BarArea() const { return barArea; }
    int16_t Grid(int i) const { return grid[i % 3]; }
    int32_t BarType() const { return barType; }
    double Value() const { return value; }

private:
    bool Numeric() const { return channel && channel->IsNumeric(); }
    void Layout();
    void ComputeMarkers();
    void DrawNumeric();
    void DrawBinary();

    uint8_t bordersEnabled = 0;
    double value = 0.0;
    double scale = -1.0;
    uint16_t status = 4;
    int32_t barType = 2;
    uint8_t borderFlags = 0;
    uint16_t channelNumber = 0;
    Marker markers[4];
    int16_t grid[3] = {-1, -1, -1};
    int16_t fullPosition = -1, zeroPosition = -1, barPosition = -1;
    GuiPos startTextAt, endTextAt;
    GuiArea barArea, frameArea;
    const vt::params::ModuleFormat* format = nullptr;
    const TDispChannel* channel = nullptr;
    GuiColorSet background{kBorderColour, kBackground, GuiFill}, frame, gridColours{kGrid, kGrid, 0}, markerColours,
        bar, labels;
    IMeasurement* measurement = nullptr;
};
