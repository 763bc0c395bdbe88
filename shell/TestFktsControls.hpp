#pragma once
// Shorthands for laying out the test-functions window's controls (its page
// files only).

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Form.hpp"

namespace shell::testfkts {

inline platform::PropValue I(std::int64_t v) { return platform::PropValue(v); }
inline platform::PropValue B(bool v) { return platform::PropValue(v); }
inline platform::PropValue T(std::string v) { return platform::PropValue(std::move(v)); }

// Position and size, visible and enabled, and the kind's own properties.
inline platform::Props At(int left, int top, int width, int height, platform::Props more = {}) {
    platform::Props props{{"left", I(left)},     {"top", I(top)},      {"width", I(width)},
                          {"height", I(height)}, {"visible", B(true)}, {"enabled", B(true)}};
    for (auto& [key, value] : more) props[key] = value;
    return props;
}

}  // namespace shell::testfkts
