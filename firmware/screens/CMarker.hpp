// CMarker: the marker band beside a chart's plot. For each channel it shows
// the current value as a small triangle pointing at the plot (analog) or a
// bracket along the lane (digital); in split charts the analog zones are
// framed by lines across the band.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"

struct TChartChannel;
struct TChartLayout;
struct TDispGroup;

class CMarker : public CGuiThing {
public:
    static constexpr int kSlots = 8;
    static constexpr int16_t kBaselineInset = 9;

    CMarker(const GuiArea& area, uint16_t id, const TChartLayout* layout, uint8_t axisLine, uint32_t orientation);
    ~CMarker() override;

    void Draw() override;
    void Resize(const GuiArea& area) override;

    void Reset(const TDispGroup* group);
    // Appends a slot at the channel's zone start; false when 8 are used.
    bool AddChannel(const TChartChannel* channel);
    void Finish() {}
    void SetPosition(uint16_t slot, int16_t pixel);
    void SetColours(uint32_t scheme, uint8_t redraw);

    uint16_t SlotCount() const { return slotCount; }
    int16_t Position(uint16_t slot) const { return slot < kSlots ? slots[slot].position : -1; }
    int16_t Baseline() const { return baseline; }

private:
    void DrawRightBand();
    void DrawTopBand();

    struct Slot {
        const TChartChannel* channel = nullptr;
        int16_t position = -1;
    } slots[kSlots];
    uint8_t axisLine = 0;
    uint16_t slotCount = 0;
    uint32_t orientation = 0;
    int16_t baseline = -1;
    const TChartLayout* layout = nullptr;
    const TDispGroup* group = nullptr;
    GuiColorSet bandColours{0, 245, GuiFill};
    GuiColorSet symbolColours{0, 0, GuiFill};
};
