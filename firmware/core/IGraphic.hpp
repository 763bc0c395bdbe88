#pragma once
// Interface implemented by CGraphic: the graphic manager's handle on the
// display.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IGraphic {
public:
    virtual ~IGraphic() { CleanUpRelations(); }

    // 1 once the display answers (the identity reads it as the display's
    // hardware digit).
    virtual std::uint8_t IsReady() = 0;
    // Copies the display's version text (at most 9 bytes with the end) into
    // the buffer; false when there is no display.
    virtual bool GetDisplayVersion(char* /*buffer*/) { return false; }
    // Called before the screens are created.
    virtual void Prepare() {}
    virtual void Reserved4() {}
    // A complete BMP file image of the whole screen (new[], the caller
    // deletes it) and its size; null when no screen exists.
    virtual std::uint8_t* CaptureScreen(std::uint32_t& size) {
        size = 0;
        return nullptr;
    }

    VT_LINKS_IGraphic
};
