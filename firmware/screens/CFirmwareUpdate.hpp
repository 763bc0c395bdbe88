// CFirmwareUpdate: the screen the device shows while it goes down for a
// firmware update, one line "Firmware update ..." on white. It draws and
// nothing else; the same text in every language.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiDecoratedWindow.hpp"

class GuiPrompt;
class CGraphicSysMgr;

class CFirmwareUpdate : public CGuiDecoratedWindow {
public:
    static constexpr std::uint16_t kLabelStyle = 0x4041;  // flat, left-aligned, transparent
    static constexpr std::uint8_t kWhite = 15;

    CFirmwareUpdate(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t style);
    ~CFirmwareUpdate() override;

    GuiPrompt* Label() const { return cLabel; }
    void SetGraphicSysMgr(CGraphicSysMgr* manager) { itsCGraphicSysMgr = manager; }
    CGraphicSysMgr* GetGraphicSysMgr() const { return itsCGraphicSysMgr; }

private:
    GuiPrompt* cLabel = nullptr;  // a child: the window deletes it
    CGraphicSysMgr* itsCGraphicSysMgr = nullptr;
};
