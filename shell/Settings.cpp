/*
 * Keeps the shell's settings in two files of the working folder and moves form geometry in and out
 * of the first one. The Reg and Ini methods hand each call to their own SettingsFile member, so
 * the same section and key can hold different values in the two. Form placement is built on the
 * Reg methods alone; it passes the form's present values as fallbacks and checks what it reads
 * before the form takes it.
 */
#include "shell/Settings.hpp"

#include <cmath>

namespace shell {

float DpiScaleFor(int pixelsPerInch) { return pixelsPerInch < 120 ? 0.8f : 1.0f; }

int ScaleValue(int value, float dpiScale) {
    const float product = static_cast<float>(value) * dpiScale;
    // A bare cast would cut the fraction off: 7 at scale 0.8 gives 5.6, which becomes 6 here and
    // would become 5 without the rounding.
    return static_cast<int>(std::round(product));  // std::round: halves away from zero
}

Settings::Settings(const std::filesystem::path& workingFolder)
    : registry(workingFolder / kRegistryFileName), ini(workingFolder / kIniFileName) {}

void Settings::RegWriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    registry.WriteInteger(section, key, value);  // a failed write is logged and dropped
}
void Settings::RegWriteBool(const std::string& section, const std::string& key, bool value) {
    registry.WriteBool(section, key, value);
}
std::int32_t Settings::RegReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const {
    return registry.ReadInteger(section, key, fallback);
}
bool Settings::RegReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return registry.ReadBool(section, key, fallback);
}
void Settings::RegWriteString(const std::string& section, const std::string& key, const std::string& value) {
    registry.WriteText(section, key, value);
}
std::string Settings::RegReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    // Only an absent key gives the fallback; a key stored with an empty text returns the empty
    // text.
    return registry.ReadText(section, key).value_or(fallback);
}

bool Settings::RegHasValue(const std::string& section, const std::string& key) const {
    return registry.ReadText(section, key).has_value();
}

void Settings::IniWriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    ini.WriteInteger(section, key, value);  // refused writes are logged; the shell goes on
}
void Settings::IniWriteBool(const std::string& section, const std::string& key, bool value) {
    ini.WriteBool(section, key, value);
}
std::int32_t Settings::IniReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const {
    return ini.ReadInteger(section, key, fallback);
}
bool Settings::IniReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ini.ReadBool(section, key, fallback);
}

void Settings::SaveFormPlacement(const FormPlacement* form, const std::string& name) {
    if (!form) return;
    const std::string section = name + "\\Form";
    // A minimised form writes nothing and a maximised one only its state, so the bounds of the
    // last normal window stay stored.
    if (form->state != WindowState::Minimized)
        RegWriteInteger(section, "State", static_cast<std::int32_t>(form->state));
    if (form->state == WindowState::Normal) {
        RegWriteInteger(section, "Top", form->top);
        RegWriteInteger(section, "Left", form->left);
        RegWriteInteger(section, "Height", form->height);
        RegWriteInteger(section, "Width", form->width);
    }
}

void Settings::LoadFormPlacement(FormPlacement* form, const std::string& name, const VirtualScreen& screen) const {
    const int totalWidth = screen.totalMonitorWidth;
    if (!form) return;
    const std::string section = name + "\\Form";
    const std::int32_t state = RegReadInteger(section, "State", static_cast<std::int32_t>(form->state));
    // A stored number outside the enum is ignored, and the form keeps the state it came with.
    if (state >= 0 && state <= 2) form->state = static_cast<WindowState>(state);
    if (form->state != WindowState::Normal) return;
    const int top = RegReadInteger(section, "Top", form->top);
    const int left = RegReadInteger(section, "Left", form->left);
    const int height = RegReadInteger(section, "Height", form->height);
    const int width = RegReadInteger(section, "Width", form->width);
    // The four values are judged together, so one bad value leaves position and size as they were.
    // On a screen 1920 wide a left of 1919 passes and 1920 does not; only the top left corner is
    // tested, and the window may reach past the edge.
    if (top >= 0 && top < screen.height && left >= 0 && left < totalWidth && width >= 1 && height >= 1) {
        form->top = top;
        form->left = left;
        if (form->sizeable) {
            form->height = height;
            form->width = width;
        }
    }
}

}  // namespace shell
