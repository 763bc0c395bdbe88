#pragma once
// Read and write access to the applied setup record by parameter name and
// instance (LANGUAGE, GRPBLUE of group 3, ...). The parameter model binds it to
// its generated record layout.

#include <cstddef>
#include <cstdint>
#include <string_view>

class ISetupAccess {
public:
    virtual ~ISetupAccess() = default;
    // A u8 or u16 list value or number; false (value untouched) for an unknown
    // name or an instance out of range.
    virtual bool GetU16(std::string_view name, std::uint16_t instance, std::uint16_t& value) const = 0;
    virtual bool SetU16(std::string_view name, std::uint16_t instance, std::uint16_t value) = 0;
    // The raw bytes of any parameter (texts, addresses, times); copies at most
    // size bytes and gives the number copied, 0 for an unknown name.
    virtual std::size_t GetBytes(std::string_view name, std::uint16_t instance, void* out, std::size_t size) const = 0;
    virtual bool SetBytes(std::string_view name, std::uint16_t instance, const void* data, std::size_t size) = 0;
};
