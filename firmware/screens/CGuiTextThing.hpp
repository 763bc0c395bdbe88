// CGuiTextThing: the firmware's form of a toolkit text thing, the base of
// the choice lines and the menu lines.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextThing.hpp"

class CGuiTextThing : public GuiTextThing {
public:
    CGuiTextThing(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind);
    ~CGuiTextThing() override;
};
