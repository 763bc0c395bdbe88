#pragma once
// One instant value: one value of one channel (its instantaneous value, one
// of its four analyses or its total), what PC software is told about it, and
// the value and status of the last refresh.

#include <cstdint>

class CInstantValue;
class IClock;
class IMeasurement;
namespace vt::params {
struct ModuleFormat;
}

class CInstantValueItem {
public:
    std::uint16_t index = 0;   // within its kind: analog 0-39, digital 0-13, math 0-7
    std::uint16_t number = 0;  // global channel number: analog 1-40, digital 41-54, math 55-62
    std::uint32_t kind = 0;    // 0 analog, 1 digital, 2 math value, 3 math state or count
    char typeLetter = '?';     // 'A' value with range, 'D' two-state, 'M' counter, 'B' operating time
    char name[17] = {};
    char unit[7] = {};
    std::uint8_t decimals = 0;
    char id[14] = {};            // a four-character stem and the index in decimal
    std::uint32_t selector = 0;  // 1 the value, 5-8 analysis 1-4, 9 the total
    std::uint32_t intervalCode = 0;
    char reserved[44] = {};
    std::uint32_t function = 0;
    char lowText[20] = {};
    char highText[20] = {};
    std::uint8_t duration = 0;  // 1: the value is shown as hours, minutes and seconds
    double value = 0.0;
    std::uint16_t status = 4;
    double time = 0.0;  // clock time (day count) of the last read
    const vt::params::ModuleFormat* format = nullptr;
    CInstantValue* owner = nullptr;
    IClock* clock = nullptr;
    IMeasurement* measurement = nullptr;
};
