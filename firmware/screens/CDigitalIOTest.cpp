/*
 * Passes its settings on to the standard window and, when destroyed, tells an owner that is a
 * CGraphicSysMgr to drop its reference; another owner is left alone.
 */
#include "firmware/screens/CDigitalIOTest.hpp"

#include "firmware/screens/CGraphicSysMgr.hpp"

CDigitalIOTest::CDigitalIOTest(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                               const TWindowLayout* layout, const char* name, uint8_t ownerFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, ownerFlag, thread) {}

CDigitalIOTest::~CDigitalIOTest() {
    if (auto* manager = dynamic_cast<CGraphicSysMgr*>(GetOwner())) manager->ForgetServiceWindow(this);
}
