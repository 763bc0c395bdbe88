#include "firmware/parameters/DeviceGuiTextTable.hpp"

#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"

namespace vt::params {

const char16_t* DeviceGuiTextTable::GetGuiText(std::uint8_t language, std::uint16_t id) const {
    const std::u16string_view text = GuiText(language, id);
    // The generated texts end with their terminator; so does the usage
    // buffer's text, unless a writer filled every unit of it.
    if (text.empty() || (id == kUsageBufferTextId && text.size() >= kUsageBufferLength)) return u"";
    return text.data();
}

}  // namespace vt::params
