#pragma once
// The parts of a build whose subsystems do not exist yet: the device's own
// parts (options, clock, keyboard, boot loader, supervisor), the real
// measurement and communication managers and the stand-in storage and
// graphic managers, run by the framework's main thread.

#include <cstdint>

#include "firmware/parts/DeviceParts.hpp"

namespace standins {

class StandInParts : public DeviceParts {
public:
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
};

}  // namespace standins
