// CDisplayTest: the full screen kept for service tests of the display.
// It shows what every reactive screen shows (header with clock, user and
// status, soft keys, status lines); Escape and Enter ask its owner to
// return to the last visualisation.
#pragma once

#include "firmware/screens/CStdWindow.hpp"

class CDisplayTest : public CStdWindow {
public:
    CDisplayTest(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                 const char* name, uint8_t ownerFlag, RtThread* thread);
    // Its owner, the graphic manager, forgets it.
    ~CDisplayTest() override;
};
