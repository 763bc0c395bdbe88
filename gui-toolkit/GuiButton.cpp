/*
 * Turns pointer, key, timer and focus messages into changes of the style word, a repaint and
 * signal 4. The Down and FocusLook bits in that word are the state shared by message handling and
 * drawing: a handler changes the bit first, and Draw then picks edges and fill from it. Draw also
 * recomputes Client, which the focus outline and derived buttons use afterwards, so they depend on
 * a Draw having run. Pointer capture marks a press that may leave the button and come back before
 * release.
 */
#include "gui-toolkit/GuiButton.hpp"

using namespace GuiStatus;
using namespace GuiButtonStyle;

GuiButton::GuiButton(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind)
    : GuiTextThing(area, id, style, text, fontKind) {
    // A virtual call inside a constructor runs this class's version, so an override in a derived
    // class is not reached from here.
    InitButton(style);
}

GuiButton::~GuiButton() = default;

void GuiButton::InitButton(uint16_t style) {
    Colors[0] = 7;
    Colors[1] = 7;
    Colors[2] = 0;
    Colors[3] = 0;
    SetType(GuiType::Button);
    AddStatus(Sizeable | Movable);
    SetSignals(0x0010);
    SetEnabledStatus(style);
}

// Keeps the two status bits in step with the Enabled style bit, so a disabled button is neither a
// tab stop nor active.
void GuiButton::SetEnabledStatus(uint16_t style) {
    if (style & Enabled)
        AddStatus(TabStop | Active);
    else
        RemoveStatus(TabStop | Active);
}

void GuiButton::SetStyle(uint16_t style) {
    GuiThing::SetStyle(style);
    SetEnabledStatus(style);
}

void GuiButton::Enable() {
    GuiThing::SetStyle(static_cast<uint16_t>(GuiThing::Style() | Enabled));
    AddStatus(TabStop | Active);
    // Only marks the area; the painting is left to a later draw.
    if (IsVisible()) Invalidate(Full);
}

void GuiButton::Disable() {
    GuiThing::SetStyle(static_cast<uint16_t>(GuiThing::Style() & ~Enabled));
    RemoveStatus(TabStop | Active);
    if (IsVisible()) Invalidate(Full);
}

// Changes the bit alone; callers must repaint to make it visible.
void GuiButton::SetDown(bool down) {
    const uint16_t s = GuiThing::Style();
    GuiThing::SetStyle(static_cast<uint16_t>(down ? (s | Down) : (s & ~Down)));
}

void GuiButton::Redraw(const GuiArea& area) {
    Invalidate(area);
    Draw();
}

void GuiButton::PressByKey() {
    // Further key-down messages while the key is held change nothing once the button is down.
    if (IsDown()) return;
    if (Style() & ActOnPress) {
        // The button is not put down here, so the matching key-up finds it up and sends no second
        // signal.
        CheckSendSignal(4);
    } else {
        SetDown(true);
        Redraw(Clip);
    }
}

int32_t GuiButton::Message(GuiMessage* msg) {
    // This copy keeps the bits from before the message. Code below that needs the current state
    // calls IsDown() or reads the style again.
    const uint16_t style = Style();
    switch (msg->Type) {
        case GuiMsg::PointerDown:
            if (IsDown()) return 0;
            SetDown(true);
            Redraw(Clip);
            if (style & ActOnPress)
                CheckSendSignal(4);
            else
                CapturePointer();
            if (style & Repeat) SetTimer(RepeatTimer, 2, 2);
            return 0;
        case GuiMsg::PointerMove: {
            const bool inside = Full.Contains(msg->Pos());
            // Dragging out lifts the button without a signal; dragging back in presses it again,
            // but only while the capture lasts.
            if (IsDown() && !inside) {
                SetDown(false);
                Redraw(Clip);
            } else if (!IsDown() && HasStatus(Captured) && inside) {
                SetDown(true);
                Redraw(Clip);
            }
            return 0;
        }
        case GuiMsg::PointerUp:
            if (HasStatus(Captured)) ReleasePointer();
            // An act-on-press button holds no capture, yet its repeat ends here too.
            if (style & Repeat) KillTimer(RepeatTimer);
            // A release outside finds the button already up, so it counts as no click.
            if (IsDown()) {
                Invalidate(Clip);
                SetDown(false);
                Draw();
                // Sent last, after the raised look has been drawn. An act-on-press button already
                // signalled on the way down.
                if (!(style & ActOnPress)) CheckSendSignal(4);
            }
            return 0;
        case GuiMsg::PointerEntered:
            return 0;
        case GuiMsg::PointerLeft:
            if (IsDown()) {
                SetDown(false);
                Redraw(Clip);
            }
            if (style & Repeat) KillTimer(RepeatTimer);
            return 0;
        case GuiMsg::Timer:
            // The timer keeps running while a captured pointer is dragged outside, but ticks send
            // nothing until the button is down again.
            if ((style & Repeat) && IsDown()) CheckSendSignal(4);
            return 0;
        case GuiMsg::KeyDown:
            if (msg->Param == GuiKey::Enter || msg->Param == GuiKey::Space) {
                PressByKey();
                return 0;
            }
            return GuiThing::Message(msg);
        case GuiMsg::KeyUp:
            if (msg->Param == GuiKey::Enter || msg->Param == GuiKey::Space) {
                // A key release also ends a pointer press in progress, together with its capture
                // and repeat timer.
                if (HasStatus(Captured)) {
                    ReleasePointer();
                    if (style & Repeat) KillTimer(RepeatTimer);
                }
                if (IsDown()) {
                    Invalidate(Clip);
                    SetDown(false);
                    Draw();
                    CheckSendSignal(4);
                }
                return 0;
            }
            return GuiThing::Message(msg);
        case GuiMsg::Hide:
            // A hidden button must not go on repeating.
            if (style & Repeat) KillTimer(RepeatTimer);
            return GuiThing::Message(msg);
        case GuiMsg::GainFocus:
            GuiThing::Message(msg);
            // When both colour pairs are equal the focus look would change nothing, so the repaint
            // is skipped.
            if (HasFocusColours()) {
                GuiThing::SetStyle(static_cast<uint16_t>(GuiThing::Style() | FocusLook));
                Redraw(Client);
            }
            return 0;
        case GuiMsg::LoseFocus:
            GuiThing::Message(msg);
            if (HasFocusColours()) {
                GuiThing::SetStyle(static_cast<uint16_t>(GuiThing::Style() & ~FocusLook));
                Redraw(Client);
            }
            return 0;
        default:
            return GuiThing::Message(msg);
    }
}

// The edge lines of a button, drawn after the fill; Client follows them.
void GuiButton::Draw() {
    const uint16_t style = Style();
    // Leaves before Client is recomputed, so a transparent button keeps its earlier client area.
    if (style & Transparent) return;
    BeginDraw();
    GuiColorSet colours(0, (style & FocusLook) ? Colors[1] : Colors[0], GuiFill);
    const int L = Full.Left, T = Full.Top, R = Full.Right, B = Full.Bottom;
    // Starts again from Full on each draw; otherwise the one-pixel adjustments below would add up.
    Client = Full;
    Client.ShrinkOne();
    Rectangle(Full, colours, 0);
    if (style & Flat) {
        EndDraw();
        return;
    }
    const GuiColorSet grey(8, 8, 0);
    const bool down = (style & Down) != 0;
    if (down) {
        Line(L + 1, T + 1, R - 1, T + 1, grey);
        Line(L + 1, T + 2, L + 1, B - 1, grey);
        colours.Line = 0;
        // Down trims the top and left, up trims the right and bottom. Client keeps its size and
        // shifts by one pixel, which makes the content appear to move.
        Client.Top = static_cast<int16_t>(Client.Top + 1);
        Client.Left = static_cast<int16_t>(Client.Left + 1);
    } else {
        Line(R - 1, T + 1, R - 1, B - 1, grey);
        Line(L + 1, B - 1, R - 2, B - 1, grey);
        colours.Line = 15;
        Client.Right = static_cast<int16_t>(Client.Right - 1);
        Client.Bottom = static_cast<int16_t>(Client.Bottom - 1);
    }
    const GuiColorSet light(colours.Line, colours.Line, 0);
    if (style & InsetEdge) {
        // The inset lines run one pixel inside Full; on a pressed button they cover the grey lines
        // drawn above.
        Line(L + 1, T + 1, L + 1, B, light);
        Line(L + 1, T + 1, R - 1, T + 1, light);
        Client.Top = static_cast<int16_t>(Client.Top + 1);
        Client.Left = static_cast<int16_t>(Client.Left + 1);
    } else {
        Line(L, T, L, B, light);
        Line(L, T, R, T, light);
    }
    // The opposite of the top and left colour: 0 and 15 swap places when the button goes down.
    const uint8_t darkSide = down ? 15 : 0;
    Line(L, B, R, B, GuiColorSet(darkSide, darkSide, 0));
    Line(R, T, R, B, GuiColorSet(darkSide, darkSide, 0));
    EndDraw();
}

void GuiButton::DrawFocusIndicator(bool standalone) {
    GuiArea outline = Client;
    outline.Shrink(1);
    // A standalone call opens and closes its own drawing; otherwise the caller must already have
    // one open.
    if (standalone) {
        Invalidate(outline);
        BeginDraw();
    }
    Rectangle(outline, GuiColorSet(8, 8, 0), 1);
    if (standalone) EndDraw();
}

void GuiButton::EraseFocusIndicator() {
    if (!IsVisible()) return;
    // With no fill of its own to restore, a transparent button has its parent repaint what lies
    // beneath.
    if (Style() & Transparent) {
        Invalidate(Client);
        if (Parent()) Parent()->Draw();
        return;
    }
    GuiArea outline = Client;
    outline.Shrink(1);
    Invalidate(outline);
    BeginDraw();
    // Must trace the same rectangle as DrawFocusIndicator, now in the plain fill colour.
    Rectangle(outline, GuiColorSet(Colors[0], Colors[0], 0), 1);
    EndDraw();
}
