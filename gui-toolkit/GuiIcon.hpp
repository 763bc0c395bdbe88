// GuiIcon: a bitmap on the screen. As the icon of a minimised window it holds
// that window (its target), which comes back in its place when it is clicked.
#pragma once

#include "gui-toolkit/GuiThing.hpp"

class GuiIcon : public GuiThing {
public:
    GuiIcon(GuiThing* target, const GuiBitmap* bitmap, uint16_t id, uint16_t style);
    GuiIcon(const GuiArea& area, const GuiBitmap* bitmap, uint16_t id, uint16_t style);
    // A target outside the tree lives only through this icon and goes with it.
    ~GuiIcon() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;

    virtual void SetBitmap(const GuiBitmap* bitmap);
    virtual const GuiBitmap* GetBitmap() { return Picture; }
    virtual GuiThing* GetTarget() { return Target; }
    virtual void SetTarget(GuiThing* target) { Target = target; }

private:
    const GuiBitmap* Picture;
    GuiThing* Target = nullptr;
};
