// The display configuration of the whole device as the measured-value screens
// keep it: one record per display channel, signal group and limit, and the
// signal-analysis periods. The graphic manager fills them through the class
// operations of CDispBasicWindow whenever the setup is applied; the screens
// and their value boxes, bars and instruments read them.
#pragma once

#include <cstdint>

struct TDispLimit {
    int32_t type = 0;      // 1 or 2 (2 points the other way); 0 = not shown
    uint16_t channel = 0;  // analog channel index (number - 1)
    double value = 0.0;
    uint8_t line = 0;
};

struct TDispChannel {
    static constexpr int kNameUnits = 17, kUnitUnits = 7, kStateUnits = 7, kRangeUnits = 14, kDescriptionUnits = 51;

    uint8_t active = 0;
    uint16_t number = 0;  // within its kind
    int32_t kind = 0;     // 0 analog input, 1 digital input, 2 numeric maths, 3 binary maths
    uint8_t showsValue = 0;
    uint8_t showsCounters = 0;
    char16_t name[kNameUnits] = {};
    char16_t unit[kUnitUnits] = {};
    char16_t counterUnit[kUnitUnits] = {};
    uint8_t decimals = 0;
    char16_t onText[kStateUnits] = {};
    char16_t offText[kStateUnits] = {};
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    char16_t startText[kRangeUnits] = {};
    char16_t endText[kRangeUnits] = {};
    char16_t description[kDescriptionUnits] = {};
    uint8_t duration = 0;
    uint8_t minMax = 0;
    uint16_t nameWidth = 0, unitWidth = 0, counterUnitWidth = 0, startWidth = 0, endWidth = 0;
    uint32_t errorMode = 0;
    float errorValue = 0.0f;
    uint16_t limitCount = 0;
    const TDispLimit* limits[4] = {nullptr, nullptr, nullptr, nullptr};

    bool IsBinary() const { return kind == 1 || kind == 3; }
    bool IsNumeric() const { return kind == 0 || kind == 2; }
};

struct TDispSlot {
    uint16_t channel = 0;  // display channel 1..62, 0 = empty
    int32_t mode = 0;
    int32_t showsValue = 0;
    int32_t counterMode = 0;  // 0, 5..9 or 11
    uint8_t showsBar = 0;
    uint8_t showsCounter = 0;
};

struct TDispGroup {
    static constexpr int kSlots = 8, kNameUnits = 21, kScaleUnits = 40;

    uint8_t active = 0;
    uint16_t index = 0;
    char16_t name[kNameUnits] = {};
    int32_t gridType = 0;  // 0 = logarithmic
    int32_t firstDecade = 0, lastDecade = 7;
    uint8_t curve = 0;
    int32_t barType = 0;
    int32_t reserved = 0;
    uint16_t batch = 0;
    TDispSlot slots[kSlots];
    uint16_t usedSlots = 0, barSlots = 0;
    uint16_t widestName = 0, widestUnit = 0;
    int32_t colour = 0, rate = 0, alarmRate = 0, cycle = 0, speed = 0;
    char16_t scaleText[kScaleUnits] = {};
    uint8_t slowLoad = 0;
};

// The period codes of the four signal analyses: 0 off, 1 externally
// controlled, 2..16 fixed intervals, 0x11..0x14 daily to annual.
struct TCounterSettings {
    int32_t codes[4] = {0, 0, 0, 0};
    uint8_t allSet = 0;
    uint8_t set[4] = {0, 0, 0, 0};
    uint8_t valid = 0;
};
