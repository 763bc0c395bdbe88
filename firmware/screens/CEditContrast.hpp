// CEditContrast: the full screen that sets the display's brightness and
// shows the display test. In both modes it shows the 256 palette colours as
// a grid of numbered cells; in the brightness mode a number field with a
// spin button below the grid sets the brightness, which goes to the display
// driver at once (the driver keeps it over restarts). The OK button, "Esc",
// Enter and Escape return to the last visualisation.
//
// A reactive screen of the framework main thread; its handlers and the
// toolkit's message handler hold the GUI lock.
#pragma once

#include <cstdint>

#include "firmware/screens/CStdWindow.hpp"

class CButton;
class CSpinButton;
class GuiPrompt;
class IDisplay_Fkts;

class CEditContrast : public CStdWindow {
public:
    enum Mode : std::uint8_t { kBrightness = 1, kDisplayTest = 2 };
    static constexpr std::uint16_t kOkId = 1, kValueId = 2, kSpinId = 3;
    static constexpr std::uint16_t kTitleText = 225, kOkText = 11;
    static constexpr std::int32_t kMinimum = 1, kMaximum = 100;
    static constexpr int kColumns = 16, kColours = 256;
    static constexpr std::int32_t kEscCode = 1004, kEscKeyCode = 1005, kUpCode = 1018, kDownCode = 1019,
                                  kPlusCode = 1028, kMinusCode = 1029;

    CEditContrast(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t style,
                  const TWindowLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread);
    ~CEditContrast() override;

    void SetDisplay(IDisplay_Fkts* display) { itsDisplay = display; }
    void ClearDisplay() { itsDisplay = nullptr; }
    IDisplay_Fkts* GetDisplay() const { return itsDisplay; }
    // Brightness (1) or display test (2); another value changes nothing.
    void SetMode(std::uint8_t mode);
    std::uint8_t GetMode() const { return mode; }

    void Increase(std::uint16_t steps);
    void Decrease(std::uint16_t steps);

    void Refresh() override;
    void Draw() override;
    int32_t Message(GuiMessage* msg) override;
    void OnUp() override { Increase(1); }
    void OnDown() override { Decrease(1); }
    // The wheel: forward raises, back lowers.
    void OnRight(std::uint32_t steps) override;
    void OnLeft(std::uint32_t steps) override;
    void OnSoftKey(std::uint16_t index) override;
    void RefreshSoftKeys() override;

    // What the tests read.
    GuiPrompt* ValueField() const { return cValue; }
    CSpinButton* SpinButton() const { return cSpinButton; }
    CButton* OkButton() const { return cOK; }
    GuiPos GridOrigin() const { return gridOrigin; }
    std::uint16_t CellWidth() const { return cellWidth; }
    std::uint16_t CellHeight() const { return cellHeight; }
    // The number field's value (0 when it holds none).
    std::int32_t Value() const;

private:
    void SetSoftKeys();
    void ApplyValue();
    void Return();
    const char16_t* Title();

    CButton* cOK = nullptr;
    CSpinButton* cSpinButton = nullptr;
    GuiPrompt* cValue = nullptr;
    std::uint16_t cellWidth = 0, cellHeight = 0;
    std::uint8_t mode = kBrightness;
    GuiPos gridOrigin;
    IDisplay_Fkts* itsDisplay = nullptr;
    char16_t title[41] = {};
};
