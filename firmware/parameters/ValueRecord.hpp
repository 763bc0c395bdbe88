// The value record and changed-byte record of one module, and the checked
// operations that read and write parameter instances in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

enum class ParamStatus : std::uint8_t {
    Ok,
    UnknownName,
    UnknownId,
    NotAParameter,  // a text or separator line, or a node
    InstanceOutOfRange,
    WrongSize,  // a value of another width than the parameter's
};

std::string_view Describe(ParamStatus status);

// Storage of a module's records; lives wherever the owner puts it (static
// storage in the firmware, the stack in tests), never on the heap.
template <std::size_t RecordBytes, std::size_t ChangedBytes>
struct ModuleStorage {
    alignas(8) std::byte values[RecordBytes]{};
    std::uint8_t changed[ChangedBytes]{};
};

// A view of one module's value record and changed bytes.
class ValueRecord {
public:
    ValueRecord(const ModuleDesc& module, std::span<std::byte> values, std::span<std::uint8_t> changed);
    template <std::size_t R, std::size_t C>
    ValueRecord(const ModuleDesc& module, ModuleStorage<R, C>& storage)
        : ValueRecord(module, std::span<std::byte>(storage.values), std::span<std::uint8_t>(storage.changed)) {}

    const ModuleDesc& Module() const { return *module_; }
    // The whole value record, for a module whose record is one fixed-layout
    // structure (the user table).
    std::span<std::byte> Bytes() const { return values_; }
    // The changed bytes, one per parameter instance.
    std::span<std::uint8_t> ChangedBytes() const { return changed_; }

    // The bytes of one instance; empty when the record is no parameter or the
    // instance is at or beyond the count.
    std::span<const std::byte> Read(const Record& r, std::uint32_t instance) const;
    // The changed byte of one instance (0 for a bad record or instance).
    std::uint8_t Changed(const Record& r, std::uint32_t instance) const;
    // Stores a value of exactly the parameter's width; the changed byte becomes
    // 1 when the value differs from the stored one and stays as it was when not.
    ParamStatus Write(const Record& r, std::uint32_t instance, std::span<const std::byte> value);
    // Stores a text, cut to the mask width and terminated.
    ParamStatus WriteText(const Record& r, std::uint32_t instance, std::u16string_view text);
    // A stored text, up to its terminator or the mask width.
    std::u16string_view ReadText(const Record& r, std::uint32_t instance) const;
    // Reads an unsigned value of 1, 2 or 4 bytes (list values, small integers).
    std::uint32_t ReadUnsigned(const Record& r, std::uint32_t instance) const;
    ParamStatus WriteUnsigned(const Record& r, std::uint32_t instance, std::uint32_t value);

    // Lookups that report why nothing was found.
    ParamStatus Find(std::string_view name, const Record*& out) const;
    ParamStatus FindId(std::string_view id, const Record*& out) const;

    // Position of a list parameter's stored value in its list; -1 when the
    // value is not among the entries (it is then shown as the first entry).
    std::int16_t ListPosition(const Record& r, std::uint32_t instance) const;
    // The text shown for a list value: the entry text, the first entry when the
    // value is not in the list.
    std::u16string_view ListValueText(const Record& r, std::uint32_t instance, Language language) const;

    // Sets every changed byte to 0.
    void ClearChanged();
    // Copies the module's default image over the value record (the changed
    // bytes stay as they are); false, touching nothing, for a module without one.
    bool LoadDefaults();
    // Stores a value of 1, 2 or 4 bytes without touching its changed byte, as
    // the defaults and presets do.
    ParamStatus Preset(const Record& r, std::uint32_t instance, std::uint32_t value);
    // Stores a value of exactly the parameter's width without touching its
    // changed byte.
    ParamStatus PresetBytes(const Record& r, std::uint32_t instance, std::span<const std::byte> value);
    // Forces the last unit of every text value (and the last byte of every
    // formula text) to 0, so that a bulk load of stored bytes never leaves a
    // text without its terminator.
    void TerminateTexts();
    // Sets the changed byte of an instance, as a handler does for a value it
    // writes back to its idle state.
    void MarkChanged(const Record& r, std::uint32_t instance);
    // Clears the changed byte of an instance, for a selector that acts and
    // goes back to its idle value without counting as a changed setting.
    void ClearChanged(const Record& r, std::uint32_t instance);

private:
    bool Valid(const Record& r, std::uint32_t instance) const;
    std::byte* Address(const Record& r, std::uint32_t instance) const;

    const ModuleDesc* module_;
    std::span<std::byte> values_;
    std::span<std::uint8_t> changed_;
};

// The user-management defaults: the module's default image, then the default
// rights (the main user holds every right but changing the setup; the two
// user levels hold none). Needs the user-management module's record.
bool LoadUserManagementDefaults(ValueRecord& record);

}  // namespace vt::params
