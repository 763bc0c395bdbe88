#pragma once
// The simulated Ethernet controller: a fixed address configuration.

#include "firmware/core/I_HAL_Ethernet.hpp"

class C_HAL_Ethernet final : public I_HAL_Ethernet {
public:
    std::uint32_t Op1() override { return 0; }
    std::uint32_t GetIpConfiguration(std::uint8_t address[4], std::uint8_t mask[4], std::uint8_t gateway[4]) override {
        for (int i = 0; i < 4; ++i) {
            address[i] = 0;
            mask[i] = i < 3 ? 255 : 0;
            gateway[i] = 0;
        }
        return 0;
    }
    std::uint32_t Configure(std::uint8_t, const TEthernetSettings&) override { return 0; }
    bool IsLinkUp() override { return true; }
    void Op5() override {}
};
