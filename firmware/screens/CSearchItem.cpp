/*
 * Draws a search result row: the row's base first, then the rule, then both texts clipped to the
 * client area.
 */
#include "firmware/screens/CSearchItem.hpp"

#include "firmware/screens/ScreenListParts.hpp"

CSearchItem::CSearchItem() = default;

CSearchItem::~CSearchItem() = default;

void CSearchItem::Draw() {
    if (!IsVisible()) return;
    const bool selected = BeginRowDraw(*this);
    Line(secondSeparatorX, Full.Top, secondSeparatorX, Full.Bottom, GuiColorSet(0, 0, 0), 2);
    const GuiColorSet text(selected ? Colors[3] : Colors[2], 0, 0);
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    DrawText(GuiPos(timeX, Full.Top), timeText, text, font);
    if (rowText[0]) DrawText(GuiPos(textX, Full.Top), rowText, text, font);
    // Restored before EndDraw, so the narrowed clip applies to the texts alone.
    Clip = saved;
    EndDraw();
}
