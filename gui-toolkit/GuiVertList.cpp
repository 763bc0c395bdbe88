#include "gui-toolkit/GuiVertList.hpp"

using namespace GuiStatus;

GuiVertList::GuiVertList(const GuiArea& area, uint16_t id, uint16_t style) : GuiList(area, id, style) {
    SetType(GuiType::VertList);
}

GuiVertList::~GuiVertList() = default;

// Items keep their heights and take the client width; the scroll position
// does not count.
void GuiVertList::PositionChildren() {
    int y = Client.Top;
    for (GuiThing* item = FirstChild(); item; item = item->Next()) {
        if (!IsItem(item)) continue;
        const int h = item->Full.Height();
        item->Resize(GuiArea(Client.Left, y, Client.Right, y + h - 1));
        item->SetSignals(static_cast<uint16_t>(item->Signals() | 0x10));
        if (!HasStatus(AcceptsFocus)) item->RemoveStatus(AcceptsFocus);
        y = y + h - 1 + spacing;
    }
}
