// What the chart and memory-view tests share: a chart whose pixel is the
// value itself (rounded, -1 for no value), a chart screen that records what
// the memory view shows, and channel and group records.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "firmware/screens/CChart.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/IHistoryOwner.hpp"
#include "support/RecordingReceiver.hpp"

// Gives the chart tests doubles whose results can be worked out by hand. The chart uses the
// rounded value itself as the pixel and counts the calls for time marks and loaded columns. The
// owner is history owner and event receiver in one object, hands itself out as the reactive, and
// keeps what it is told in public fields for a test to read. Two builders make the channel
// records, kind 0 for analog and kind 1 for digital.
class ValueChart : public CChart {
public:
    ValueChart(const vt::params::ModuleFormat* format, uint8_t timeBaseKind)
        : CChart(GuiArea(0, 0, 599, 399), 1, format, 0, timeBaseKind, kMarkerRight, 0) {}

    int16_t ValueToPixel(const TChartChannel*, double value, uint16_t status) override {
        // All three low status bits must be set: status 7 or 15 gives -1, status 3 does not. A
        // real value of -1.0 lands on the same pixel.
        if ((status & 7) == 7 || !std::isfinite(value)) return -1;
        // The clamp to ±1000 comes before the rounding, so the cast to int16_t cannot overflow:
        // 1e6 becomes 1000, and 49.5 becomes 50.
        return static_cast<int16_t>(std::lround(std::fmin(std::fmax(value, -1000.0), 1000.0)));
    }
    int16_t FloatToPixel(const TChartChannel* channel, float value, uint16_t status) override {
        return ValueToPixel(channel, value, status);
    }
    void ValueToPoint(const TChartChannel* channel, float value, uint8_t status, int16_t* x, int16_t* y,
                      uint16_t position) override {
        *x = static_cast<int16_t>(position);
        *y = FloatToPixel(channel, value, status);
    }
    // The value axis from start, length pixels; the digital lanes after it.
    void Layout(int16_t start, int16_t length) override {
        // With start 40 and length 200 the digital lanes begin at 240.
        layout.valueAxisStart = start;
        valueAxisLength = length;
        layout.digitalAreaStart = static_cast<int16_t>(start + length);
    }
    void OnTimeMark() override { ++timeMarks; }
    void OnColumnsLoaded() override { ++loads; }

    int timeMarks = 0;
    int loads = 0;
};

class RecordingOwner final : public IHistoryOwner, public RecordingReceiver {
public:
    // RtReactive is not a direct base here, so it is a virtual one, and the most derived class has
    // to construct it.
    RecordingOwner() : RtReactive(nullptr) {}
    RtReactive* Reactive() override { return this; }
    void ShowHistoryValues(const char16_t* statusText, const TMemoryColumn& newest) override {
        statusTexts.emplace_back(statusText);
        // The status texts pile up over the calls, but the low value is that of the latest call
        // and of the first channel only.
        lastLow = newest.values[0].low;
    }
    void RedrawChart() override { ++redraws; }
    GuiThing* Window() override { return window; }
    void SetKeysLocked(uint8_t value) override { locked = value; }
    void BlankSoftKeys() override { ++blanks; }
    void RestoreSoftKeys() override { ++restores; }

    GuiThing* window = nullptr;
    uint8_t locked = 0;
    int blanks = 0;
    int restores = 0;
    std::vector<std::u16string> statusTexts;
    float lastLow = 0.0f;
    int redraws = 0;
};

inline TDispChannel AnalogChannel(uint16_t number, float start, float end, uint8_t minMax = 0, uint32_t errorMode = 0,
                                  float errorValue = 0.0f) {
    TDispChannel c;
    c.active = 1;
    c.number = number;
    c.kind = 0;
    c.showsValue = 1;
    c.rangeStart = start;
    c.rangeEnd = end;
    c.minMax = minMax;
    c.errorMode = errorMode;
    c.errorValue = errorValue;
    return c;
}

inline TDispChannel DigitalChannel(uint16_t number) {
    TDispChannel c;
    c.active = 1;
    c.number = number;
    c.kind = 1;
    c.showsValue = 1;
    return c;
}
