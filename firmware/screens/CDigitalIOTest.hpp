// CDigitalIOTest: the full screen kept for service tests of the digital inputs and outputs.
// It shows what every reactive screen shows (header with clock, user and
// status, soft keys, status lines); Escape and Enter ask its owner to
// return to the last visualisation.
#pragma once

#include "firmware/screens/CStdWindow.hpp"

class CDigitalIOTest : public CStdWindow {
public:
    CDigitalIOTest(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                   const char* name, uint8_t ownerFlag, RtThread* thread);
    // Its owner, the graphic manager, forgets it.
    ~CDigitalIOTest() override;
};
