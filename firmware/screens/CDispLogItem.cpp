/*
 * Holds and draws one log entry as two wide-character strings, a prefix with number and time and
 * the entry's text. SetLine converts and stores both and gives the row its two-line height at its
 * present position; Draw paints them in the ink that fits the selection state. The strings are
 * copies, so the caller may reuse its buffers after SetLine.
 */
#include "firmware/screens/CDispLogItem.hpp"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"

namespace {
constexpr uint16_t kItemType = 0x11;
constexpr uint16_t kItemStyle = 0x8041;
constexpr uint16_t kSelected = 0x1000;

template <size_t N>
void Widen(char16_t (&out)[N], const char* in) {
    size_t n = 0;
    // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes U+00E9 and not
    // U+FFE9 where char is signed. Text is cut at N - 1 units, and null gives an empty string.
    if (in)
        for (; n + 1 < N && in[n]; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(in[n]));
    out[n] = u'\0';
}
}  // namespace

CDispLogItem::CDispLogItem() : CGuiThing(0, kItemStyle), font(&FontText16) {
    SetType(kItemType);
    Colors[0] = 15;
    Colors[1] = 12;
    Colors[2] = 0;
    Colors[3] = 15;
}

CDispLogItem::~CDispLogItem() = default;

void CDispLogItem::Resize(const GuiArea& area) {
    CGuiThing::Resize(area);
    oneLineArea = twoLineArea = area;
}

void CDispLogItem::SetAreas(const GuiArea& oneLine, const GuiArea& two) {
    // The base Resize is called because this class's own would overwrite both areas with the one
    // passed in; SetLine does the same.
    CGuiThing::Resize(oneLine);
    oneLineArea = oneLine;
    twoLineArea = two;
}

void CDispLogItem::SetSelected(bool flag, bool redraw) {
    const uint16_t style = Style();
    // Only the selection bit changes; the other style bits stay.
    SetStyle(static_cast<uint16_t>(flag ? style | kSelected : style & ~kSelected));
    if (redraw && GuiThing::Screen() && Parent()) {
        Invalidate(Full);
        Draw();
    }
}

void CDispLogItem::SetLine(uint32_t number, const char* dateTime, const char* entryText, bool redraw) {
    // The log's own texts are bounded, but the row does not rely on it.
    char narrow[kPrefixUnits] = {};
    // The number is hexadecimal with at least four digits, so 26 gives "001A". The longest result
    // is 8 + 3 + 24 + 2 = 37 characters, which fits the buffer.
    std::snprintf(narrow, sizeof narrow, "%04" PRIX32 "   %.24s: ", number, dateTime ? dateTime : "");
    Widen(prefix, narrow);
    Widen(text, entryText);
    twoLines = 1;
    GuiArea area = twoLineArea;
    // The stored area starts at the origin, so it is moved to where the row now stands; only the
    // height is meant to change.
    area.MoveTo(Full.Left, Full.Top);
    CGuiThing::Resize(area);
    InitClient();
    if (redraw && GuiThing::Screen() && Parent()) {
        Invalidate(Full);
        Draw();
    }
}

void CDispLogItem::Draw() {
    if (!IsVisible()) return;
    const bool selected = BeginRowDraw(*this);
    const uint8_t ink = selected ? Colors[3] : Colors[2];
    const GuiArea saved = Clip;
    // Text is clipped to the row's client area, and the old clip is restored before EndDraw.
    Clip.Intersect(Client);
    const GuiColorSet colours(ink, 0, 0);
    DrawText(GuiPos(Client.Left + 1, Client.Top), prefix, colours, font);
    if (text[0]) {
        if (twoLines)
            DrawText(GuiPos(Client.Left + 1, Client.Top + (font ? font->Height : 0)), text, colours, font);
        else
            DrawText(GuiPos(Client.Left + 1 + TextWidth(prefix, font), Client.Top), text, colours, font);
    }
    Line(Client.Left, Client.Bottom, Client.Right, Client.Bottom, GuiColorSet(0, 0, 0), 1);
    Clip = saved;
    EndDraw();
}
