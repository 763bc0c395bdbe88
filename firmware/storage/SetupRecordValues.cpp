/*
 * Answers the storage image's questions by looking a parameter up by name in the record's module,
 * then reading that record's value for the instance. Each getter goes through Find first, so an
 * unknown name ends in 0 or an empty text.
 */
#include "firmware/storage/SetupRecordValues.hpp"

#include <algorithm>
#include <cstring>

namespace vt::storage {

const vt::params::Record* SetupRecordValues::Find(const char* name) const {
    return name != nullptr ? record.Module().FindByName(name) : nullptr;
}

uint32_t SetupRecordValues::GetNumber(const char* name, uint16_t instance) const {
    const vt::params::Record* r = Find(name);
    return r != nullptr ? record.ReadUnsigned(*r, instance) : 0;
}

// The record's type decides how the bytes are read: 4-byte floats are copied, 8-byte ones
// narrowed, and the rest converted by value, so an unsigned 100 gives 100.0f.
float SetupRecordValues::GetFloat(const char* name, uint16_t instance) const {
    const vt::params::Record* r = Find(name);
    if (r == nullptr) return 0.0f;
    const std::span<const std::byte> bytes = record.Read(*r, instance);
    switch (r->type) {
        case vt::params::kF32:
        case vt::params::kF32Exp:
        case vt::params::kNumber: {
            float value = 0;
            // Too few bytes leave the 0 set above.
            if (bytes.size() >= 4) std::memcpy(&value, bytes.data(), 4);
            return value;
        }
        case vt::params::kF64:
        case vt::params::kF64Exp:
        case vt::params::kNumber64: {
            double value = 0;
            if (bytes.size() >= 8) std::memcpy(&value, bytes.data(), 8);
            return static_cast<float>(value);
        }
        default:
            return static_cast<float>(record.ReadUnsigned(*r, instance));
    }
}

void SetupRecordValues::GetText(const char* name, uint16_t instance, char16_t* target, size_t capacity) const {
    if (target == nullptr || capacity == 0) return;
    const vt::params::Record* r = Find(name);
    const std::u16string_view text = r != nullptr ? record.ReadText(*r, instance) : std::u16string_view{};
    // One unit is kept for the terminator: capacity 17 takes at most 16 units. Capacity 0 had to
    // return earlier, as the subtraction would wrap.
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, target);
    target[n] = 0;
}

}  // namespace vt::storage
