// GuiScrollButton: the thumb of a scroll bar. Dragged by the pointer, it
// moves along the bar's client area and tells the bar where it lies: while
// it moves when the window scrolls live (status 0x0200), else at release.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class GuiScrollButton : public GuiThing {
public:
    explicit GuiScrollButton(bool vertical);
    ~GuiScrollButton() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;

    bool IsDragging() const { return Dragging != 0; }

private:
    // Moves the thumb for the pointer coordinate c; true when it moved.
    bool MoveTo(int c);
    void TellBar();

    int32_t Vertical;
    int32_t Dragging = 0;
    int32_t LastPos = 0;
    int32_t StartPos = 0;
    GuiArea StartArea;
};
