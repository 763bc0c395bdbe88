/*
 * Lays out up to eight digit boxes for the channels of a group. The constructor creates all eight
 * at once; AddValueBox places the next one and counts it in boxesInUse, DrawValues updates just
 * the boxes counted so far, and ResetBoxes detaches them for a new layout. boxCapacity must be set
 * before the first AddValueBox, as it decides the grid.
 */
#include "firmware/screens/CDispDigital.hpp"

#include "gui-toolkit/GuiLock.hpp"

CDispDigital::CDispDigital(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                           const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispBasicWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    for (CActValueDigital*& box : values) box = new CActValueDigital(Format(), true);
}

CDispDigital::~CDispDigital() {
    GuiLockGuard lock;
    DeleteAll(values);
}

void CDispDigital::DrawValues(bool redraw) {
    GuiLockGuard lock;
    for (int i = 0; i < boxesInUse && i < 8; ++i) values[i]->Update();
    RedrawWindow(redraw);
}

bool CDispDigital::AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) {
    // A capacity of 0 also ends here, so n is at least 1 in the divisions below.
    if (boxesInUse >= boxCapacity) return false;
    const int i = boxesInUse++;
    const int n = boxCapacity;
    const int left = Client.Left, top = Client.Top + HeaderHeight();
    const int W = Client.Width(), H = Client.Height() - HeaderHeight() - BottomHeight();
    GuiArea area;
    uint8_t borders = 0;
    if (n <= 2) {
        const int h = (H - 1) / n;
        const bool last = i == n - 1;
        const int y = top + i * h;
        const int height = last ? h + H % n : h;
        if (!last) borders |= CActValue::kBottom;
        area = GuiArea(left, y, left + W - 1, y + height - 1);
    } else {
        // Five boxes in a height of 400 give three rows of 133, the last taking the spare pixel
        // for 134; box index 3 lands in row 1 on the right, and the cell beside index 4 stays
        // empty.
        const int rows = n / 2 + n % 2;
        const int h = H / rows, w = W / 2;
        const int row = i / 2;
        const bool lastRow = row == rows - 1;
        const int y = top + row * h;
        const int height = lastRow ? h + H % rows : h;
        if (!lastRow) borders |= CActValue::kBottom;
        if (i % 2 == 0) {
            borders |= CActValue::kRight;
            area = GuiArea(left, y, left + w - 1, y + height - 1);
        } else {
            area = GuiArea(left + w, y, left + W - 1, y + height - 1);
        }
    }
    values[i]->SetupLayout(area, channel, entry, &CounterSettings(), CurrentGroup().widestName,
                           CurrentGroup().widestUnit, kSlotColours[slot % 8], borders);
    Add(values[i], false);
    return true;
}

void CDispDigital::ResetBoxes() {
    DetachAll(values);
    CDispBasicWindow::ResetBoxes();
}

void CDispDigital::LinkValueBoxes() { LinkAll(values); }
