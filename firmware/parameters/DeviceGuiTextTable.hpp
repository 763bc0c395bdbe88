// The device's GUI text table as the firmware's text service: the parameter
// model's texts, handed out as terminated copies that live as long as the
// table, so callers may keep the pointer.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "firmware/core/IGuiTextTable.hpp"

namespace vt::params {

class DeviceGuiTextTable final : public IGuiTextTable {
public:
    const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const override;

private:
    mutable std::mutex lock;
    mutable std::map<std::pair<std::uint8_t, std::uint16_t>, std::u16string> texts;
};

}  // namespace vt::params
