/*
 * Turns the simulator's fieldbus option into a module number, asked for anew on each call, and
 * answers record requests with one constant block.
 */
#include "firmware/hal-pc/C_HAL_Anybus.hpp"

#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/NeighbourServices.hpp"

namespace {
// Static storage, so the pointer given out by GetModuleRecord stays valid.
constexpr std::uint8_t kModuleRecord[C_HAL_Anybus::kRecordSize] = {};
}

std::uint16_t C_HAL_Anybus::ModuleIdOf(std::uint32_t option) {
    switch (option) {
        case 1:
            return 5;
        case 2:
            return 69;
        case 3:
            return 53;
        case 4:
            return 37;
        default:
            return 0;
    }
}

// No front panel gives 0, the same as an unlisted option.
std::uint16_t C_HAL_Anybus::GetModuleId() {
    const IFrontPanel* panel = GetFrontPanel();
    return panel != nullptr ? ModuleIdOf(panel->GetHardwareOptions().anybus) : 0;
}

std::uint32_t C_HAL_Anybus::GetModuleRecord(std::uint32_t, const std::uint8_t** record) {
    if (record != nullptr) {
        *record = kModuleRecord;
    }
    return 0;
}
