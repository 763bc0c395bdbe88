// The date and time settings (node M_DATE): the format patterns, the device
// clock's date and time, the UTC zone and the summer-time changeover.
#include <array>
#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint32_t kSummerTimeOff = 0;
constexpr std::uint32_t kSummerTimeManual = 1;
constexpr std::uint32_t kSummerTimeAutomatic = 2;
// The last valid entries of the lists, counted from 0; the checks use "greater than", so these
// values themselves are accepted.
constexpr std::uint32_t kLastDateFormat = 5;
constexpr std::uint32_t kLastTimeFormat = 1;
constexpr std::uint16_t kLastOccurrence = 4;  // "Last"
constexpr std::uint16_t kLastWeekday = 6;
constexpr std::uint16_t kLastMonth = 11;
// Text ids that the validators and change handlers return to refuse a value; they return 1 to
// accept it.
constexpr std::uint16_t kInvalidDateText = 170;
constexpr std::uint16_t kInvalidTimeText = 171;
constexpr std::uint16_t kSameMonthText = 371;

struct HourMinute {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
};

// The line is stored as two 16-bit words, hour first. The range is not checked here, so callers
// test it before using the time.
HourMinute ReadTime(const ValueRecord& setup, const char* name) {
    std::array<std::uint16_t, 2> hm{};
    ReadBytes(setup, name, 0, std::as_writable_bytes(std::span(hm)));
    return {hm[0], hm[1]};
}

void PresetDate(ValueRecord& setup, const char* name, const std::array<std::uint16_t, 3>& date) {
    PresetBytesValue(setup, name, 0, std::as_bytes(std::span(date)));
}

// The raw stored value, which may lie above 2; callers must handle a mode that is none of the
// three.
std::uint32_t SummerTimeMode() { return ReadValue(LiveSetup(), "SZNZ_MOD"); }

// A stored value outside its list is set to the first entry and marked changed.
std::uint32_t CheckedFormat(const char* name, std::uint32_t last) {
    ValueRecord& setup = LiveSetup();
    std::uint32_t value = ReadValue(setup, name);
    if (value > last) {
        value = 0;
        PresetValue(setup, name, 0, 0);
        MarkChanged(setup, name, 0);
    }
    return value;
}

std::int16_t DateFormatChanged(std::uint16_t) {
    // Checking first keeps the pattern index within 0 to 5: a stored 9 is replaced by 0. Both
    // formats get the same value, so the maths editor and the setup do not drift apart.
    const std::uint32_t value = CheckedFormat("F_DATE", kLastDateFormat);
    SetDatePattern(SetupFormat(), value);
    SetDatePattern(MathEditorFormat(), value);
    return 1;
}

std::int16_t TimeFormatChanged(std::uint16_t) {
    const std::uint32_t value = CheckedFormat("F_TIME", kLastTimeFormat);
    SetTimePatterns(SetupFormat(), value);
    SetTimePatterns(MathEditorFormat(), value);
    return 1;
}

std::uint16_t NeedsFastRefresh(std::uint16_t, std::uint16_t) { return 1; }

// Works by side effect: the clock's date is put into ACT_DATE and null is returned on every path.
// No change mark is set, because following the clock is not an edit. Without a clock the stored
// date stays.
const char16_t* ReadClockDate(std::uint16_t, std::uint16_t, char16_t*) {
    if (IClock* clock = ClockObject()) {
        std::array<std::uint16_t, 3> date{};
        clock->GetDate(date.data());
        PresetDate(LiveSetup(), "ACT_DATE", date);
    }
    return nullptr;
}

const char16_t* ReadClockTime(std::uint16_t, std::uint16_t, char16_t*) {
    if (IClock* clock = ClockObject()) {
        std::array<std::uint16_t, 3> time{};
        clock->GetTime(time.data());
        // The clock delivers three words but ACT_TIME holds two, so the third is dropped.
        const std::array<std::uint16_t, 2> hm{time[0], time[1]};
        PresetBytesValue(LiveSetup(), "ACT_TIME", 0, std::as_bytes(std::span(hm)));
    }
    return nullptr;
}

bool IsValidEnteredDate(const std::array<std::uint16_t, 3>& date) { return IsValidDate(date[0], date[1], date[2]); }

std::uint16_t ValidateDate(std::uint16_t, const void* newValue) {
    if (newValue == nullptr) return kInvalidDateText;
    std::array<std::uint16_t, 3> date{};
    // The new value arrives as untyped bytes; copying them out avoids assuming any alignment. The
    // caller must supply three 16-bit words.
    std::memcpy(date.data(), newValue, sizeof date);
    return IsValidEnteredDate(date) ? 1 : kInvalidDateText;
}

std::int16_t DateChanged(std::uint16_t) {
    IClock* clock = ClockObject();
    if (clock == nullptr) return 1;
    ValueRecord& setup = LiveSetup();
    std::array<std::uint16_t, 3> date{};
    ReadBytes(setup, "ACT_DATE", 0, std::as_writable_bytes(std::span(date)));
    // The date is checked again because this handler reads the stored value, not the one
    // ValidateDate was given. A refused date leaves both the flag and the clock untouched.
    if (!IsValidEnteredDate(date)) return kInvalidDateText;
    SetDateTimeChanged(true);
    clock->SetDate(date.data());
    // Comes after SetDate, so the rules are applied with the new date already in the clock.
    ApplySummerTimeRules(setup);
    return 1;
}

// The time editor offers no other time; one that arrives all the same sets
// nothing rather than a clock time that does not exist.
std::int16_t TimeChanged(std::uint16_t) {
    IClock* clock = ClockObject();
    if (clock == nullptr) return 1;
    ValueRecord& setup = LiveSetup();
    const HourMinute t = ReadTime(setup, "ACT_TIME");
    if (t.hour > 23 || t.minute > 59) return kInvalidTimeText;
    SetDateTimeChanged(true);
    // The line holds no seconds, so the third word is 0: entering 14:30 starts the clock at
    // 14:30:00.
    const std::uint16_t time[3] = {t.hour, t.minute, 0};
    clock->SetTime(time);
    ApplySummerTimeRules(setup);
    return 1;
}

// Three zones of the list are not offered.
std::uint16_t ZoneOffered(std::uint16_t, std::uint16_t entry) {
    return entry == 3 || entry == 28 || entry == 32 ? 0 : 1;
}

std::uint16_t EveryEntry(std::uint16_t, std::uint16_t) { return 1; }

std::int16_t SummerTimeChanged(std::uint16_t) {
    ApplySummerTimeRules(LiveSetup());
    return 1;
}

std::int32_t EnterDateTime(std::uint16_t) {
    // Applies the rules on entering the node too, not only after an edit.
    ApplySummerTimeRules(LiveSetup());
    return 0;
}

std::uint16_t RegionVisible(std::uint16_t) {
    return SummerTimeMode() == kSummerTimeAutomatic ? kLineEditable : kLineHidden;
}

// Rule lines: editable by hand, shown as the automatic rule fills them, or hidden.
std::uint16_t RuleVisible(std::uint16_t) {
    switch (SummerTimeMode()) {
        case kSummerTimeManual:
            return kLineEditable;
        case kSummerTimeAutomatic:
            return kLineShown;
        // Covers summer time switched off as well as a stored mode outside the list.
        default:
            return kLineHidden;
    }
}

std::uint16_t ChangeoverDateVisible(std::uint16_t) {
    const std::uint32_t mode = SummerTimeMode();
    return mode == kSummerTimeManual || mode == kSummerTimeAutomatic ? kLineShown : kLineHidden;
}

// The date of one changeover in a year; zero when a rule field lies outside its list.
std::array<std::uint16_t, 3> ChangeoverDate(const ValueRecord& setup, std::uint16_t year, const char* day,
                                            const char* weekday, const char* month, const char* time) {
    const std::uint32_t n = ReadValue(setup, day);
    const std::uint32_t w = ReadValue(setup, weekday);
    const std::uint32_t m = ReadValue(setup, month);
    const HourMinute t = ReadTime(setup, time);
    std::array<std::uint16_t, 3> date{};
    // All fields are checked before the conversions below, so no bad list value reaches the date
    // calculation. The date is still all zero here.
    if (n > kLastOccurrence || w > kLastWeekday || m > kLastMonth || t.hour > 23 || t.minute > 59) return date;
    // The lists count from 0, while weekday and month are passed counting from 1: a stored month
    // of 2 goes in as 3, March. The occurrence is passed unshifted, with 4 for the last one in the
    // month.
    const double days = EncodeNthWeekday(year, static_cast<int>(n), static_cast<int>(w) + 1,
                                         static_cast<std::uint16_t>(m + 1), t.hour, t.minute);
    // Zero means no date was found; returning before the decoding keeps the all-zero result.
    if (days == 0.0) return date;
    DecodeDateDays(days, date[0], date[1], date[2]);
    return date;
}

// Bound to the SZ_INFO line but fills both SZ_DATE and NZ_DATE, which have no compute handler of
// their own. Removing it from SZ_INFO would leave both dates stale.
const char16_t* ComputeChangeoverDates(std::uint16_t, std::uint16_t, char16_t*) {
    ValueRecord& setup = LiveSetup();
    const std::uint32_t mode = SummerTimeMode();
    if (mode == kSummerTimeOff) {
        PresetDate(setup, "SZ_DATE", {});
        PresetDate(setup, "NZ_DATE", {});
        return nullptr;
    }
    IClock* clock = ClockObject();
    // With no clock, or a mode outside the list, the dates keep their last values; only the off
    // mode clears them.
    if (clock == nullptr || (mode != kSummerTimeManual && mode != kSummerTimeAutomatic)) return nullptr;
    std::uint16_t today[3] = {};
    clock->GetDate(today);
    // today[0] is the clock's year, so both dates belong to the current year even when the
    // changeover has already passed.
    PresetDate(setup, "SZ_DATE", ChangeoverDate(setup, today[0], "SZ_DAY", "SZ_DOW", "SZ_MONTH", "SZ_TIME"));
    PresetDate(setup, "NZ_DATE", ChangeoverDate(setup, today[0], "NZ_DAY", "NZ_DOW", "NZ_MONTH", "NZ_TIME"));
    return nullptr;
}

std::uint16_t MonthDiffersFrom(const char* other, const void* newValue) {
    if (newValue == nullptr) return kSameMonthText;
    std::uint16_t month = 0;
    std::memcpy(&month, newValue, sizeof month);
    // Compared with the stored month of the other changeover, so the two can never be entered as
    // the same month. If summer time ends in month 9, entering 9 as its start is refused with text
    // 371.
    return month != ReadValue(LiveSetup(), other) ? 1 : kSameMonthText;
}
std::uint16_t StartMonthValid(std::uint16_t, const void* newValue) { return MonthDiffersFrom("NZ_MONTH", newValue); }
std::uint16_t EndMonthValid(std::uint16_t, const void* newValue) { return MonthDiffersFrom("SZ_MONTH", newValue); }

// Shared by the rule lines that need nothing but visibility. The month lines also validate, so
// they name RuleVisible themselves.
constexpr ParamHandlers kRuleLine{.isVisible = &RuleVisible};

constexpr ParamBinding kDateParams[] = {
    {"F_DATE", {.onChanged = &DateFormatChanged}},
    {"F_TIME", {.onChanged = &TimeFormatChanged}},
    {"ACT_DATE",
     {.computeValue = &ReadClockDate,
      .isVisible = &LineAlwaysEditable,
      .validateInput = &ValidateDate,
      .onChanged = &DateChanged}},
    {"ACT_TIME", {.computeValue = &ReadClockTime, .isVisible = &LineAlwaysEditable, .onChanged = &TimeChanged}},
    {"UTC_TIME", {.isEntryAllowed = &ZoneOffered}},
    {"SZNZ_MOD", {.isEntryAllowed = &EveryEntry, .onChanged = &SummerTimeChanged}},
    {"SZNZ_REG", {.isVisible = &RegionVisible, .onChanged = &SummerTimeChanged}},
    {"SZ_INFO", {.computeValue = &ComputeChangeoverDates, .isVisible = &RuleVisible}},
    {"NZ_INFO", kRuleLine},
    {"SZ_DAY", kRuleLine},
    {"SZ_DOW", kRuleLine},
    {"SZ_MONTH", {.isVisible = &RuleVisible, .validateInput = &StartMonthValid}},
    {"SZ_TIME", kRuleLine},
    {"NZ_DAY", kRuleLine},
    {"NZ_DOW", kRuleLine},
    {"NZ_MONTH", {.isVisible = &RuleVisible, .validateInput = &EndMonthValid}},
    {"NZ_TIME", kRuleLine},
    {"SZ_DATE", {.isVisible = &ChangeoverDateVisible}},
    {"NZ_DATE", {.isVisible = &ChangeoverDateVisible}},
};

constexpr NodeBinding kDateNodes[] = {
    {"M_DATE", {.needsFastRefresh = &NeedsFastRefresh, .onEnter = &EnterDateTime}},
};

}  // namespace

namespace areas {
extern const HandlerArea kDateTimeSettings{"date and time", &SetupModule, kDateParams, kDateNodes};
}  // namespace areas

}  // namespace vt::params
