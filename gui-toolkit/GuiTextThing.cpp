#include "gui-toolkit/GuiTextThing.hpp"

#include <algorithm>

#include "gui-toolkit/GuiLib.hpp"

GuiTextThing::GuiTextThing(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind)
    : GuiThing(area, id, style) {
    InitText(text, fontKind);
}

GuiTextThing::GuiTextThing(uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind) : GuiThing(id, style) {
    InitText(text, fontKind);
}

GuiTextThing::~GuiTextThing() { FreeBuffer(); }

void GuiTextThing::InitText(const char16_t* text, uint8_t fontKind) {
    Font = GuiDefaultFont(fontKind);
    Copy = (Style() & GuiTextStyle::Copy) ? 1 : 0;
    if (!text || !*text) return;
    Length = GuiWStrLen(text) + 1;
    if (!Copy) {
        Text = text;
        return;
    }
    BufferSize = Length + 16;
    char16_t* buffer = new char16_t[BufferSize];
    std::copy(text, text + Length, buffer);
    Text = buffer;
}

void GuiTextThing::FreeBuffer() {
    if (Copy && BufferSize > 0) delete[] const_cast<char16_t*>(Text);
    if (Copy) {
        Text = nullptr;
        BufferSize = 0;
    }
}

void GuiTextThing::SetText(const char16_t* text) {
    if (!Copy) {
        if (!text || !*text) {
            Text = nullptr;
            Length = 0;
        } else {
            Text = text;
            Length = GuiWStrLen(text) + 1;
        }
    } else if (!text || !*text) {
        FreeBuffer();
        Length = 0;
    } else {
        // The new text may be this thing's own text or a part of it: it is
        // copied before the old buffer goes.
        const int32_t length = GuiWStrLen(text) + 1;
        if (BufferSize < length) {
            char16_t* buffer = new char16_t[length + 32];
            std::copy(text, text + length, buffer);
            FreeBuffer();
            Text = buffer;
            BufferSize = length + 32;
        } else {
            // A source inside the buffer lies at or after its start, so a forward
            // copy never overwrites what it has still to read.
            char16_t* buffer = const_cast<char16_t*>(Text);
            for (int32_t i = 0; i < length; ++i) buffer[i] = text[i];
        }
        Length = length;
    }
    if (IsVisible()) InvalidateClient();
}

void GuiTextThing::SetFont(const GuiFontPage* font) {
    Font = font;
    if (IsVisible()) InvalidateClient();
}

void GuiTextThing::MakeCopy() {
    if (Copy) return;
    Copy = 1;
    const char16_t* caller = Text;
    Text = nullptr;
    Length = 0;
    BufferSize = 0;
    // The caller's text is copied; it is never freed here.
    SetText(caller);
}
