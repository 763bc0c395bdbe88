/*
 * Draws the button through GuiButton first and then centres the picture in the Client area that
 * this leaves, so the picture moves with the pressed edges.
 */
#include "gui-toolkit/GuiBitmapButton.hpp"

#include "gui-toolkit/GuiBitmap.hpp"

GuiBitmapButton::GuiBitmapButton(const GuiArea& area, const GuiBitmap* bitmap, uint16_t id, uint16_t style)
    : GuiButton(area, id, style, nullptr, 0), Picture(bitmap) {
    SetType(GuiType::BitmapButton);
}

GuiBitmapButton::~GuiBitmapButton() = default;

void GuiBitmapButton::Draw() {
    BeginDraw();
    GuiButton::Draw();
    if (Picture) {
        const GuiArea saved = Clip;
        // Keeps a picture larger than Client from painting over the edge lines.
        Clip.Intersect(Client);
        DrawBitmap(GuiPos(Client.Left + (Client.Width() - Picture->Width) / 2,
                          Client.Top + (Client.Height() - Picture->Height) / 2),
                   Picture);
        Clip = saved;
    }
    DrawChildren();
    EndDraw();
}

void GuiBitmapButton::EraseFocusIndicator() {
    if (!IsVisible()) return;
    Invalidate(Client);
    Draw();
}
