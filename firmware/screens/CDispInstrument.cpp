/*
 * Lays out the current group's channels as analog instruments. The constructor creates eight of
 * them up front, and they enter the instruments array through RegisterInstrument when they are
 * linked. AddValueBox then takes them in array order, gives each its share of the client area and
 * adds it to the window; ResetBoxes detaches them without deleting them, so they serve the next
 * group too. DrawValues updates the ones in use and, with a bar capacity above three, moves the
 * description in the status line on.
 */
#include "firmware/screens/CDispInstrument.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "gui-toolkit/GuiLock.hpp"

CDispInstrument::CDispInstrument(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                                 const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispBasicWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    const GuiArea area(Client.Left, Client.Top + HeaderHeight(), Client.Right, Client.Bottom - BottomHeight());
    for (int i = 0; i < 8; ++i) {
        areas[i] = area;
        // A failed allocation leaves no gap in the array, because registering takes the first free
        // slot; the array just ends earlier, and AddValueBox refuses at the first null.
        if (auto* instrument =
                TaggedNewObject<CAnalogInstrument>("CDispInstrument::cAnalogInstrument[i]", tagFlag, Format(), true,
                                                   areas[i], area.Left, area.Top, area.Right, area.Bottom))
            instrument->LinkTo(this);
    }
}

// Each instrument leaves the list as it goes.
CDispInstrument::~CDispInstrument() {
    GuiLockGuard lock;
    DetachAll(instruments);
    // The loop holds a copy of each pointer, so UnregisterInstrument may null the slot while its
    // instrument is being deleted.
    for (CAnalogInstrument* instrument : instruments) delete instrument;
}

void CDispInstrument::RegisterInstrument(CAnalogInstrument* instrument) {
    if (instrument == nullptr) return;
    for (CAnalogInstrument*& slot : instruments)
        if (slot == nullptr) {
            slot = instrument;
            return;
        }
}

void CDispInstrument::UnregisterInstrument(CAnalogInstrument* instrument) {
    // The search goes on after a match, since RegisterInstrument does not stop one pointer from
    // taking two slots.
    for (CAnalogInstrument*& slot : instruments)
        if (slot == instrument) slot = nullptr;
}

bool CDispInstrument::AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) {
    const int n = boxCapacity;
    if (boxesInUse >= n || boxesInUse >= 8 || instruments[boxesInUse] == nullptr) return false;
    // The position comes from boxesInUse, not from slot, so unused slots leave no holes on the
    // screen; slot only picks the colour. A refused call returns before this line and leaves the
    // count unchanged.
    const int i = boxesInUse++;
    const int L = Client.Left, T = Client.Top + HeaderHeight(), R = Client.Right, B = Client.Bottom - BottomHeight();
    const int w = R - L, h = B - T;
    GuiArea& a = areas[i];
    if (n <= 2) {
        const int q = w / 2;
        a = GuiArea(L + q * i, T, L + q * i + q + (i == 1 ? w % q : 0), B);
    } else if (n == 3) {
        const int q = w / 3;
        a = GuiArea(L + q * i, T, L + q * (i + 1) + (i == 2 ? w % q : 0), B);
    } else {
        // Columns and rows are whole-number shares, and the last one takes the remainder. With w =
        // 799, q is 199 and column 3 runs from L + 597 to L + 796 + 3, which is exactly R.
        const int q = w / 4, r = h / 2, c = i % 4, k = i / 4;
        a = GuiArea(L + q * c, T + r * k, L + q * (c + 1) + (c == 3 ? w % q : 0),
                    T + r * (k + 1) + (k == 1 ? h % r : 0));
    }
    instruments[i]->Setup(a, channel, entry, &CounterSettings(), CurrentGroup().widestName, CurrentGroup().widestUnit,
                          kSlotColours[slot % 8], 0);
    Add(instruments[i], false);
    return true;
}

void CDispInstrument::DrawValues(bool redraw) {
    GuiLockGuard lock;
    for (int i = 0; i < boxesInUse && i < 8; ++i)
        if (instruments[i] != nullptr) instruments[i]->UpdateInstrument();
    RedrawWindow(redraw);
    if (barCapacity > 3) CycleDescription();
}

void CDispInstrument::ResetBoxes() {
    DetachAll(instruments);
    CDispBasicWindow::ResetBoxes();
}

void CDispInstrument::LinkValueBoxes() { LinkAll(instruments); }

void CDispInstrument::CycleDescription() {
    // The tick starts at 5, so the first call shows a description at once; after that four calls
    // return here and every fifth one moves on.
    if (++descriptionTick <= 4) return;
    descriptionTick = 0;
    const int count = barCapacity > 0 ? barCapacity : 1;
    // The search starts behind the description shown last and can come round to it again: with
    // count 4 and index 2 it tries 3, 0, 1, 2. An index left over from a larger group becomes -1,
    // so the search starts at 0.
    int index = descriptionIndex >= count ? -1 : descriptionIndex;
    for (int step = 0; step < count; ++step) {
        index = (index + 1) % count;
        const CAnalogInstrument* item = index < boxesInUse ? instruments[index] : nullptr;
        const TDispChannel* channel = item ? item->GetChannel() : nullptr;
        if (channel && channel->IsNumeric() && channel->description[0]) {
            descriptionIndex = static_cast<uint16_t>(index);
            SetStatusColors(0, item->GetColour(), kDescriptionFill, false);
            SetStatusText(0, channel->description, false, true);
            return;
        }
    }
    // Reached when no box in use has a numeric channel with a description; the empty text removes
    // the one shown before.
    SetStatusColors(0, 0, kDescriptionFill, false);
    SetStatusText(0, u"", false, true);
}
