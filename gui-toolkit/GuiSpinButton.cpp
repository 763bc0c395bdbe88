/*
 * Steps the number in a text thing by means of two arrow buttons. A button's signal reaches
 * Message, Step rewrites the target's text within the limits, and then the parent gets signal 8 or
 * 9. The number is kept nowhere else: each step reads it back from the text, so typed changes
 * count. The target is not deleted here and must outlive its use by the buttons.
 */
#include "gui-toolkit/GuiSpinButton.hpp"

#include <algorithm>

#include "gui-toolkit/GuiBitmapButton.hpp"
#include "gui-toolkit/GuiBuiltinBitmaps.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiTextThing.hpp"

GuiSpinButton::GuiSpinButton(const GuiArea& area, GuiTextThing* target, int32_t min, int32_t max, int32_t step,
                             uint16_t id, uint16_t style)
    : GuiThing(area, id, style), target(target), min(min), max(max), step(step) {
    if (target) target->MakeCopy();
    const uint16_t buttonStyle = static_cast<uint16_t>((style & GuiSpinStyle::Enabled) | 0x001A);
    const int L = Full.Left, T = Full.Top, R = Full.Right, B = Full.Bottom;
    GuiBitmapButton* first;
    GuiBitmapButton* second;
    if (style & GuiSpinStyle::Vertical) {
        // The halves meet without overlap: with T 0 and h 20 the first ends at row 10 and the
        // second starts at row 11.
        const int h = Full.Height();
        first = new GuiBitmapButton(GuiArea(L, T, R, T + h / 2), GuiUpArrowBitmap(), 1010, buttonStyle);
        second = new GuiBitmapButton(GuiArea(L, T + h / 2 + 1, R, B), GuiDownArrowBitmap(), 1011, buttonStyle);
    } else {
        const int w = Full.Width();
        first = new GuiBitmapButton(GuiArea(L, T, L + w / 2, B), GuiLeftArrowBitmap(), 1012, buttonStyle);
        second = new GuiBitmapButton(GuiArea(L + w / 2 + 1, T, R, B), GuiRightArrowBitmap(), 1013, buttonStyle);
    }
    Add(first, false);
    Add(second, false);
    Client = Full;
    SetType(GuiType::SpinButton);
    SetSignals(0x0300);
}

GuiSpinButton::~GuiSpinButton() = default;

// The number shown stays as it is; new limits take hold at the next step.
void GuiSpinButton::SetLimits(int32_t low, int32_t high, int32_t by) {
    min = low;
    max = high;
    step = by;
}

int32_t GuiSpinButton::Message(GuiMessage* msg) {
    const uint16_t type = msg->Type;
    // Up and right count upwards, down and left downwards. The signal follows the step, so the
    // parent can read the new number, and it is sent even without a target.
    if (type == GuiMsg::Signal(1010, 4) || type == GuiMsg::Signal(1013, 4)) {
        if (target) Step(8);
        CheckSendSignal(8);
        return 0;
    }
    if (type == GuiMsg::Signal(1011, 4) || type == GuiMsg::Signal(1012, 4)) {
        if (target) Step(9);
        CheckSendSignal(9);
        return 0;
    }
    GuiThing::Message(msg);
    return 0;
}

void GuiSpinButton::Step(int signal) {
    if (!target || !target->GetText()) return;
    // In 64 bits, so that a step never overflows before the limits apply.
    int64_t n = GuiWAtoi(target->GetText());
    n += signal == 8 ? static_cast<int64_t>(step) : -static_cast<int64_t>(step);
    // If min is above max, max wins. Either way the result fits 32 bits again.
    if (n < min) n = min;
    if (n > max) n = max;
    char16_t number[40];
    GuiItoW(static_cast<int32_t>(n), number, 10);
    char16_t text[MaxDigits + 40];
    const int length = GuiWStrLen(number);
    // With digits 3 the number 7 becomes 007, while 1234 stays as it is. The cap at MaxDigits
    // keeps the zeros within the buffer.
    const int wanted = std::min(digits, MaxDigits);
    int at = 0;
    if (wanted >= 1)
        for (; at < wanted - length; ++at) text[at] = u'0';
    GuiWStrCopy(text + at, number);
    target->SetText(text);
    target->Invalidate(target->Clip);
    target->Draw();
}
