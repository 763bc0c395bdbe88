#pragma once
// The web server's settings, handed whole to the web server's link. A plain
// record: the link keeps a copy and reaches the instant values and the
// options through its two pointers.

#include <cstdint>

class IInstantValue;
class IOptions;

struct TWebServerSettings {
    std::uint8_t active = 0;             // WEB_ON
    std::uint32_t accessProtection = 0;  // WEB_ACC (list index)
    char userName[11] = {};              // at most 10 characters, terminated
    char password[13] = {};              // at most 12 characters, terminated
    char deviceTag[23] = {};             // at most 22 characters, terminated
    char serialNumber[13] = {};          // at most 12 characters, terminated
    std::uint32_t unused = 0;
    IInstantValue* instantValues = nullptr;
    IOptions* options = nullptr;
};
