/*
 * Builds the text of a time period from two day counts. The patterns come from the main menu's
 * format state, are narrowed to char and applied to start and end in turn, and the joined result
 * is copied into the caller's buffer with a length limit. The separator depends on the active
 * setup, which is read under the same lock as the patterns.
 */
#include "firmware/parameters/PeriodText.hpp"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

// Patterns are ASCII; anything else becomes a character no pattern knows.
template <std::size_t N>
std::array<char, N> Narrow(const char16_t (&pattern)[N]) {
    std::array<char, N> narrow{};
    // Stopping one short of N leaves the last element at zero, so the result is terminated even
    // when the pattern fills its array.
    for (std::size_t i = 0; i + 1 < N && pattern[i] != 0; ++i)
        narrow[i] = pattern[i] < 0x80 ? static_cast<char>(pattern[i]) : '?';
    return narrow;
}

// A list value of the setup in force; 0 without the link.
std::uint32_t ActiveSetupValue(std::string_view name) {
    // The offset comes from the live setup's record but is applied to the active bytes, so both
    // must share one layout. The width test keeps the two-byte copy to 16-bit parameters.
    const std::uint8_t* active = ActiveSetupRecord();
    const Record* r = ParamOf(LiveSetup(), name);
    if (active == nullptr || r == nullptr || r->width != 2) return 0;
    std::uint16_t value = 0;
    std::memcpy(&value, active + r->offset, sizeof value);
    return value;
}

void Append(std::u16string& text, double stamp, const char* datePattern, const char* timePattern) {
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDateDays(stamp, year, month, day);
    DecodeTimeDays(stamp, hour, minute, second, ms);
    std::array<char16_t, 64> part{};
    FormatDateTimePatternW(part.data(), part.size(), datePattern, year, month, day, hour, minute, second, ms);
    text += part.data();
    // A null time pattern means date only; otherwise the same buffer is reused, its date already
    // being in the text.
    if (timePattern == nullptr) return;
    FormatDateTimePatternW(part.data(), part.size(), timePattern, year, month, day, hour, minute, second, ms);
    text += u' ';
    text += part.data();
}

}  // namespace

char16_t* FormatPeriodText(double start, double end, char16_t* out, bool withTime) {
    auto lock = LockSetup();
    const ModuleState* menu = StateOf(MainMenuModule());
    const ModuleFormat format = menu != nullptr ? menu->format : ModuleFormat{};
    const auto date = Narrow(format.datePattern);
    const auto time = Narrow(format.longTimePattern);
    // Points into the local array, which therefore has to outlive both Append calls.
    const char* timePattern = withTime ? time.data() : nullptr;
    std::u16string text;
    Append(text, start, date.data(), timePattern);
    constexpr std::uint32_t kTwelveHours = 1;
    constexpr std::uint32_t kFirstOtherDateOrder = 3;
    // The 12-hour clock alone is not enough: F_DATE 2 gives "..", F_DATE 3 gives " .. ", and a
    // period without times takes the spaced form too.
    const bool joined =
        withTime && ActiveSetupValue("F_TIME") == kTwelveHours && ActiveSetupValue("F_DATE") < kFirstOtherDateOrder;
    text += joined ? u".." : u" .. ";
    Append(text, end, date.data(), timePattern);
    return const_cast<char16_t*>(CopyBounded(text, out, kPeriodTextLength + 1u));
}

}  // namespace vt::params
