#include "firmware/screens/CEventList.hpp"

#include <initializer_list>

CEventList::CEventList(const GuiArea& area, uint16_t id, uint16_t style)
    : CVertList(area, id, style), width(static_cast<int16_t>(Client.Width())) {}

CEventList::~CEventList() = default;

void CEventList::SetColumns(uint16_t firstWidth, uint16_t lastWidth) {
    firstSeparator = firstWidth != 0 ? static_cast<uint16_t>(Client.Left + 4 + firstWidth + 4) : 0;
    lastSeparator = static_cast<uint16_t>(Client.Left + width - lastWidth - 30);
}

void CEventList::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    CVertList::Draw();
    const GuiColorSet black(0, 0, 0);
    for (uint16_t x : {firstSeparator, lastSeparator})
        if (x != 0) Line(x, Client.Top, x, Client.Bottom, black, 2);
    EndDraw();
}

// The scroll bar goes and comes with the list's relayout: one relayout at the
// end keeps it when the list still needs it (and allocates nothing then).
void CEventList::ReplaceItems(GuiThing* const* items, int count) {
    for (GuiThing* t = FirstChild(); t != nullptr;) {
        GuiThing* following = t->Next();
        if (IsItem(t)) {
            if (t == selected) selected = nullptr;
            GuiThing::Remove(t, false);
        }
        t = following;
    }
    for (int i = count - 1; i >= 0; --i)
        if (items[i] != nullptr) GuiThing::Add(items[i], false);
    if (!IsVisible()) return;
    PositionChildren();
    UpdateScrollBars();
}
