#pragma once
// The shell's own settings: the registry replacement file and
// "VarentideM.ini" in the working folder, the helpers the forms use on them,
// form placement and the scaling of run-time control sizes. Geometry runs on
// a fixed virtual screen (one monitor of 1920 x 1080 at 120 pixels per inch);
// the page keeps the values but does not apply them.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/SettingsFile.hpp"

namespace shell {

inline constexpr const char* kIniFileName = "VarentideM.ini";
inline constexpr const char* kRegistryFileName = "VarentideM-registry.ini";

struct VirtualScreen {
    int totalMonitorWidth = 1920;
    int height = 1080;
    int pixelsPerInch = 120;
};

// 0.8 below 120 pixels per inch, else 1.0.
float DpiScaleFor(int pixelsPerInch);
// value × dpiScale as a single-precision product, rounded half away from zero.
int ScaleValue(int value, float dpiScale);

enum class WindowState : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct FormPlacement {
    WindowState state = WindowState::Normal;
    int top = 0, left = 0, height = 0, width = 0;
    bool sizeable = false;  // only sizeable forms take a stored size
};

class Settings {
public:
    explicit Settings(const std::filesystem::path& workingFolder);

    // The registry replacement ("Software\Brisvold\Varentide M").
    void RegWriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void RegWriteBool(const std::string& section, const std::string& key, bool value);
    std::int32_t RegReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const;
    bool RegReadBool(const std::string& section, const std::string& key, bool fallback) const;
    void RegWriteString(const std::string& section, const std::string& key, const std::string& value);
    std::string RegReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Whether the registry file holds the key (with any value, also an empty one).
    bool RegHasValue(const std::string& section, const std::string& key) const;

    // "VarentideM.ini".
    const std::filesystem::path& IniPath() const { return ini.Path(); }
    void IniWriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void IniWriteBool(const std::string& section, const std::string& key, bool value);
    std::int32_t IniReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const;
    bool IniReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Under name + "\Form": state unless minimised; position and size when normal.
    void SaveFormPlacement(const FormPlacement* form, const std::string& name);
    // Restores state; a normal form takes its stored Top and Left (and, when
    // sizeable, its size) only when they lie on the screen with a positive size.
    void LoadFormPlacement(FormPlacement* form, const std::string& name, const VirtualScreen& screen) const;

private:
    platform::SettingsFile registry;
    platform::SettingsFile ini;
};

}  // namespace shell
