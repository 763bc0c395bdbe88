#pragma once
// Interface implemented by C_HAL_Ethernet.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TEthernetSettings.hpp"

class I_HAL_Ethernet {
public:
    virtual ~I_HAL_Ethernet() { CleanUpRelations(); }

    // The Ethernet controller. Unnamed places answer constants.
    virtual std::uint32_t Op1() = 0;  // 0
    // Address, mask and gateway, four bytes each; 0.
    virtual std::uint32_t GetIpConfiguration(std::uint8_t address[4], std::uint8_t mask[4],
                                             std::uint8_t gateway[4]) = 0;
    // Takes the settings of a link; 0.
    virtual std::uint32_t Configure(std::uint8_t link, const TEthernetSettings& settings) = 0;
    // True while the link is up.
    virtual bool IsLinkUp() = 0;
    virtual void Op5() = 0;
    // The PHY's registers (IEEE 802.3 clause 22). The simulated link has no
    // PHY: it reads 0 and drops writes.
    virtual std::uint16_t ReadPhyRegister(std::uint8_t /*reg*/) { return 0; }
    virtual void WritePhyRegister(std::uint8_t /*reg*/, std::uint16_t /*value*/) {}

    VT_LINKS_I_HAL_Ethernet
};
