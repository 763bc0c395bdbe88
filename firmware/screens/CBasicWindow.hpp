// CBasicWindow: the window part of every device screen, of the menus and of
// several dialogs. It lays out, from a TWindowLayout, a header row of up to
// four text fields, up to four soft-key labels and up to two status lines
// (toolkit prompts, owned by the window), maps soft-key function codes to
// their labels, greys out functions that are not available, and turns the
// device's keys into virtual hooks that the screens override.
//
// The class data (user line, status symbols, medium fill levels, the
// availability flags) is shared by all windows; the graphic manager writes it
// from its own thread, so every class operation takes the GUI lock and the
// numbers and flags are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "firmware/screens/CGuiDecoratedWindow.hpp"
#include "firmware/screens/TWindowLayout.hpp"

class GuiPrompt;
class RtReactive;
class IUserManagement;

class CBasicWindow : public CGuiDecoratedWindow {
public:
    static constexpr int kStatusLength = 50;  // characters of a status text
    static constexpr uint8_t kFieldFill = 4, kFieldText = 15;
    static constexpr uint8_t kUnavailableFill = 8, kUnavailableText = 0;
    static constexpr uint8_t kStatusFill = 245, kStatusText = 0;

    CBasicWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                 const char* name, uint8_t tagFlag);
    ~CBasicWindow() override;

    int32_t Message(GuiMessage* msg) override;

    // --- virtual operations of the device window, in slot order ----------
    virtual void SaveSoftKeys();
    virtual void SaveStatusTexts();
    virtual void LinkValueBoxes() {}
    virtual bool SetSoftKey(uint8_t index, int32_t code, bool setColours, uint8_t textColour, uint8_t fillColour,
                            bool redraw);
    virtual void EmptyHook() {}
    // Run when a screen starts updating; list screens rebuild their lines here.
    virtual void RefreshContents() {}
    virtual void OnDown() {}
    virtual void OnEscape();
    virtual void OnEnter(bool shift);
    virtual void OnLeft(uint32_t) {}
    virtual void OnRight(uint32_t) {}
    virtual void OnSoftKey(uint16_t) {}
    virtual void OnUp() {}
    virtual void RedrawIf(int32_t ignored, bool redraw);
    virtual void RefreshSoftKeys();

    bool SetHeader(uint8_t index, uint8_t textColour, uint8_t fillColour, int32_t style, const char16_t* text,
                   const GuiFontPage* font, bool redraw);
    bool SetHeaderText(uint8_t index, const char16_t* text, bool redraw);
    bool SetStatusText(uint8_t index, const char16_t* text, bool alsoSave, bool redraw);
    bool SetStatusColors(uint8_t index, uint8_t textColour, uint8_t fillColour, bool redraw);
    void ShowStatusTexts();
    void UpdateSoftKeyStates();
    void SetOwner(RtReactive* graphicManager) { owner = graphicManager; }
    RtReactive* GetOwner() const { return owner; }
    void SetUpdateInterval(uint32_t milliseconds);

    // --- what the screens and tests read ----------------------------------
    GuiPrompt* Header(int i) const { return i >= 0 && i < 4 ? header[i] : nullptr; }
    GuiPrompt* SoftKey(int i) const { return i >= 0 && i < 4 ? softKey[i] : nullptr; }
    GuiPrompt* StatusLine(int i) const { return i >= 0 && i < 2 ? status[i] : nullptr; }
    int32_t SoftKeyCode(int i) const { return i >= 0 && i < 4 ? codes[i] : 0; }
    const char16_t* StatusText(int i) const { return i >= 0 && i < 2 ? statusText[i] : nullptr; }
    int16_t HeaderHeight() const { return headerHeight; }
    int16_t BottomHeight() const { return bottomHeight; }
    uint32_t TicksPerInterval() const { return ticksPerInterval; }
    uint32_t UpdatePeriod() const { return updatePeriod; }
    uint32_t InstanceNumber() const { return instance; }
    const char* Name() const { return name; }
    const vt::params::ModuleFormat* Format() const { return format; }
    bool HasClockField() const { return hasClock != 0; }
    bool HasStatusField() const { return hasStatus != 0 && statusIndex >= 0; }
    bool HasUserField() const { return hasUser != 0; }
    int16_t ClockIndex() const { return clockIndex; }
    int32_t StatusIndex() const { return statusIndex; }
    int16_t UserIndex() const { return userIndex; }

    // --- class data shared by all windows ---------------------------------
    static void SetUserLine(const char16_t* id, const char16_t* userName);
    static void SetUserLine(const char* id, const char* userName);
    static void ClearUserLine();
    static void SetSymbolText(const char16_t* text);
    static void SetMediumFill(uint8_t index, int32_t value);
    static int32_t GetMediumFill(uint8_t index);
    static void SetUserManagement(IUserManagement* link);
    static void SetUserManagementActive(bool flag);
    static bool IsUserManagementActive();
    static void SetSDPresent(bool flag);
    static bool IsSDPresent();
    static void SetUSBPresent(bool flag);
    static bool IsUSBPresent();
    static void SetLoginAllowed(bool flag);
    static bool IsLoginAllowed();
    static bool IsLogoutAllowed();
    static bool IsTextInputAllowed();
    // The texts, read under the GUI lock.
    static const char16_t* UserIdText();
    static const char16_t* UserNameText();
    static const char16_t* SymbolText();
    // Back to the state of program start (tests).
    static void ResetClassData();

protected:
    uint8_t softKeysSaved = 0;
    uint8_t statusTextsSaved = 0;
    uint8_t hasClock = 0, hasStatus = 0, hasUser = 0;
    int16_t bottomHeight = 0, headerHeight = 0;
    uint32_t intervalCounter = 0;
    uint32_t ticksPerInterval = 1;
    uint32_t updatePeriod = 1000;
    int16_t clockIndex = -1;
    int32_t statusIndex = -1;
    int16_t userIndex = -1;

private:
    void ReturnToLastVisualisation();
    GuiPrompt* MakePart(const char* tag, uint8_t tagFlag, const GuiArea& area, const char16_t* text, uint16_t style,
                        const GuiFontPage* font, uint8_t fill, uint8_t ink);
    struct KeyColours {
        uint8_t fill = kFieldFill;
        uint8_t text = kFieldText;
    };
    // The label of a code and whether a conditional code is available now.
    std::u16string_view LabelOf(int32_t code, bool& conditional, bool& available) const;
    void ApplyKey(uint8_t index, std::u16string_view label, bool colours);

    KeyColours keyColours[4], savedColours[4];
    int32_t codes[4] = {0, 0, 0, 0}, savedCodes[4] = {0, 0, 0, 0};
    uint32_t instance = 0;
    const vt::params::ModuleFormat* format = nullptr;
    char name[31] = {};
    char16_t* statusText[2] = {nullptr, nullptr};
    char16_t* savedStatusText[2] = {nullptr, nullptr};
    char16_t labels[4][32] = {};
    GuiPrompt* header[4] = {nullptr, nullptr, nullptr, nullptr};
    GuiPrompt* softKey[4] = {nullptr, nullptr, nullptr, nullptr};
    GuiPrompt* status[2] = {nullptr, nullptr};
    RtReactive* owner = nullptr;

    static std::atomic<uint32_t> instanceCounter;
};
