// CStdDialog: the base of the device's dialogs (message dialogs, event
// details, user selection). A decorated window shown above the current
// screen, running on the thread that dispatches the toolkit's messages: a
// title bar over the top of its client area, the keys and the navigator
// wheel turned into hooks, four soft-key codes of its own, and on every focus
// gain the current screen's soft keys greyed out and its status line 1
// overwritten with the dialog's status text.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiDecoratedWindow.hpp"

class CBasicWindow;
class GuiPrompt;
namespace vt::params {
struct ModuleFormat;
}

class CStdDialog : public CGuiDecoratedWindow {
public:
    static constexpr int kTitleHeight = 26;
    static constexpr int kStatusLength = 50;

    CStdDialog(int16_t x, int16_t y, int16_t width, int16_t height, const vt::params::ModuleFormat* format,
               CBasicWindow* const* screen, const char* name, uint8_t ownerFlag, uint16_t style, uint8_t centre);
    ~CStdDialog() override;

    int32_t Message(GuiMessage* msg) override;
    void Resize(const GuiArea& area) override;

    // --- hooks, in slot order ----------------------------------------------
    virtual void OnDown() {}
    virtual void OnEscape() {}
    virtual void OnEnter(uint8_t) {}
    virtual void OnLeft(uint32_t) {}
    virtual void OnRight(uint32_t) {}
    virtual void OnSoftKey(uint16_t) {}
    virtual void OnUp() {}
    virtual void OnFocus() {}
    virtual void OnHide() {}
    virtual void OnShow() {}
    virtual void DimScreenSoftKeys();
    virtual void RestoreStatusText();

    GuiPrompt* Title() const { return title; }
    uint16_t TitleHeight() const { return titleHeight; }
    const char* Name() const { return name; }
    const vt::params::ModuleFormat* Format() const { return format; }
    uint32_t SoftKeyCode(int i) const { return i >= 0 && i < 4 ? softKeyCodes[i] : 0; }

protected:
    uint32_t softKeyCodes[4] = {0, 0, 0, 0};

private:
    // The screen the dialog stands over, or null.
    CBasicWindow* CurrentScreen() const { return screenRef ? *screenRef : nullptr; }

    GuiPrompt* title = nullptr;
    uint16_t titleHeight = 0;
    const vt::params::ModuleFormat* format = nullptr;
    CBasicWindow* const* screenRef = nullptr;
    char name[31] = {};
    char16_t* statusText = nullptr;
};

// Moves a window to the centre of the 800 x 480 screen (a larger window
// gets a negative shift, truncated toward zero) through its resize.
void CenterWindowOnScreen(GuiThing* window);
