// CSpinButton: the spin button of the brightness screen; it can step its
// value by several steps at once (the navigator wheel's count).
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiSpinButton.hpp"

class CSpinButton : public GuiSpinButton {
public:
    CSpinButton(const GuiArea& area, GuiTextThing* field, int32_t minimum, int32_t maximum, int32_t step, uint16_t id,
                uint16_t style);
    ~CSpinButton() override;

    // n steps up (n > 0) or down (n < 0) in one step, within the limits; the
    // step stays as it was. Nothing without an attached field.
    void Spin(int16_t n);
    int32_t StepSize() const { return step; }
};
