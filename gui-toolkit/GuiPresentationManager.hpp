// GuiPresentationManager: the root of the object tree. It runs the toolkit's
// message loop, routes every message to its receiver, owns the input focus,
// the pointer capture and the edit controls' clipboard, and ends the GUI.
// It is a window covering the whole screen, drawn flat in Colors[0].
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiWindow.hpp"

class GuiPresentationManager : public GuiWindow {
public:
    static constexpr int MaxCaptures = 8;

    explicit GuiPresentationManager(const GuiArea& area);
    ~GuiPresentationManager() override;

    int32_t Message(GuiMessage* msg) override;
    void Add(GuiThing* child, bool redraw) override;
    GuiThing* Remove(GuiThing* child, bool redraw) override;
    void KillFocus(GuiThing* first) override;
    // Runs the message loop until the GUI closes; returns -21.
    int32_t Execute() override;
    virtual int32_t Dispatch(GuiThing* root, GuiMessage* msg);
    virtual void CapturePointer(GuiThing* thing);
    virtual void ReleasePointer(GuiThing* thing);

    void GiveFocus(GuiThing* thing);
    GuiThing* GetInputThing() const { return InputThing; }
    GuiThing* GetPointerOver() const { return PointerOver; }
    int CaptureCount() const { return captureCount; }
    void ThingRemoved(GuiThing* thing);
    void SetClipboardText(const char16_t* text);
    const char16_t* ClipboardText() const { return Clipboard; }
    bool IsRefocusPending() const { return RefocusPending != 0; }

    // The thing under a point: the deepest visible, active thing whose Clip
    // holds it.
    GuiThing* HitTest(GuiThing* root, GuiPos position);

private:
    void SetInputThing(GuiThing* thing);
    void FocusFirstTopLevel();

    GuiThing* InputThing = nullptr;
    GuiThing* SavedInput = nullptr;
    GuiThing* PointerOver = nullptr;
    GuiThing* Captures[MaxCaptures] = {};
    char16_t* Clipboard = nullptr;
    uint8_t captureCount = 0;
    int32_t RefocusPending = 0;
};
