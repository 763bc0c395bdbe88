/*
 * Moves the value by a whole count in one call, by lending the base class a temporary step size.
 */
#include "firmware/screens/CSpinButton.hpp"

#include <cstdlib>

CSpinButton::CSpinButton(const GuiArea& area, GuiTextThing* field, int32_t minimum, int32_t maximum, int32_t stepSize,
                         uint16_t id, uint16_t style)
    : GuiSpinButton(area, field, minimum, maximum, stepSize, id, style) {}

CSpinButton::~CSpinButton() = default;

void CSpinButton::Spin(int16_t n) {
    if (n == 0 || !target) return;
    const int32_t saved = step;
    // For n = -3 a single Step(9) runs with step 3.
    step = std::abs(static_cast<int32_t>(n));
    Step(n > 0 ? 8 : 9);
    step = saved;
}
