/*
 * Passes its arguments unchanged to the toolkit's text thing and adds no behaviour.
 */
#include "firmware/screens/CGuiTextThing.hpp"

CGuiTextThing::CGuiTextThing(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind)
    : GuiTextThing(area, id, style, text, fontKind) {}

CGuiTextThing::~CGuiTextThing() = default;
