/*
 * Keeps each parameter as a byte vector under its name and instance, so the 16-bit and the raw
 * calls work on the same stored bytes. A number set through SetU16 or Put can be read back with
 * GetBytes as two bytes, low byte first. Each access to the map holds the mutex.
 */
#include "support/FakeSetupAccess.hpp"

#include <algorithm>
#include <cstring>

bool FakeSetupAccess::GetU16(std::string_view name, std::uint16_t instance, std::uint16_t& value) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find({std::string(name), instance});
    if (it == values_.end()) return false;
    std::uint8_t bytes[2] = {0, 0};
    // A one-byte value 0x05 reads as 5 because the missing high byte stays zero; bytes after the
    // second are ignored.
    std::memcpy(bytes, it->second.data(), std::min<std::size_t>(2, it->second.size()));
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool FakeSetupAccess::SetU16(std::string_view name, std::uint16_t instance, std::uint16_t value) {
    calls.Record("SetU16(" + std::string(name) + "," + std::to_string(instance) + "," + std::to_string(value) + ")");
    // Put locks the mutex itself, and std::mutex is not recursive, so it must not be held here.
    Put(name, instance, value);
    return true;
}

std::size_t FakeSetupAccess::GetBytes(std::string_view name, std::uint16_t instance, void* out,
                                      std::size_t size) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find({std::string(name), instance});
    if (it == values_.end()) return 0;
    const std::size_t n = std::min(size, it->second.size());
    std::memcpy(out, it->second.data(), n);
    return n;
}

bool FakeSetupAccess::SetBytes(std::string_view name, std::uint16_t instance, const void* data, std::size_t size) {
    calls.Record("SetBytes(" + std::string(name) + "," + std::to_string(instance) + "," + std::to_string(size) +
                 " bytes)");
    std::lock_guard lock(mutex_);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Replaces the old value completely, including its length.
    values_[{std::string(name), instance}].assign(bytes, bytes + size);
    return true;
}

void FakeSetupAccess::Put(std::string_view name, std::uint16_t instance, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    // 0x1234 is stored as 0x34, 0x12, the order GetU16 reassembles.
    values_[{std::string(name), instance}] = {static_cast<std::uint8_t>(value & 0xFF),
                                              static_cast<std::uint8_t>(value >> 8)};
}
