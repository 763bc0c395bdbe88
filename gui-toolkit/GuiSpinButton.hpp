// GuiSpinButton: two arrow buttons that step the number shown in a text
// thing (its target) between min and max, and tell the parent by signal 8
// (up) and 9 (down).
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class GuiTextThing;
class GuiBitmapButton;

class GuiSpinButton : public GuiThing {
public:
    static constexpr int MaxDigits = 12;

    GuiSpinButton(const GuiArea& area, GuiTextThing* target, int32_t min, int32_t max, int32_t step, uint16_t id,
                  uint16_t style);
    ~GuiSpinButton() override;

    int32_t Message(GuiMessage* msg) override;

    void SetLimits(int32_t min, int32_t max, int32_t step);
    GuiTextThing* GetTarget() const { return target; }

protected:
    void Step(int signal);

    GuiTextThing* target;
    int32_t min, max, step;
    // The least number of digits shown, filled up with leading zeros (0: no
    // filling); set by deriving classes, at most MaxDigits.
    int32_t digits = 0;
};
