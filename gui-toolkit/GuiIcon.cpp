/*
 * Shows a bitmap and, when it holds a target, gives that thing back to the icon's parent on
 * pointer release. The icon then takes itself out of the presentation manager and destroys itself.
 * Without a target, that message goes to the base class like the others.
 */
#include "gui-toolkit/GuiIcon.hpp"

#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiBuiltinBitmaps.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

GuiIcon::GuiIcon(GuiThing* target, const GuiBitmap* bitmap, uint16_t id, uint16_t style)
    : GuiThing(id, style), Picture(bitmap ? bitmap : GuiDefaultIconBitmap()), Target(target) {
    SetType(GuiType::Icon);
    Colors[0] = 7;
    // Right and bottom are inclusive, so a bitmap 32 wide spans 0 to 31.
    Full = GuiArea(0, 0, Picture->Width - 1, Picture->Height - 1);
    Clip = Full;
    InitClient();
}

GuiIcon::GuiIcon(const GuiArea& area, const GuiBitmap* bitmap, uint16_t id, uint16_t style)
    : GuiThing(area, id, style), Picture(bitmap ? bitmap : GuiDefaultIconBitmap()) {
    SetType(GuiType::Icon);
    Colors[0] = 7;
    InitClient();
}

GuiIcon::~GuiIcon() {
    // Destroy kills the target's timers and purges what is queued for it
    // before it is deleted.
    if (Target && !Target->Parent() && !Target->PendingDeletion()) Destroy(Target);
}

// A null bitmap selects the default, so Picture is replaced but Full keeps its size.
void GuiIcon::SetBitmap(const GuiBitmap* bitmap) { Picture = bitmap ? bitmap : GuiDefaultIconBitmap(); }

void GuiIcon::Draw() {
    BeginDraw();
    DrawBitmap(GuiPos(Full.Left, Full.Top), Picture, false);
    EndDraw();
}

int32_t GuiIcon::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::PointerUp && Target) {
        GuiThing* target = Target;
        Target = nullptr;  // back in the tree, the target no longer depends on the icon
        if (Parent()) Parent()->Add(target, true);
        if (Presentation()) Presentation()->ThingRemoved(this);
        Destroy(this);
        return 0;
    }
    return GuiThing::Message(msg);
}
