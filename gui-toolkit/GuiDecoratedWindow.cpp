/*
 * Keeps the client area of a window clear of its bars. A child's type selects a slot, and the
 * slots serve both to adjust Client when a bar comes or goes and to compute it afresh in
 * InitClient. The slots are plain pointers that this class never deletes. Focus changes and the F1
 * key are passed on to the bar concerned.
 */
#include "gui-toolkit/GuiDecoratedWindow.hpp"

#include <initializer_list>

GuiDecoratedWindow::GuiDecoratedWindow(uint16_t style) : GuiWindow(style) { SetType(GuiType::DecoratedWindow); }

GuiDecoratedWindow::~GuiDecoratedWindow() = default;

// Null means an ordinary child, which takes no space from the client area.
GuiThing** GuiDecoratedWindow::SlotOf(uint8_t type) {
    switch (type) {
        case GuiType::TitleBar:
            return &Title;
        case GuiType::MenuBar:
            return &MenuBar;
        case GuiType::StatusBar:
            return &StatusBar;
        case GuiType::ToolBar:
            return &ToolBar;
        default:
            return nullptr;
    }
}

void GuiDecoratedWindow::Add(GuiThing* child, bool redraw) {
    if (!child) return;
    if (GuiThing** slot = SlotOf(child->Type())) {
        *slot = child;
        // Checked before the base class adds the child. One that already has a parent fills its
        // slot but takes no height here.
        if (!child->Parent()) {
            if (child->Type() == GuiType::StatusBar)
                Client.Bottom = static_cast<int16_t>(Client.Bottom - child->Full.Height());
            else
                Client.Top = static_cast<int16_t>(Client.Top + child->Full.Height());
        }
    }
    GuiWindow::Add(child, redraw);
}

GuiThing* GuiDecoratedWindow::Remove(GuiThing* child, bool redraw) {
    if (child && child->Parent() == this) {
        GuiThing** slot = SlotOf(child->Type());
        // Only the bar held in the slot gives height back. With Client.Top at 38, removing an
        // 18-pixel title bar returns it to 20.
        if (slot && *slot == child) {
            *slot = nullptr;
            if (child->Type() == GuiType::StatusBar) {
                Client.Bottom = static_cast<int16_t>(Client.Bottom + child->Full.Height());
            } else {
                // Must come before Client.Top moves, since the old value bounds the strip the bar
                // leaves uncovered.
                Invalidate(GuiArea(child->Full.Left, child->Full.Top, child->Full.Right, Client.Top));
                Client.Top = static_cast<int16_t>(Client.Top - child->Full.Height());
            }
        }
    }
    return GuiThing::Remove(child, redraw);
}

void GuiDecoratedWindow::InitClient() {
    GuiWindow::InitClient();
    // Takes the heights off whatever client area the base class has just set; empty slots take
    // nothing.
    for (GuiThing* bar : {Title, MenuBar, ToolBar})
        if (bar) Client.Top = static_cast<int16_t>(Client.Top + bar->Full.Height());
    if (StatusBar) Client.Bottom = static_cast<int16_t>(Client.Bottom - StatusBar->Full.Height());
}

int32_t GuiDecoratedWindow::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::GainFocus:
        case GuiMsg::LoseFocus: {
            // The base class handles the focus change first, so the title bar is repainted
            // afterwards.
            const int32_t result = GuiWindow::Message(msg);
            if (Title) {
                Title->Invalidate(Title->Clip);
                Title->Draw();
            }
            return result;
        }
        case GuiMsg::KeyUp:
            if (msg->Param == GuiKey::F1 && MenuBar) {
                // The menu bar gets the F1 release as a key-down. The message lives on the stack
                // and is valid only during this direct call.
                GuiMessage down(MenuBar, GuiMsg::KeyDown);
                down.Param = GuiKey::F1;
                return MenuBar->Message(&down);
            }
            return GuiWindow::Message(msg);
        default:
            return GuiWindow::Message(msg);
    }
}
