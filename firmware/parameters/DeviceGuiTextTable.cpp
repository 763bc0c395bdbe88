#include "firmware/parameters/DeviceGuiTextTable.hpp"

#include "firmware/parameters/DeviceTexts.hpp"

namespace vt::params {

const char16_t* DeviceGuiTextTable::GetGuiText(std::uint8_t language, std::uint16_t id) const {
    std::lock_guard guard(lock);
    auto [it, added] = texts.try_emplace({language, id});
    if (added) it->second = std::u16string(GuiText(language, id));
    return it->second.c_str();
}

}  // namespace vt::params
