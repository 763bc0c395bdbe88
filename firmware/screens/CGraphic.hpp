#pragma once
// The graphic manager's handle on the display: the screen area, the display
// driver it owns (and through it the GUI task) and the screen capture.

#include <cstdint>

#include "firmware/core/IGraphic.hpp"
#include "gui-toolkit/GuiTypes.hpp"

class CDisplayDrv;
class CSRAMMgr;
class IDisplay_Fkts;
class IOptions;

class CGraphic : public IGraphic {
public:
    static constexpr std::int16_t kWidth = 800;
    static constexpr std::int16_t kHeight = 480;

    // store and startTaskThread go to the display driver.
    explicit CGraphic(std::uint8_t ownerFlag, CSRAMMgr* store = nullptr, bool startTaskThread = true);
    ~CGraphic() override;
    CGraphic(const CGraphic&) = delete;
    CGraphic& operator=(const CGraphic&) = delete;

    std::uint8_t IsReady() override { return 1; }
    bool GetDisplayVersion(char* buffer) override;
    void Prepare() override {}
    // The BMP file image of the screen area; takes the GUI lock.
    std::uint8_t* CaptureScreen(std::uint32_t& size) override;

    IDisplay_Fkts* GetDisplay() const;
    CDisplayDrv* GetItsCDisplayDrv() const { return itsCDisplayDrv; }
    // Links both ways; a driver linked before lets go of this side.
    void LinkItsCDisplayDrv(CDisplayDrv* driver);
    void StoreItsIOptions(IOptions* options) { itsIOptions = options; }
    IOptions* GetItsIOptions() const { return itsIOptions; }
    const GuiArea& GetScreenArea() const { return screenArea; }

private:
    GuiArea screenArea;
    CDisplayDrv* cDisplayDrv = nullptr;
    CDisplayDrv* itsCDisplayDrv = nullptr;
    IOptions* itsIOptions = nullptr;
};
