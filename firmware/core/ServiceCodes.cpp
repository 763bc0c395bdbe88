#include "firmware/core/ServiceCodes.hpp"

#include <cstdio>
#include <optional>

#include "platform/SettingsFile.hpp"

namespace vt::core {

namespace {

constexpr std::string_view kSettingsFile = "VarentideM.ini";
constexpr std::string_view kSection = "Codes";

std::string FourDigits(std::int32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(value));
    return text;
}

// The key's code, or its default when the setting is absent or unusable.
std::string ReadCode(const platform::SettingsFile& file, std::string_view key, const std::string& fallback) {
    const std::optional<std::string> text = file.ReadText(kSection, key);
    if (!text) return fallback;
    const std::optional<std::int32_t> value = platform::SettingsFile::ParseInteger(*text);
    if (value && *value >= kMinServiceCode && *value <= kMaxServiceCode) return FourDigits(*value);
    // The value itself is a secret: only the key is named.
    std::fprintf(stderr, "%s: [%.*s] %.*s is not a code from 1 to 9999; the default is used\n",
                 std::string(kSettingsFile).c_str(), static_cast<int>(kSection.size()), kSection.data(),
                 static_cast<int>(key.size()), key.data());
    return fallback;
}

}  // namespace

ServiceCodes LoadServiceCodes(const std::filesystem::path& workingFolder) {
    const platform::SettingsFile file(workingFolder / kSettingsFile);
    const ServiceCodes defaults;
    ServiceCodes codes;
    codes.service1 = ReadCode(file, "Service1", defaults.service1);
    codes.service2 = ReadCode(file, "Service2", defaults.service2);
    codes.highService = ReadCode(file, "HighService", defaults.highService);
    return codes;
}

std::uint16_t ServiceCodeValue(std::string_view code) {
    if (code.empty() || code.size() > 4) return 0;
    std::uint16_t value = 0;
    for (const char c : code) {
        if (c < '0' || c > '9') return 0;
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

}  // namespace vt::core
