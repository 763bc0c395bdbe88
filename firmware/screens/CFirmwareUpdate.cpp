/*
 * Builds a white window with one line of text and, when deleted, has the linked graphic manager
 * forget it.
 */
#include "firmware/screens/CFirmwareUpdate.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr int kMargin = 10;
constexpr const char16_t* kText = u"Firmware update ...";
}  // namespace

CFirmwareUpdate::CFirmwareUpdate(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                                 std::uint16_t style)
    : CGuiDecoratedWindow(style) {
    Colors[0] = kWhite;
    PlaceAt(x, y, width, height);
    // At x 0 and width 800 the label spans x 10 to 780.
    const GuiArea area(x + kMargin, y + kMargin, x + width - 20, y + kMargin + FontText16.Height);
    cLabel = TaggedNewObject<GuiPrompt>("cFirmwareUpdate::cLabel", 1, area, kText, std::uint16_t{0}, kLabelStyle);
    if (cLabel != nullptr) {
        cLabel->SetFont(&FontText16);
        Add(cLabel, false);
    }
}

CFirmwareUpdate::~CFirmwareUpdate() {
    // The manager's DeleteParts clears this link first, so it is null when the manager deletes the
    // window.
    if (itsCGraphicSysMgr != nullptr) itsCGraphicSysMgr->ForgetFirmwareUpdate(this);
}
