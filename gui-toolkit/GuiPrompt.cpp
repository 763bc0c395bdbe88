/*
 * Paints one text, aligned within its client area. Message switches the FocusLook style bit when
 * the focus comes or goes, and Draw picks its colours from that bit.
 */
#include "gui-toolkit/GuiPrompt.hpp"

#include "gui-toolkit/GuiBitmap.hpp"

using namespace GuiStatus;
using namespace GuiPromptStyle;

GuiPrompt::GuiPrompt(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style)
    : GuiTextThing(area, id, style, text, FontKind) {
    SetType(GuiType::Prompt);
    InitClient();
    if (style & GuiPromptStyle::TabStop) {
        AddStatus(GuiStatus::TabStop);
        SetSignals(2);
    } else {
        // Without Active, the manager's HitTest passes over the label, so pointer messages go to
        // what lies around it.
        RemoveStatus(Active | AcceptsFocus);
    }
    Colors[0] = 15;
    Colors[1] = 4;
    Colors[2] = 0;
    Colors[3] = 15;
}

GuiPrompt::~GuiPrompt() = default;

int32_t GuiPrompt::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::GainFocus || msg->Type == GuiMsg::LoseFocus) {
        GuiThing::Message(msg);
        // Transparent prompts keep the same look with and without the focus.
        if (!(Style() & Transparent)) {
            const uint16_t s = Style();
            SetStyle(static_cast<uint16_t>(msg->Type == GuiMsg::GainFocus ? (s | FocusLook) : (s & ~FocusLook)));
            Invalidate(Clip);
            Draw();
        }
        return 0;
    }
    GuiThing::Message(msg);
    return 0;
}

void GuiPrompt::Draw() {
    if (!Parent()) return;
    const uint16_t style = Style();
    const uint8_t back = (style & Transparent) ? Parent()->Colors[0] : (style & FocusLook) ? Colors[1] : Colors[0];
    BeginDraw();
    // A transparent prompt with a flat frame paints no background, so what is beneath stays
    // visible.
    if (!((style & Transparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) DrawFrame(back);
    if (Text) {
        const bool twoBit = Font && (Font->Type & 2);
        const GuiColorSet colours((style & FocusLook) ? Colors[3] : Colors[2], twoBit ? back : 0, 0);
        const GuiArea saved = Clip;
        // Keeps long text off the frame; the old Clip returns before the children are drawn.
        Clip.Intersect(Client);
        const int width = TextWidth(Text, Font);
        const int height = TextHeight(Text, Font);
        // A client height of 20 and a text height of 12 put the text 4 rows down. Taller text
        // starts above the client area and is cut at both ends.
        const int y = Client.Top + (Client.Height() - height) / 2;
        int x;
        if (style & AlignLeft)
            x = Client.Left + 1;
        else if (style & AlignRight)
            x = Client.Right - width - 1;
        else
            x = Client.Left + (Client.Width() - width) / 2;
        DrawText(GuiPos(x, y), Text, colours, Font);
        Clip = saved;
    }
    if (FirstChild()) DrawChildren();
    EndDraw();
}
