#include "firmware/screens/CSearchItem.hpp"

namespace {
constexpr uint16_t kTransparent = 0x4000;
}

CSearchItem::CSearchItem() = default;

CSearchItem::~CSearchItem() = default;

void CSearchItem::Draw() {
    if (!IsVisible()) return;
    const uint16_t style = Style();
    const bool selected = (style & GuiListStyle::Selected) != 0;
    uint8_t fill = selected ? Colors[1] : Colors[0];
    if ((style & kTransparent) && Parent()) fill = Parent()->Colors[0];
    BeginDraw();
    if (!((style & kTransparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) GuiThing::DrawFrame(fill);
    Line(secondSeparatorX, Full.Top, secondSeparatorX, Full.Bottom, GuiColorSet(0, 0, 0), 2);
    const GuiColorSet text(selected ? Colors[3] : Colors[2], 0, 0);
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    DrawText(GuiPos(timeX, Full.Top), timeText, text, font);
    if (rowText[0]) DrawText(GuiPos(textX, Full.Top), rowText, text, font);
    Clip = saved;
    EndDraw();
}
