/*
 * Switches a value box between following the measurement and holding a value handed in through
 * SetValue, by pointing shownMode at either currentMode or frozenMode.
 */
#include "firmware/screens/CActValueCurves.hpp"

#include "firmware/screens/CDispWindowHD.hpp"

CActValueCurves::CActValueCurves(const vt::params::ModuleFormat* format, bool bordersEnabled)
    : CActValueDigital(format, bordersEnabled) {}

CActValueCurves::~CActValueCurves() { ClearChart(); }

void CActValueCurves::ClearChart() {
    // The member is cleared before the call, so a ForgetValueBox that leads back into ClearChart
    // finds null and stops there.
    CDispWindowHD* screen = chartScreen;
    chartScreen = nullptr;
    if (screen != nullptr) screen->ForgetValueBox(this);
}

void CActValueCurves::Update() {
    if (!frozen) CActValue::Update();
}

void CActValueCurves::SetFrozen(bool freeze, uint16_t index) {
    cursorIndex = index;
    if (freeze) {
        frozen = 1;
        frozenMode = 0;
        for (uint32_t mode : modes) {
            // A 0 ends the cycle early: modes 5, 1, 0 give frozenMode 1, while 5, 0 leave it at 0.
            if (mode == 0) break;
            if (mode == 1) {
                frozenMode = 1;
                break;
            }
        }
        shownMode = &frozenMode;
        UnitLayout();
        return;
    }
    frozen = 0;
    shownMode = &currentMode;
    UnitLayout();
    tick = 5;
    CActValue::Update();
}

void CActValueCurves::SetValue(double v, uint16_t valueStatus, bool redraw) {
    value = v;
    status = *shownMode >= 5 && *shownMode <= 9 ? 7 : valueStatus;
    BuildStatusSymbols();
    BuildValueText();
    if (redraw && GuiThing::Screen()) {
        InvalidateClient();
        Draw();
    }
}
