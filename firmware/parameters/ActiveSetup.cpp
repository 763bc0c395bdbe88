#include "firmware/parameters/ActiveSetup.hpp"

#include <vector>

#include "firmware/parameters/ServiceLinks.hpp"

namespace vt::params {

std::optional<ValueRecord> ActiveSetupView() {
    std::uint8_t* active = ActiveSetupRecord();
    if (active == nullptr) return std::nullopt;
    // The applied block has no changed bytes; a view needs some to write through.
    static std::vector<std::uint8_t> scratch(SetupModule().changedSize);
    return ValueRecord(SetupModule(),
                       std::span<std::byte>(reinterpret_cast<std::byte*>(active), SetupModule().recordSize), scratch);
}

}  // namespace vt::params
