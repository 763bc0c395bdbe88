// The set point settings (handlers bound in their own area).
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::params {

class ValueRecord;

// The names of a set point's channel, type, unit and range in a record (the
// setup's GW_ lines, or the operating menu's working copy).
struct SetPointNames {
    const char* channel;
    const char* type;
    const char* unit;
    const char* low;
    const char* high;
};
// The unit and range of set point `point`, from the watched channel's
// settings in `channels` (a record of the setup's layout), written into
// `points` without touching changed bytes: a level or gradient on an analog
// input takes the input's unit and scale; everything else an open range.
void RefreshSetPointUnitAndRange(const ValueRecord& channels, ValueRecord& points, const SetPointNames& names,
                                 std::uint16_t point);
// The check of an entered set point (the proposed f64): within the range in
// `points` (refreshed by the caller), either order of its ends; a gradient's
// value is not bound by it. 1 or GUI text 175.
std::uint16_t CheckSetPointLevel(const ValueRecord& points, const SetPointNames& names, std::uint16_t point,
                                 const void* newValue);
// The value line's title of a gradient (GUI text 253, at most 25
// characters); null for the other types.
const char16_t* SetPointValueTitle(std::uint32_t type, std::uint8_t language, std::uint16_t maxLength,
                                   char16_t* buffer);

// A set point's title from its parts: the node title with the number, then
// " (" and the channel's name, ": " and the type text only when the text so
// far plus the type text plus 3 stays within 56 characters, and ")"; every
// piece appended within maxLength (at most 56). An empty name leaves out the
// bracket (no channel).
const char16_t* ComposeSetPointTitle(std::u16string_view nodeTitle, std::uint32_t number, std::u16string_view name,
                                     std::u16string_view typeText, std::uint16_t maxLength, char16_t* buffer);

}  // namespace vt::params
