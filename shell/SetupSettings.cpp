#include "shell/SetupSettings.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace shell {
namespace {

std::optional<double> Number(const std::string& text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Texts are given in ASCII or Latin-1 bytes; each byte is one character.
std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

}  // namespace

bool ApplySetupSettings(std::uint8_t* record, const std::vector<SetupSetting>& settings, std::string& error) {
    SetupRecordAccess setup(record);
    for (const SetupSetting& s : settings) {
        const std::string what = s.name + ":" + std::to_string(s.number) + "=" + s.value;
        if (record == nullptr || s.number < 1 || s.number > 65536) {
            error = "cannot set " + what;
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
        if (!done) done = setup.SetText(s.name, instance, Widen(s.value)) || setup.SetAnsi(s.name, instance, s.value);
        if (!done) {
            error = "cannot set " + what + " (no such setup parameter or instance, or a value of another kind)";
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
