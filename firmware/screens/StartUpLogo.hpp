// The start-up screen's logo, packed at build time from data/Logo.txt
// (tools/guidata): 8 bits per pixel, run-length packets per row.
#pragma once

#include <cstdint>

extern const uint16_t StartUpLogoWidth;
extern const uint16_t StartUpLogoHeight;
extern const uint8_t StartUpLogoPackets[];
