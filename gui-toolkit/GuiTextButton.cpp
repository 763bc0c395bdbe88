/*
 * Draws a push button in two layers: the base class paints the button itself, then the text goes
 * over it at a place worked out from its measured size and the alignment bits.
 */
#include "gui-toolkit/GuiTextButton.hpp"

using namespace GuiButtonStyle;

GuiTextButton::GuiTextButton(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style)
    : GuiButton(area, id, style, text, FontKind) {
    SetType(GuiType::TextButton);
}

GuiTextButton::~GuiTextButton() = default;

void GuiTextButton::Draw() {
    BeginDraw();
    GuiButton::Draw();
    const uint16_t style = Style();
    GuiColorSet colours =
        (style & FocusLook) ? GuiColorSet(Colors[3], Colors[1], 0) : GuiColorSet(Colors[2], Colors[0], 0);
    // This comes after the focus choice, so a disabled button keeps its grey text with either
    // colour set.
    if (!(style & Enabled)) colours.Line = 8;
    if (Text) {
        const int width = TextWidth(Text, Font);
        const int height = TextHeight(Text, Font);
        int x;
        if (style & AlignLeft)
            x = Client.Left + 3;
        else if (style & AlignRight)
            x = Client.Right - 1 - width;
        else
            x = Client.Left + (Client.Width() - width) / 2;
        // A text taller than the client area starts at its top edge, so what does not fit is at
        // the bottom.
        const int y = Client.Height() >= height ? Client.Top + (Client.Height() - height) / 2 : Client.Top;
        DrawText(GuiPos(x, y), Text, colours, Font);
    }
    if (FirstChild()) DrawChildren();
    EndDraw();
}
