#include "firmware/screens/CDispWindow.hpp"

#include "gui-toolkit/GuiLock.hpp"

CDispWindow::CDispWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                         const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispBasicWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    const GuiArea area(Client.Left, Client.Top + HeaderHeight(), Client.Right, Client.Bottom - BottomHeight());
    boxColumn = GuiArea(area.Right - kColumnWidth + 1, area.Top, area.Right, area.Bottom);
    barArea = GuiArea(area.Left, area.Top, boxColumn.Left - 1, area.Bottom);
    for (CActValueDigital*& box : values) box = new CActValueDigital(Format(), true);
}

CDispWindow::~CDispWindow() {
    GuiLockGuard lock;
    DeleteAll(values);
}

void CDispWindow::SetBoxLayout(int16_t boxes, int16_t bars) {
    CDispBasicWindow::SetBoxLayout(boxes, bars);
    extraPixels = static_cast<int16_t>(boxColumn.Height() % boxCapacity);
    pixelsHandedOut = 0;
}

bool CDispWindow::AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) {
    if (boxesInUse >= boxCapacity) return false;
    const int i = boxesInUse++;
    const int h = boxColumn.Height() / boxCapacity;
    const bool last = i == boxCapacity - 1;
    const int top = boxColumn.Top + i * h + pixelsHandedOut;
    int height = h;
    uint8_t borders = 0;
    if (last) {
        height += extraPixels;
    } else {
        if (extraPixels > 0) {
            ++height;
            --extraPixels;
            ++pixelsHandedOut;
        }
        borders = CActValue::kBottom;
    }
    CActValueDigital* box = values[i];
    box->SetupLayout(GuiArea(boxColumn.Left, top, boxColumn.Right, top + height - 1), channel, entry,
                     &CounterSettings(), CurrentGroup().widestName, CurrentGroup().widestUnit, kSlotColours[slot % 8],
                     borders);
    Add(box, false);
    return true;
}

void CDispWindow::DrawValues(bool redraw) {
    GuiLockGuard lock;
    for (int i = 0; i < boxesInUse && i < 8; ++i) values[i]->Update();
    RedrawWindow(redraw);
}

void CDispWindow::ResetBoxes() {
    DetachAll(values);
    CDispBasicWindow::ResetBoxes();
}

void CDispWindow::LinkValueBoxes() { LinkAll(values); }
