#pragma once
// A settings store in INI syntax: "VarentideM.ini" and the file that stands
// for the user's registry key ("VarentideM-registry.ini", one section per
// subkey). Every call opens the file, does its work and closes it again.
// Values are texts: integers in decimal ("0x" followed by hexadecimal digits
// reads as that number), booleans "1"/"0" (true when the integer is not 0).
// A missing, unreadable, non-numeric or out-of-range (32-bit) value reads as
// the caller's default. Sections and keys match without regard to case. A
// write replaces the file atomically (a new temporary file, flushed to the
// disk, then renamed over the old one, whose permissions it keeps); a write
// that cannot be done (read-only or unreadable file, unwritable folder) is
// logged and reported as false, never thrown, and leaves the file as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path) : path(std::move(path)) {}

    const std::filesystem::path& Path() const { return path; }

    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    std::optional<std::string> ReadText(std::string_view section, std::string_view key) const;

    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteText(std::string_view section, std::string_view key, const std::string& value);

    // The integer rule above; nullopt when the text is not one.
    static std::optional<std::int32_t> ParseInteger(std::string_view text);

private:
    std::filesystem::path path;
};

}  // namespace platform
