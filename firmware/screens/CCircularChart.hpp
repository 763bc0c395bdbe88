// CCircularChart: the chart of the circular-chart screen, a quarter of a
// circular recorder chart. The centre lies in the bottom-left corner; time
// runs along the arc in 361 steps of a quarter degree from the top (90°)
// clockwise to the right (0°); each analog channel's value runs along the
// radius from the hub (range start or first decade) to the outer edge.
// When the quarter is full the chart turns by 15° and the oldest 60 columns
// leave it.
#pragma once

#include "firmware/screens/CChart.hpp"

class CCircularChart : public CChart {
public:
    static constexpr int kPositions = 361;
    static constexpr uint16_t kMinimumHub = 20;
    static constexpr uint16_t kHubStep = 10;
    static constexpr int kTurn = 60;

    CCircularChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* format);
    ~CCircularChart() override;

    void ValueToPoint(const TChartChannel* channel, float value, uint8_t status, int16_t* x, int16_t* y,
                      uint16_t position) override;
    void Update(uint8_t history, uint64_t startTime, uint8_t summerTime) override;
    void OnColumnsLoaded() override;
    void SetColourScheme(uint32_t scheme, uint8_t redraw) override;
    void OnTimeMark() override;
    void Layout(int16_t, int16_t) override {}
    void DrawBackground() override;
    void DrawCurves() override;
    void ComputeZone(TChartChannel*) override {}
    int16_t ErrorPixel(const TChartChannel*) override { return 0; }
    void ComputeGrid() override;
    void ComputeLimitMarks(uint16_t index, TChartChannel* channel) override;

    // Table entries for positions 0 ... 360; 0 above.
    float Cos(uint16_t index) const { return index < kPositions ? cosines[index] : 0.0f; }
    float Sin(uint16_t index) const { return index < kPositions ? sines[index] : 0.0f; }
    uint16_t HubRadius() const { return hubRadius; }
    int Height() const { return plotArea.Height(); }
    // The radius of a value on the channel's scale, R0 ... H (R0 for a value
    // that is none or a scale without span).
    int Radius(const TChartChannel* channel, float value) const;

private:
    void StoreDecades();
    void PointsFrom(TColumnStore& store, bool markValid, bool toNextFree);
    void QuarterDisc(int radius, const GuiColorSet& colours, int width, bool filled);

    float cosines[kPositions] = {};
    float logLast = 0.0f;
    float logFirst = 0.0f;
    float sines[kPositions] = {};
    uint16_t minimumHub = kMinimumHub;
    uint16_t hubRadius = kMinimumHub;
    uint16_t hubStep = kHubStep;
    GuiColorSet backgroundColours;
};
