// CTestMode: the screen shown while the device is tested and calibrated over
// the service interface. It keeps a log of up to 26 lines written by the
// test commands (newest at the bottom, the oldest dropped when full) and can
// fill the whole screen white, black or with the 256 palette colours for a
// display test. Its first header field says "Test mode active" white on red.
#pragma once

#include <cstdint>

#include "firmware/screens/CStdWindow.hpp"

class CTestMode : public CStdWindow {
public:
    static constexpr int kLines = 26, kLineUnits = 100;
    static constexpr std::uint16_t kHeaderText = 26;  // "Test mode active"
    static constexpr std::uint8_t kHeaderInk = 15, kHeaderFill = 9;
    enum DisplayTest : std::uint32_t { kLog = 0, kWhite = 1, kBlack = 2, kPalette = 3 };

    CTestMode(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t style,
              const TWindowLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread);

    int DispatchEvent(std::int16_t eventId) override;
    void Refresh() override;
    void OnStopUpdate() override;
    void Draw() override;

    // A line of at most 100 units; a longer text loses its end.
    void AddText(const char16_t* text);
    void SetDisplayTest(std::uint32_t test);

    int LineCount() const { return lineCount; }
    const char16_t* Line(int i) const { return i >= 0 && i < kLines ? textLines[i] : nullptr; }
    std::uint32_t GetDisplayTest() const { return displayTest; }
    GuiPos TextOrigin() const { return textOrigin; }
    std::uint16_t CellWidth() const { return cellWidth; }
    std::uint16_t CellHeight() const { return cellHeight; }
    // Where the log's first line starts.
    GuiPos LogOrigin() const { return GuiPos(textOrigin.X, static_cast<std::int16_t>(textOrigin.Y - 2)); }

private:
    void ClearLog();
    void Redraw();
    // The header text in the layout's language; the field keeps its address.
    const char16_t* HeaderText();

    std::uint8_t lineCount = 0;
    std::uint16_t cellWidth = 0, cellHeight = 0;
    std::uint32_t displayTest = kLog;
    GuiPos textOrigin;
    char16_t textLines[kLines][kLineUnits + 1] = {};
    char16_t headerText[41] = {};
};
