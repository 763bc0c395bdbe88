#include "shell/SetupSettings.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "platform/Utf.hpp"

namespace shell {
namespace {

std::optional<double> Number(const std::string& text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The command line is UTF-8: a value's characters, or nothing when it is
// not valid UTF-8 (a broken or overlong sequence, an encoded surrogate: the
// conversion makes each a U+FFFD, which does not convert back to the bytes).
std::optional<std::u16string> Characters(const std::string& text) {
    std::u16string wide = platform::Utf16(text);
    if (platform::Utf8(wide) != text) return std::nullopt;
    return wide;
}

// A formula keeps one byte per character: nothing when a character has none.
std::optional<std::string> SingleBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        if (c > 0xFF) return std::nullopt;
        bytes += static_cast<char>(c);
    }
    return bytes;
}

bool IsFormula(const std::string& name) {
    const vt::params::Record* record = vt::params::SetupModule().FindByName(name);
    return record != nullptr && record->IsParameter() && record->type == vt::params::kFormula;
}

// The value for a message: bytes outside ASCII as \xNN, so that a value that
// is not UTF-8 shows what it holds.
std::string Printable(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace

bool ApplySetupSettings(std::uint8_t* record, const std::vector<SetupSetting>& settings, std::string& error) {
    SetupRecordAccess setup(record);
    for (const SetupSetting& s : settings) {
        const std::optional<std::u16string> characters = Characters(s.value);
        const std::string what =
            s.name + ":" + std::to_string(s.number) + "=" + (characters ? s.value : Printable(s.value));
        if (record == nullptr || s.number < 1 || s.number > 65536) {
            error = "cannot set " + what;
            return false;
        }
        if (!characters) {
            error = "cannot set " + what + ": the value is not valid UTF-8";
            return false;
        }
        const auto instance = static_cast<std::uint16_t>(s.number - 1);
        bool done = false;
        if (const std::optional<double> number = Number(s.value)) {
            done = setup.SetNumber(s.name, instance, *number);
            const bool integer = *number >= -32768.0 && *number <= 65535.0 && std::trunc(*number) == *number;
            if (!done && integer)
                done = setup.SetU16(s.name, instance, static_cast<std::uint16_t>(static_cast<std::int32_t>(*number)));
        }
        const std::optional<std::string> bytes = SingleBytes(*characters);
        if (!done)
            done = setup.SetText(s.name, instance, *characters) || (bytes && setup.SetAnsi(s.name, instance, *bytes));
        if (!done) {
            error = "cannot set " + what + " (no such setup parameter or instance, or a value of another kind" +
                    (bytes || !IsFormula(s.name) ? "" : "; a formula takes only characters up to U+00FF") + ")";
            return false;
        }
    }
    return true;
}

bool CheckSetupSettings(const std::vector<SetupSetting>& settings, std::string& error) {
    const vt::params::ModuleDesc& setup = vt::params::SetupModule();
    std::vector<std::uint8_t> record(setup.recordSize);
    SetupRecordAccess(record.data()).LoadDefaults();
    return ApplySetupSettings(record.data(), settings, error);
}

}  // namespace shell
