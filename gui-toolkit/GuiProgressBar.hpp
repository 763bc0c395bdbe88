// GuiProgressBar: a bar that grows with a value between min and max, as one
// button or as separate blocks, horizontal or growing up from the bottom,
// optionally with the value or its percentage as text. The value may lie
// outside the range; the bar then runs past the client area and is clipped.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class GuiButton;

class GuiProgressBar : public GuiThing {
public:
    static constexpr uint8_t FontKind = 16;

    GuiProgressBar(const GuiArea& area, uint16_t style, int32_t min, int32_t max, int32_t value);
    ~GuiProgressBar() override;

    void Draw() override;

    void SetValue(int32_t value, bool redraw);
    int32_t Value() const { return value; }
    const GuiArea& BarArea() const { return bar; }
    GuiButton* BarButton() const { return barButton; }
    // The value text as drawn (decimal, or percentage with "%").
    void ValueText(char16_t* out);

    int32_t Minimum() const { return min; }
    int32_t Maximum() const { return max; }

protected:
    // Recomputes the bar's area from the range and the value; deriving
    // classes that change the range call it.
    void UpdateBar();

    GuiButton* barButton = nullptr;
    GuiArea bar;
    int32_t min, max, value;

private:
    void DrawBlocks();
    void DrawValueText();

    const GuiFontPage* font;
};
