// The device's GUI text table as the firmware's text service: the parameter
// model's texts, looked up in the generated table, whose terminated texts
// live as long as the program, so callers may keep the pointer. Id 999 is
// the usage buffer itself, which shows what a handler last wrote into it.
#pragma once

#include <cstdint>

#include "firmware/core/IGuiTextTable.hpp"

namespace vt::params {

class DeviceGuiTextTable final : public IGuiTextTable {
public:
    // Any thread; no lock and no allocation.
    const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const override;
};

}  // namespace vt::params
