/*
 * Reads the settings file in the working folder on each call, and a missing key falls back alone
 * without affecting the other two.
 */
#include "firmware/core/ServiceCodes.hpp"

#include "platform/SettingsFile.hpp"

namespace vt::core {

ServiceCodes LoadServiceCodes(const std::filesystem::path& workingFolder) {
    const platform::SettingsFile settings(workingFolder / kServiceCodesFile);
    const auto read = [&](const char* key, const char* fallback) {
        return settings.ReadText(kServiceCodesSection, key).value_or(fallback);
    };
    // The order must follow the fields of ServiceCodes, because the initialiser is positional.
    return {read("Service1", "0739"), read("Service2", "0587"), read("HighService", "0962")};
}

}  // namespace vt::core
