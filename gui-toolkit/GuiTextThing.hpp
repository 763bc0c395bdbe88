// GuiTextThing: a thing with a text and a font, the base of buttons, prompts,
// edit fields and windows.
//
// In reference mode the text belongs to the caller and the thing only points
// to it, so a change of the caller's text shows at the next redraw. In copy
// mode (style bit 0x2000) the thing owns a buffer and keeps its own copy.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class GuiTextThing : public GuiThing {
public:
    GuiTextThing(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind);
    GuiTextThing(uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind);
    ~GuiTextThing() override;

    virtual void SetText(const char16_t* text);
    virtual void SetFont(const GuiFontPage* font);

    const GuiFontPage* GetFont() const { return Font; }
    const char16_t* GetText() const { return Text; }
    // Characters of the text including its terminator; 0 without text.
    int32_t GetLength() const { return Length; }
    int32_t GetBufferSize() const { return BufferSize; }
    bool IsCopy() const { return Copy != 0; }
    // Switches a reference-mode thing to keeping its own copy of its text.
    void MakeCopy();

protected:
    const GuiFontPage* Font = nullptr;
    const char16_t* Text = nullptr;
    int32_t Length = 0;
    int32_t BufferSize = 0;
    int32_t Copy = 0;

private:
    void InitText(const char16_t* text, uint8_t fontKind);
    void FreeBuffer();
};
