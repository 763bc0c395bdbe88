// A thing that draws whatever a test gives it, inside its own bracket.
#pragma once

#include <functional>

#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiThing.hpp"

class SceneThing : public GuiThing {
public:
    std::function<void(SceneThing&)> paint;
    SceneThing(const GuiArea& area, uint16_t id, uint16_t style, std::function<void(SceneThing&)> p = {})
        : GuiThing(area, id, style), paint(std::move(p)) {
        InitClient();
    }
    void Draw() override {
        if (!IsVisible()) return;
        BeginDraw();
        DrawFrame(Colors[0]);
        if (paint) paint(*this);
        DrawChildren();
        EndDraw();
    }
};
