#pragma once
// The applied setup record read (and, for tests and presets, written) by
// parameter name and instance through the setup module's layout of the
// parameter model. It works on the record it is given, in place: no copy.
// Every read of an unknown name, an instance beyond the parameter's count or
// a value of another type answers 0 (an empty text), so a damaged or short
// record never reaches past its bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/core/ISetupAccess.hpp"

namespace vt::params {
struct Record;
}

class SetupRecordAccess final : public ISetupAccess {
public:
    // record: the setup module's value record (its full size), or null for none.
    explicit SetupRecordAccess(std::uint8_t* record);

    bool GetU16(std::string_view name, std::uint16_t instance, std::uint16_t& value) const override;
    bool SetU16(std::string_view name, std::uint16_t instance, std::uint16_t value) override;
    std::size_t GetBytes(std::string_view name, std::uint16_t instance, void* out, std::size_t size) const override;
    bool SetBytes(std::string_view name, std::uint16_t instance, const void* data, std::size_t size) override;

    // List values and integers of 1, 2 or 4 bytes, zero-extended.
    std::uint32_t Unsigned(std::string_view name, std::uint16_t instance) const;
    // Signed integers of 1, 2 or 4 bytes, sign-extended.
    std::int32_t Signed(std::string_view name, std::uint16_t instance) const;
    // Numbers: f32 with decimals, f64 with decimals, plain f32 and f64.
    double Number(std::string_view name, std::uint16_t instance) const;
    // A UTF-16 text up to its terminator or its mask width, copied with a
    // terminator into out (capacity units with the terminator, at least 1);
    // gives the number of units copied.
    std::size_t CopyText(std::string_view name, std::uint16_t instance, char16_t* out, std::size_t capacity) const;
    // An 8-bit text (formulas) up to its terminator or its width.
    std::string_view Ansi(std::string_view name, std::uint16_t instance) const;
    // A time of day: hours and minutes.
    void Time(std::string_view name, std::uint16_t instance, std::uint16_t& hours, std::uint16_t& minutes) const;

    // Numbers and texts written in the parameter's own layout (tests, presets).
    bool SetNumber(std::string_view name, std::uint16_t instance, double value);
    bool SetText(std::string_view name, std::uint16_t instance, std::u16string_view text);
    bool SetAnsi(std::string_view name, std::uint16_t instance, std::string_view text);

    // The setup module's default image over the whole record.
    void LoadDefaults();

    std::uint8_t* Data() const { return record_; }

private:
    // The bytes of one instance, null when there are none.
    const std::uint8_t* At(std::string_view name, std::uint16_t instance, const vt::params::Record** found) const;

    std::uint8_t* record_;
};
