// CActValueCurves: the value box of the chart screens. Beside the live value
// it can be frozen on a value that the chart's cursor points at: it then
// shows the first value quantity of its slot and takes its value and status
// from the chart instead of the measurement.
#pragma once

#include "firmware/screens/CActValueDigital.hpp"

class CDispWindowHD;

class CActValueCurves : public CActValueDigital {
public:
    CActValueCurves(const vt::params::ModuleFormat* format, bool bordersEnabled);
    ~CActValueCurves() override;

    // Skipped while frozen.
    void Update() override;
    // Frozen: the box shows the first mode of its cycle that is the value
    // (mode 1; 0 when there is none). Thawed: it follows its cycle again,
    // five updates on, and updates at once.
    void SetFrozen(bool frozen, uint16_t cursorIndex);
    // A value from the chart: a counter quantity has none (status 7).
    virtual void SetValue(double v, uint16_t valueStatus, bool redraw);

    // The chart screen whose column holds the box; ClearChart has that
    // screen forget the box (also when the box goes).
    void SetChart(CDispWindowHD* screen) { chartScreen = screen; }
    void ClearChart();
    CDispWindowHD* GetChart() const { return chartScreen; }

    bool IsFrozen() const { return frozen != 0; }
    uint16_t CursorIndex() const { return cursorIndex; }

private:
    CDispWindowHD* chartScreen = nullptr;
    uint8_t frozen = 0;
    uint16_t cursorIndex = 0;
    uint32_t frozenMode = 0;
};
