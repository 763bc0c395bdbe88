// CHorizontalChart: the chart of the curves screen. Time runs horizontally,
// one pixel column per column of the memory view, the newest at the right
// edge; values run vertically in a shared band or in zones of their own,
// digital channels in 20-pixel lanes below the plot. The top 16 rows are the
// time band: a strip that turns red for columns with an alarm, and the time
// labels.
#pragma once

#include "firmware/screens/CChart.hpp"

class CHorizontalChart : public CChart {
public:
    static constexpr int16_t kTimeBand = 16;
    enum ColourSet { kFrame = 0, kHighlightStrip, kNormalStrip, kTimeLabel, kAxis, kGrid };

    CHorizontalChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* format);
    ~CHorizontalChart() override;

    void Resize(const GuiArea& area) override;
    int16_t ValueToPixel(const TChartChannel* channel, double value, uint16_t status) override;
    int16_t FloatToPixel(const TChartChannel* channel, float value, uint16_t status) override;
    void Update(uint8_t history, uint64_t startTime, uint8_t summerTime) override;
    void SetColourScheme(uint32_t scheme, uint8_t redraw) override;
    // position: top row of the chart area; size: its height.
    void Layout(int16_t position, int16_t size) override;
    void DrawBackground() override;
    void DrawCurves() override;
    int16_t ErrorPixel(const TChartChannel* channel) override;
    virtual int16_t ScaleValue(const TChartChannel* channel, double value);
    virtual int16_t ScaleValueF(const TChartChannel* channel, float value);

    // style 1: dashes of 5 pixels every 9; other: one solid line.
    virtual void DrawDashedLine(int from, int to, int y, const GuiColorSet& colours, int width, int style);
    virtual void DrawTimeLine(int x);

    const GuiColorSet& ColourSetOf(ColourSet set) const { return colourSets[set]; }
    int16_t PlotStart() const { return layout.valueAxisStart; }
    int16_t PlotEnd() const { return layout.digitalAreaStart; }

protected:
    // The twin turned by a quarter (time down, values to the right).
    CHorizontalChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* format, uint32_t markerPosition);
    // The band edges of the minimum and the maximum of the scale, and the
    // pixel direction of growing values: here bottom, top and upwards.
    virtual int16_t MinEdge(const TChartChannel* c) const { return c->zoneEnd; }
    virtual int16_t MaxEdge(const TChartChannel* c) const { return c->zoneStart; }
    virtual int Toward() const { return -1; }

private:
    int16_t PixelOf(const TChartChannel* channel, bool nan, bool valid, int16_t scaled, uint16_t status);
};
