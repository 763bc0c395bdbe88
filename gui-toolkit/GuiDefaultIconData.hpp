// The default icon's packed pixels, generated from data/DefaultIcon.txt.
#pragma once

#include <cstdint>

extern const uint16_t GuiDefaultIconWidth;
extern const uint16_t GuiDefaultIconHeight;
extern const uint8_t GuiDefaultIconPackets[];
