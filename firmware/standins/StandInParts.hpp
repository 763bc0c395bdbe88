#pragma once
// The parts of the program: the device's own parts (options, clock,
// keyboard, boot loader, supervisor), the real measurement, communication and
// storage managers (the storage manager loads the saved setup at the first
// start), and the graphic manager: the real one where the device GUI runs,
// the stand-in where none runs (headless) or where a test scene owns it.

#include <cstdint>

#include "firmware/parts/DeviceParts.hpp"

namespace standins {

class StandInParts : public DeviceParts {
public:
    // True: NewGraphicSysMgr creates the device's graphic manager, which
    // waits for the device GUI without a time limit; false (the default):
    // the stand-in, which needs no GUI.
    void SetDeviceGui(bool on) { deviceGui = on; }
    bool HasDeviceGui() const { return deviceGui; }

    IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t number, std::uint8_t sramCleared, std::uint8_t allocFlag) override;
    IStorageSysMgr* NewStorageSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
    ICommSysMgr* NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
    // The device parts' wiring, then the measurement manager learns which
    // channels sit on fitted cards.
    void WireBaseObjects(const MainControlPartSet& parts) override;

    void GraphicOnSecond(IGraphicSysMgr* graphic) override;
    std::uint8_t GraphicActivityFlag(IGraphicSysMgr* graphic) override;
    void MarkSetupChanged(IGraphicSysMgr* graphic) override;
    void UpdateDebugMode(IGraphicSysMgr* graphic) override;
    void HandOverProgressDialog(IGraphicSysMgr* graphic, IStorageSysMgr* storage) override;

protected:
    bool LoadSavedSetup(const MainControlPartSet& parts) override;

private:
    bool deviceGui = false;
};

}  // namespace standins
