// CChart: the drawing object inside the three chart screens (curves,
// waterfall, circular chart). It holds up to 8 channels of the shown signal
// group, divides the value axis into zones (one shared zone for all analog
// channels or one per analog channel) and lanes for digital channels,
// computes grid-line and limit-mark positions, owns the marker band and
// links the plot with the memory view that keeps the columns of recorded
// values. The derived charts map values to pixels and draw the curves.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/TDispRecords.hpp"

namespace vt::params {
struct ModuleFormat;
}
class CMarker;
class CDispMemory;
class IMeasurement;
class IHistoryOwner;
struct TColumnStore;

struct TChartChannel {
    const TDispChannel* channel = nullptr;
    uint16_t slot = 0;
    uint8_t colour = 0;
    GuiColorSet colourSet;
    uint8_t laneKind = 0;  // 0 analog zone, 1 digital lane
    int16_t zoneStart = 0;
    int16_t zoneEnd = 0;
    int16_t zoneSize = 0;
    float scale = 0.0f;             // pixels per range unit (linear) or per decade (logarithmic)
    mutable int16_t lastPixel = 0;  // kept by the value mapping of the derived charts
    int16_t limitMarks[5] = {-1, -1, -1, -1, -1};
};

struct TChartLayout {
    static constexpr int kGridEntries = 21;

    uint8_t split = 0;
    uint8_t logarithmic = 0;
    uint8_t digitalArea = 0;
    int16_t maximumChannels = 0;
    int16_t analogCount = 0;
    int16_t digitalCount = 0;
    uint16_t channelCount = 0;
    int16_t nextAnalogZone = 0;
    int16_t nextDigitalLane = 0;
    int16_t axisPositions[3] = {0, 0, 0};
    int16_t valueAxisStart = 0;
    int16_t digitalAreaStart = 0;
    int16_t gridLines[kGridEntries] = {};
    // foreground, background, band fill, grid, symbol, two of the derived charts
    uint8_t colours[7] = {};
    double firstPower = 0.0;
    double lastPower = 0.0;
};

class CChart : public CGuiThing {
public:
    static constexpr int kChannels = 8;
    static constexpr int16_t kMarkerBand = 14;
    static constexpr int16_t kLaneHeight = 20;
    static constexpr int16_t kLaneGap = 8;
    static constexpr int16_t kZoneGap = 6;
    static constexpr int16_t kValueAxisInset = 16;
    static constexpr int16_t kTimeAxisCap = 791;
    enum MarkerPosition : uint32_t { kMarkerTop = 1, kMarkerRight = 2 };

    CChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* format, uint8_t axisLine,
           uint8_t timeBaseKind, uint32_t markerPosition, uint16_t style);
    ~CChart() override;

    void Draw() override;
    void Resize(const GuiArea& area) override;

    // The value mapping and drawing of the derived charts; the base maps
    // nothing (-1) and draws nothing.
    virtual int16_t ValueToPixel(const TChartChannel* channel, double value, uint16_t status);
    virtual int16_t FloatToPixel(const TChartChannel* channel, float value, uint16_t status);
    virtual void ValueToPoint(const TChartChannel* channel, float value, uint8_t status, int16_t* x, int16_t* y,
                              uint16_t position);
    virtual void Update(uint8_t history, uint64_t startTime, uint8_t summerTime);
    virtual void OnColumnsLoaded() {}
    virtual void SetColourScheme(uint32_t /*scheme*/, uint8_t /*redraw*/) {}
    virtual void OnTimeMark() {}
    virtual void Layout(int16_t /*start*/, int16_t /*length*/) {}
    virtual void DrawBackground() {}
    virtual void DrawCurves() {}
    virtual void ComputeZone(TChartChannel* channel);
    virtual int16_t ErrorPixel(const TChartChannel* /*channel*/) { return -1; }
    virtual void ComputeGrid();
    virtual void ComputeLimitMarks(uint16_t index, TChartChannel* channel);

    void Setup(uint8_t split, int16_t maximumChannels, const TDispGroup* group, uint8_t forceRestart);
    // False when the table is full (or at the maximum given to Setup).
    bool AddChannel(const TDispChannel* channel, uint16_t slot, uint8_t colour, uint32_t showsValue);
    TChartChannel* GetChannel(uint16_t index);
    void UpdateMarkers();
    bool ChannelsChanged();
    bool GetLastTime(uint64_t* time, uint8_t* summerTime);
    bool IsMemoryBusy();
    void PageHistory(uint8_t direction, uint32_t count);
    void RequestHistoryEnd();
    void SetHistoryOwner(IHistoryOwner* screen);
    void SetDispMemory(CDispMemory* memory) { dispMemory = memory; }
    void SetMarker(CMarker* value) { marker = value; }
    void SetMeasurement(const IMeasurement* value) { measurement = value; }
    CMarker* GetMarker() const { return marker; }
    CDispMemory* GetDispMemory() const { return dispMemory; }
    void ClearAssociations();

    TChartLayout& LayoutBlock() { return layout; }
    const TChartLayout& LayoutBlock() const { return layout; }
    TChartChannel* Channels() { return channels; }
    const TDispGroup* Group() const { return group; }
    const TColumnStore* ColumnStore() const { return columnStore; }
    const GuiArea& PlotArea() const { return plotArea; }
    int16_t TimeAxisLength() const { return timeAxisLength; }
    int16_t ValueAxisLength() const { return valueAxisLength; }
    int16_t DigitalAreaSize() const { return digitalAreaSize; }
    int16_t TimeLabelWidth() const { return timeLabelWidth; }
    uint8_t TimeBaseKind() const { return timeBaseKind; }
    uint8_t IsHistory() const { return history; }
    uint8_t IsResetPending() const { return resetPending; }
    uint32_t MarkerPositionKind() const { return markerPosition; }
    CMarker* OwnMarker() const { return cMarker; }

protected:
    // Powers of ten 10^0 ... 10^7 for the logarithmic scale ends.
    static double PowerOfTen(int32_t decade);
    // Decade span of the group held to 0 ... 7 (the display base keeps it so).
    int32_t FirstDecade() const;
    int32_t LastDecade() const;
    bool MarkedByAnyChannel(int16_t pixel) const;

    TChartChannel channels[kChannels];
    uint8_t timeBaseKind = 0;
    uint8_t resetPending = 1;
    uint8_t history = 0;
    uint8_t axisLine = 0;
    uint8_t forceRestart = 0;
    CMarker* cMarker = nullptr;
    int16_t valueAxisLength = 0;
    int16_t digitalAreaSize = 0;
    uint32_t markerPosition = 0;
    int16_t timeAxisLength = 0;
    int16_t timeLabelWidth = 0;
    const TColumnStore* columnStore = nullptr;
    const vt::params::ModuleFormat* format = nullptr;
    const TDispGroup* group = nullptr;
    char16_t timeText[16] = {};
    GuiArea plotArea;
    GuiColorSet colourSets[6];
    struct CacheEntry {
        uint16_t number = 0;
        int32_t kind = 0;
        int32_t slotMode = 0;
    };
    struct ChannelSetCache {
        uint16_t groupIndex = 0;
        uint16_t count = 0;
        CacheEntry entries[kChannels];
    } cache;
    TChartLayout layout;
    CDispMemory* dispMemory = nullptr;
    CMarker* marker = nullptr;
    const IMeasurement* measurement = nullptr;
};
