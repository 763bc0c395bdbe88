/*
 * Hands the constructor's arguments unchanged to the toolkit's edit box.
 */
#include "firmware/screens/CMemo.hpp"

CMemo::CMemo(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars)
    : GuiEditBox(area, id, style, text, maxChars) {}

CMemo::~CMemo() = default;
