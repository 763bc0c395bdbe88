// A scene for the text controls: the test toolkit with one full-screen owner
// that records the signals its children send, key and clipboard helpers, and
// text widths taken from the font data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiWindow.hpp"

// A full-screen window that records the messages it receives.
class RecordingWindow : public GuiWindow {
public:
    using GuiWindow::GuiWindow;
    std::vector<GuiMessage> received;
    int32_t Message(GuiMessage* msg) override {
        received.push_back(*msg);
        return GuiWindow::Message(msg);
    }
    int Count(uint16_t type) const {
        int n = 0;
        for (const auto& m : received) n += m.Type == type;
        return n;
    }
};

struct TextScene {
    GuiToolkit tk;
    RecordingWindow* owner;

    TextScene() {
        owner = new RecordingWindow(GuiArea(0, 0, 799, 479), 0);
        owner->Colors[0] = 7;
        tk.pm->Add(owner, true);
        tk.Drain();
    }
    template <class T>
    T* Place(T* thing) {
        owner->Add(thing, true);
        tk.Drain();
        return thing;
    }
    void Focus(GuiThing* thing) {
        tk.pm->GiveFocus(thing);
        tk.Drain();
    }
    // Takes the input away from whatever holds it.
    void Unfocus() { Focus(tk.pm); }
    // A key down through the presentation manager, as the port delivers it.
    int32_t Key(uint16_t code, int32_t mods = 0) {
        GuiMessage key = KeyMessage(code, mods);
        const int32_t result = tk.pm->Dispatch(tk.pm, &key);
        tk.Drain();
        return result;
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) Key(c);
    }
    void Send(uint16_t type) {
        GuiMessage m(type);
        tk.pm->Dispatch(tk.pm, &m);
        tk.Drain();
    }
    int Signals(const GuiThing* from, uint8_t n) const { return owner->Count(GuiMsg::Signal(from->Id(), n)); }
    void ClearSignals() { owner->received.clear(); }
    std::u16string Clipboard() const {
        const char16_t* c = tk.pm->ClipboardText();
        return c ? std::u16string(c) : std::u16string();
    }
    std::vector<uint8_t> Frame() const {
        const uint8_t* fb = tk.screen->FrameBuffer();
        return std::vector<uint8_t>(fb, fb + 800 * 480);
    }
    // The frame buffer after a full redraw of a thing, leaving it in place.
    std::vector<uint8_t> Redrawn(GuiThing* thing) {
        thing->Invalidate(thing->Full);
        thing->Draw();
        return Frame();
    }
};

// A text box or edit box that records the lines it draws.
template <class Box>
class CountingLines : public Box {
public:
    using Box::Box;
    std::vector<int32_t> drawn;
    void DrawLine(int32_t line, GuiPos position, bool fill) override {
        drawn.push_back(line);
        Box::DrawLine(line, position, fill);
    }
};

inline std::u16string TextOf(const GuiTextThing* thing) {
    return thing->GetText() ? std::u16string(thing->GetText()) : std::u16string();
}

inline int WidthOf(const std::u16string& text, const GuiFontPage* font = &GuiFont16) {
    int w = 0;
    for (char16_t c : text) w += GuiCharWidth(font, c);
    return w;
}
