// GuiButton: the pressable three-dimensional rectangle. It goes down and up
// with the pointer and with Enter or Space, and reports a click to its parent
// with signal 4: on the way up, or on the way down for a button that acts on
// press, and repeatedly from a timer while a repeat button is held.
//
// Colours: 0 fill, 1 fill with the focus look, 2 text, 3 text with the focus
// look. A button is enabled exactly when its style has 0x8000.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextThing.hpp"

class GuiButton : public GuiTextThing {
public:
    static constexpr uint16_t RepeatTimer = 1;

    GuiButton(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, uint8_t fontKind);
    ~GuiButton() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    uint16_t Style() override { return GuiThing::Style(); }
    void SetStyle(uint16_t style) override;

    virtual void InitButton(uint16_t style);
    virtual void DrawFocusIndicator(bool standalone);
    virtual void EraseFocusIndicator();

    void Enable();
    void Disable();
    bool IsDown() { return (Style() & GuiButtonStyle::Down) != 0; }

protected:
    // Key down of Enter or Space: press, or click at once for an act-on-press
    // button.
    void PressByKey();
    void Redraw(const GuiArea& area);

private:
    void SetEnabledStatus(uint16_t style);
    void SetDown(bool down);
    bool HasFocusColours() const { return Colors[0] != Colors[1] || Colors[2] != Colors[3]; }
};
