/*
 * Keeps a scrolling text log and draws either that log or a full-colour test picture. Events reach
 * AddText and SetDisplayTest only while the inherited chart is updating; both change the state and
 * then redraw. Starting and stopping the update each empty the log and go back to the log picture,
 * so nothing survives from one showing to the next. The handlers and Draw take the GUI lock
 * themselves, also when called from one another.
 */
#include "firmware/screens/CTestMode.hpp"

#include <algorithm>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr std::int32_t kHeaderStyle = 0x41;  // left-aligned, flat fill without frame line
constexpr int kMargin = 8;
constexpr int kLogLift = 2;  // the log starts 6 below the test area's top, the grid 8
constexpr int kPaletteColours = 256, kPaletteColumns = 16;
constexpr int kPaletteRows = (kPaletteColours - 1) / kPaletteColumns + 1;
}  // namespace

CTestMode::CTestMode(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t style,
                     const TWindowLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, ownerFlag, thread) {
    SetHeader(0, kHeaderInk, kHeaderFill, kHeaderStyle, HeaderText(), nullptr, false);
    // The test area: the client area without the header and soft-key bands.
    const int top = Client.Top + HeaderHeight();
    const int bottom = Client.Bottom - BottomHeight();
    textOrigin = GuiPos(Client.Left + kMargin, top + kMargin);
    // The edges are inclusive, hence the + 1. A client area from 0 to 319 gives (320 - 16) / 16 =
    // 19 pixels per cell; an area too small for the margins gives 0 instead of a negative size.
    cellWidth =
        static_cast<std::uint16_t>(std::max(0, (Client.Right - Client.Left + 1 - 2 * kMargin) / kPaletteColumns));
    cellHeight = static_cast<std::uint16_t>(std::max(0, (bottom - top + 1 - 2 * kMargin) / kPaletteRows));
}

const char16_t* CTestMode::HeaderText() {
    const std::u16string_view text = Format() != nullptr ? vt::params::GuiText(*Format(), kHeaderText)
                                                         : vt::params::GuiText(vt::params::kEnglish, kHeaderText);
    // Cuts the text to 40 units and zeroes the rest, so the field is terminated and keeps nothing
    // of a longer earlier text.
    const std::size_t n = std::min(text.size(), std::size(headerText) - 1);
    std::fill(std::copy_n(text.begin(), n, headerText), std::end(headerText), u'\0');
    return headerText;
}

// While shown the screen takes the log lines and the display tests; hidden
// it drops them.
int CTestMode::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    // In the other states the two test events fall through to the base, which does not consume
    // them.
    if (State() == ChartState::Updating) {
        if (eventId == evTMAddTxt::kId) {
            AddText(static_cast<evTMAddTxt*>(GetCurrentEvent())->text);
            return 1;
        }
        if (eventId == evTMDisplayTest::kId) {
            SetDisplayTest(static_cast<evTMDisplayTest*>(GetCurrentEvent())->picture);
            return 1;
        }
    }
    return CStdWindow::DispatchEvent(eventId);
}

void CTestMode::ClearLog() {
    for (auto& line : textLines) std::fill(std::begin(line), std::end(line), u'\0');
    lineCount = 0;
}

void CTestMode::Refresh() {
    GuiLockGuard lock;
    // Picture and log are reset before the base call, because that call draws the window.
    displayTest = kLog;
    SetHeaderText(0, HeaderText(), true);
    ClearLog();
    CStdWindow::Refresh();
}

void CTestMode::OnStopUpdate() {
    GuiLockGuard lock;
    displayTest = kLog;
    ClearLog();
    CStdWindow::OnStopUpdate();
}

void CTestMode::AddText(const char16_t* text) {
    GuiLockGuard lock;
    int line = lineCount;
    if (lineCount >= kLines) {
        for (int i = 1; i < kLines; ++i) std::copy(std::begin(textLines[i]), std::end(textLines[i]), textLines[i - 1]);
        line = kLines - 1;
    } else {
        ++lineCount;
    }
    int n = 0;
    if (text != nullptr)
        for (; n < kLineUnits && text[n] != 0; ++n) textLines[line][n] = text[n];
    // Clears the remains of the line's former text and sets the terminator, for which the array
    // has one unit beyond kLineUnits. A null text gives an empty line that still counts.
    std::fill(textLines[line] + n, std::end(textLines[line]), u'\0');
    Redraw();
}

void CTestMode::SetDisplayTest(std::uint32_t test) {
    GuiLockGuard lock;
    displayTest = test;
    Redraw();
}

void CTestMode::Redraw() {
    // Off screen only the state changes; a later Draw shows it.
    if (Screen() == nullptr) return;
    InvalidateClient();
    Draw();
}

void CTestMode::Draw() {
    GuiLockGuard lock;
    BeginDraw();
    switch (displayTest) {
        case kWhite:
        case kBlack: {
            const std::uint8_t colour = displayTest == kWhite ? 15 : 0;
            // Covers the full window, header and soft keys included, so the normal window drawing
            // is left out.
            Rectangle(Full, GuiColorSet(colour, colour, GuiFill));
            break;
        }
        case kPalette: {
            GuiWindow::Draw();
            int x = textOrigin.X;
            int y = textOrigin.Y;
            for (int c = 0; c < kPaletteColours; ++c) {
                // A new row starts after every 16 colours: colour 17 lands in the second row,
                // second column.
                if (c > 0 && c % kPaletteColumns == 0) {
                    x = textOrigin.X;
                    y += cellHeight;
                }
                const auto colour = static_cast<std::uint8_t>(c);
                Rectangle(GuiArea(x, y, x + cellWidth, y + cellHeight), GuiColorSet(colour, colour, GuiFill));
                x += cellWidth;
            }
            break;
        }
        // A test number that is not listed above also shows the log.
        default: {
            GuiWindow::Draw();
            const GuiPos origin = LogOrigin();
            for (int i = 0; i < lineCount; ++i)
                DrawText(GuiPos(origin.X, origin.Y + i * FontText16.Height), textLines[i], GuiColorSet(0, 0, 0),
                         &FontText16);
            break;
        }
    }
    EndDraw();
}
