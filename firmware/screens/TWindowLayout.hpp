// The layout record of a device window: header fields, soft keys and status
// lines, and the module's format block (language, date and time formats).
// The graphic manager fills one per kind of screen.
#pragma once

#include <cstdint>

namespace vt::params {
struct ModuleFormat;
}

struct TWindowLayout {
    uint8_t headerCount = 4;
    int16_t headerWidths[4] = {298, 202, 190, 110};  // 298 = 800 - 202 - 190 - 110
    int16_t clockIndex = 1;
    int16_t userIndex = 2;
    uint8_t statusField = 1;
    uint8_t softKeyCount = 4;
    int16_t softKeyWidth = 115;  // 0 or less: the client width divided by the count
    uint8_t rightStatusLine = 1;
    uint8_t bottomStatusLine = 0;
    const vt::params::ModuleFormat* format = nullptr;
};
