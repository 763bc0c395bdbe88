/*
 * Lays out the bars of the current group in the bar area and keeps them up to date. The eight bar
 * objects are created once and reused by each rebuild. SetBoxLayout has to run first, because it
 * works out the leftover pixels that AddValueBox then spends, slot by slot.
 */
#include "firmware/screens/CDispBargraph.hpp"

#include "gui-toolkit/GuiLock.hpp"

CDispBargraph::CDispBargraph(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                             const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    for (CBargraph*& bar : bars) bar = new CBargraph(Format(), true);
}

CDispBargraph::~CDispBargraph() {
    // The bars are taken out of the window before they are deleted, so the base class does not
    // tear down with dangling children.
    GuiLockGuard lock;
    DeleteAll(bars);
}

void CDispBargraph::SetBoxLayout(int16_t boxes, int16_t barCount) {
    CDispWindow::SetBoxLayout(boxes, barCount);
    const GuiArea& A = BarArea();
    extraBarPixels = static_cast<int16_t>((SideBySide(CurrentGroup().barType) ? A.Width() : A.Height()) % barCapacity);
    barPixelsHandedOut = 0;
}

bool CDispBargraph::AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) {
    if (!CDispWindow::AddValueBox(slot, channel, entry)) return false;
    // A slot without a bar has its value box by now, so the answer is still true.
    if (!entry || !entry->showsBar || barsInUse >= barCapacity) return true;
    const int i = barsInUse++;
    const int n = barCapacity;
    const int32_t type = CurrentGroup().barType;
    const bool sideBySide = SideBySide(type);
    const GuiArea& A = BarArea();
    const int size = (sideBySide ? A.Width() : A.Height()) / n;
    const bool last = i == n - 1;
    // Leftover pixels go one each to the first bars. For 103 pixels and 4 bars, size is 25 with 3
    // left over: the bars start at 0, 26, 52 and 78 and are 26, 26, 26 and 25 long.
    const int start = (sideBySide ? A.Left : A.Top) + i * size + barPixelsHandedOut;
    int length = size;
    uint8_t borders = 0;
    if (last) {
        length += extraBarPixels;
        extraBarPixels = 0;
    } else {
        if (extraBarPixels > 0) {
            ++length;
            --extraBarPixels;
            ++barPixelsHandedOut;
        }
        borders = sideBySide ? CGuiThing::kRight : CGuiThing::kBottom;
    }
    const GuiArea area = sideBySide ? GuiArea(start, A.Top, start + length - 1, A.Bottom)
                                    : GuiArea(A.Left, start, A.Right, start + length - 1);
    bars[i]->Setup(area, channel, type, kSlotColours[slot % 8], borders);
    Add(bars[i], false);
    return true;
}

void CDispBargraph::DrawValues(bool redraw) {
    GuiLockGuard lock;
    CDispWindow::DrawValues(false);
    for (int i = 0; i < barsInUse && i < 8; ++i) bars[i]->Update();
    RedrawWindow(redraw);
}

void CDispBargraph::ResetBoxes() {
    DetachAll(bars);
    CDispWindow::ResetBoxes();
}

void CDispBargraph::LinkValueBoxes() {
    CDispWindow::LinkValueBoxes();
    LinkAll(bars);
}
