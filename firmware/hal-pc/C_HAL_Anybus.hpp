#pragma once
// The simulated fieldbus module: reports the module chosen in the
// simulator's hardware options.

#include "firmware/core/I_HAL_Anybus.hpp"

class C_HAL_Anybus final : public I_HAL_Anybus {
public:
    static constexpr std::uint32_t kRecordSize = 36;

    bool Op1() override { return true; }
    // Option 1 Profibus DP (5), 2 Modbus RTU (69), 3 Modbus ETH (53), 4 (37); else 0.
    std::uint16_t GetModuleId() override;
    bool Refresh() override { return true; }
    bool Op4() override { return true; }
    std::uint32_t GetModuleRecord(std::uint32_t unused, const std::uint8_t** record) override;
    void Op6() override {}

    static std::uint16_t ModuleIdOf(std::uint32_t option);
};
