#pragma once
// Stand-in of the graphic manager: ready when started, stopped after
// evGraphicStop; logs every event it receives. No screens.

#include <cstdint>

#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/standins/StandInSysMgr.hpp"

namespace standins {

class CGraphicSysMgr : public StandInSysMgr<IGraphicSysMgr> {
public:
    CGraphicSysMgr(std::uint32_t value, std::uint8_t memoryFormatted, std::uint8_t allocationFlag);

    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;

    std::uint8_t ClearDisplayedData(std::uint16_t) override { return 0; }
    // No screens, so no header to show the user in.
    void ShowLoggedInUser(const char16_t*, const char16_t*) override {}
    void ClearLoggedInUser() override {}

    bool SetUp() { return true; }
    void AutoLogoutTick() {}
    void MarkSetupChanged() {}
    void LinkExtMediumSupervisor() {}
    std::uint8_t IsMessageActive() const { return 0; }
};

}  // namespace standins
