/*
 * Draws one choice as framed, aligned text whose checked state is kept in the kHighlighted style
 * bit. Set, SetChecked and Clear change the stored text, id and style bits, and Draw derives
 * colours and position from them. Set and Clear do not repaint; SetChecked does so on request.
 */
#include "firmware/screens/CChoiceItem.hpp"

#include <algorithm>
#include <iterator>

#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

CChoiceItem::CChoiceItem(const GuiArea& area, uint16_t id, uint16_t style)
    : CGuiTextThing(area, id, style, nullptr, GuiPrompt::FontKind) {
    SetType(GuiType::Prompt);
    InitClient();
    SetFont(&FontText26);
    if (style & kFocusable) {
        AddStatus(GuiStatus::TabStop);
        SetSignals(2);
    } else {
        RemoveStatus(GuiStatus::Active | GuiStatus::AcceptsFocus);
    }
    Colors[0] = 15;
    Colors[1] = 12;
    Colors[2] = 0;
    Colors[3] = 15;
}

CChoiceItem::~CChoiceItem() = default;

void CChoiceItem::Set(uint16_t id, const char16_t* newText, uint8_t alignment) {
    int n = 0;
    if (newText)
        for (; n < kTextLength && newText[n]; ++n) text[n] = newText[n];
    // Null text gives an empty item and longer text is cut at kTextLength; this fill also writes
    // the terminator.
    std::fill(text + n, text + kTextLength + 1, u'\0');
    itemId = id;
    const uint16_t align = alignment == 1 ? kAlignRight : alignment == 2 ? kAlignCentre : kAlignLeft;
    // The three alignment bits are cleared first, so that just one of them is set afterwards.
    SetStyle(static_cast<uint16_t>((Style() & ~(kAlignRight | kAlignLeft | kAlignCentre)) | align));
}

void CChoiceItem::SetChecked(bool flag, bool redraw) {
    SetStyle(flag ? static_cast<uint16_t>(Style() | kHighlighted) : static_cast<uint16_t>(Style() & ~kHighlighted));
    if (redraw) {
        InvalidateClient();
        Draw();
    }
}

void CChoiceItem::Clear() {
    itemId = 0xFFFF;
    std::fill(std::begin(text), std::end(text), u'\0');
}

void CChoiceItem::Draw() {
    const uint16_t style = Style();
    const bool highlighted = (style & kHighlighted) != 0;
    uint8_t fill = highlighted ? Colors[1] : Colors[0];
    // A transparent item takes its parent's fill even when highlighted, so the ink alone shows the
    // state.
    if ((style & kTransparent) && Parent()) fill = Parent()->Colors[0];
    BeginDraw();
    if (!((style & kTransparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) DrawFrame(fill);
    const uint8_t ink = highlighted ? Colors[3] : Colors[2];
    if (text[0] != u'\0') {
        const GuiFontPage* font = GetFont();
        const GuiArea saved = Clip;
        // Limits the text to the client area; the previous clip is put back after drawing.
        Clip.Intersect(Client);
        const int width = TextWidth(text, font);
        const int height = font ? font->Height : 0;
        const int y = Client.Top + (Client.Height() - height) / 2;
        // Left-aligned text is indented 3 pixels; centred text 40 wide in a client of 100 starts
        // at 30.
        int x = Client.Left + 3;
        if (style & kAlignRight)
            x = Client.Right - width - 1;
        else if (style & kAlignCentre)
            x = Client.Left + (Client.Width() - width) / 2;
        const uint8_t back = font && (font->Type & 2) ? Colors[0] : 0;
        DrawText(GuiPos(x, y), text, GuiColorSet(ink, back, 0), font);
        Clip = saved;
    }
    EndDraw();
}
