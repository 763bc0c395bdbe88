/*
 * Passes construction on to the standard window and, on destruction, signs the window off at its
 * owner if that is a graphic manager.
 */
#include "firmware/screens/CDisplayTest.hpp"

#include "firmware/screens/CGraphicSysMgr.hpp"

CDisplayTest::CDisplayTest(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                           const TWindowLayout* layout, const char* name, uint8_t ownerFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, ownerFlag, thread) {}

CDisplayTest::~CDisplayTest() {
    if (auto* manager = dynamic_cast<CGraphicSysMgr*>(GetOwner())) manager->ForgetServiceWindow(this);
}
