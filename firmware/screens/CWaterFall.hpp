// CWaterFall: the chart of the waterfall screen, the curves chart turned by a
// quarter. Every column of the memory view is one pixel row, the newest at
// the top, so the picture flows downwards; values run to the right (minimum
// on the left), digital lanes lie right of the plot, the marker band lies
// along the top and the time strip along the left edge.
#pragma once

#include "firmware/screens/CHorizontalChart.hpp"

class CWaterFall : public CHorizontalChart {
public:
    CWaterFall(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* format);
    ~CWaterFall() override;

    void Resize(const GuiArea& area) override;
    void Update(uint8_t history, uint64_t startTime, uint8_t summerTime) override;
    void SetColourScheme(uint32_t scheme, uint8_t redraw) override;
    // position: left edge of the chart area; size: its width.
    void Layout(int16_t position, int16_t size) override;
    void DrawBackground() override;
    void DrawCurves() override;
    void DrawDashedLine(int from, int to, int x, const GuiColorSet& colours, int width, int style) override;
    void DrawTimeLine(int y) override;

    int16_t Separator() const { return layout.axisPositions[2]; }

protected:
    int16_t MinEdge(const TChartChannel* c) const override { return c->zoneStart; }
    int16_t MaxEdge(const TChartChannel* c) const override { return c->zoneEnd; }
    int Toward() const override { return 1; }
};
