/*
 * Converts between calendar fields, day counts and seconds, and works out weekdays and
 * daylight-saving instants. DayNumber and DecodeDayNumber do the calendar arithmetic in the two
 * directions, and the other encoders and decoders build on them after checking ranges. Day counts
 * are decoded through SplitDays, so date, time and weekday share one rounding. A daylight-saving
 * rule is a small record that EncodeNthWeekday turns into an instant of a given year. Encoders
 * answer invalid fields with 0, or with false in the Try forms, and decoders zero their output.
 */
#include "firmware/core/DateTime.hpp"

#include <cmath>

namespace {

constexpr std::uint16_t kDaysInMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// The month indexes the table unchecked, so callers must have tested it for 1 to 12 first; the
// order of the && chains in FieldsEncode and IsValidDate ensures that.
int DaysInMonth(std::uint16_t year, std::uint16_t month) { return kDaysInMonth[IsLeapYear(year) ? 1 : 0][month - 1]; }

bool FieldsEncode(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Day number relative to 1899-12-30 of checked fields.
std::int32_t DayNumber(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    const std::uint16_t* table = kDaysInMonth[IsLeapYear(year) ? 1 : 0];
    std::int32_t dayOfYear = day;
    for (int m = 0; m < month - 1; ++m) {
        dayOfYear += table[m];
    }
    const std::int32_t y = year - 1;
    // Counts 365 days for each full year before this one plus their leap days, then the day of the
    // year. For 1899-12-30, y is 1898: 692770 + 474 - 18 + 4 + 364 = 693594, and subtracting
    // kDayOfEpoch gives 0.
    return y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDayOfEpoch;
}

bool DayInRange(std::int64_t day) { return day >= kFirstDayCount && day <= kLastDayCount; }

// A day count whose whole day lies in the decodable range (NaN fails too).
bool DaysInRange(double days) { return days > kFirstDayCount - 1.0 && days < kLastDayCount + 1.0; }

// Day number (relative to 1899-12-30) to calendar fields, without loops over
// the years so a damaged value cannot hang the caller.
void DecodeDayNumber(std::int64_t dayNumber, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
    year = month = day = 0;
    if (!DayInRange(dayNumber)) {
        return;
    }
    std::int64_t t = dayNumber + kDayOfEpoch;
    if (t <= 0) {
        return;
    }
    // From here t counts from 0 at 0001-01-01. It is split into periods of 400 years (146097
    // days), 100 years (36524), 4 years (1461) and single years.
    t -= 1;
    std::int64_t y = 1 + 400 * (t / 146097);
    t %= 146097;
    std::int64_t q = t / 36524;
    t %= 36524;
    // The last day of a 400-year period divides to a fifth century, because the fourth one is a
    // day longer. Clamping keeps it in the fourth: for 0400-12-31, t is 146096, so q becomes 3 and
    // t 36524.
    if (q == 4) {
        q = 3;
        t += 36524;
    }
    y += 100 * q;
    q = t / 1461;
    t %= 1461;
    y += 4 * q;
    q = t / 365;
    t %= 365;
    // The same clamp for the last day of a leap year, where t is 1460 and would start a fifth
    // year; it becomes day 365, counted from 0, of the fourth.
    if (q == 4) {
        q = 3;
        t += 365;
    }
    y += q;
    year = static_cast<std::uint16_t>(y);
    const std::uint16_t* table = kDaysInMonth[IsLeapYear(year) ? 1 : 0];
    int m = 1;
    // Here t is the day of the year from 0. In a leap year 59 loses 31 for January, and the
    // remaining 28 is below 29, which gives 29 February.
    while (t >= table[m - 1]) {
        t -= table[m - 1];
        ++m;
    }
    month = static_cast<std::uint16_t>(m);
    day = static_cast<std::uint16_t>(t + 1);
}

std::int64_t EncodeSeconds(const TDate& date, const TTime& time, bool withSecond) {
    if (!FieldsEncode(date.year, date.month, date.day) || time.hour >= 24 || time.minute >= 60 ||
        (withSecond && time.second >= 60)) {
        return 0;
    }
    // The 64-bit day number keeps the product from overflowing: day 45000 is already 3888000000
    // seconds.
    return std::int64_t{DayNumber(date.year, date.month, date.day)} * kSecondsPerDay + time.hour * 3600 +
           time.minute * 60 + (withSecond ? time.second : 0);
}

// Milliseconds of the day of a day count's fraction, rounded half away from zero.
std::int64_t FractionMs(double days) {
    // The sign is dropped because the time runs forward within the day for negative counts too:
    // -1.25 is 06:00 on 1899-12-29.
    return std::llround(std::fabs(days - std::trunc(days)) * static_cast<double>(kMsPerDay));
}

// The day and the milliseconds of the day a day count stands for. A fraction
// that rounds up to a whole day is midnight of the following day, so a date
// and a time decoded from one day count never read 24:00:00.
struct DayAndMs {
    std::int64_t day;
    std::int64_t ms;
};

// Callers must check DaysInRange first, since converting NaN or a huge value to an integer is
// undefined.
DayAndMs SplitDays(double days) {
    DayAndMs split{static_cast<std::int64_t>(days), FractionMs(days)};
    if (split.ms >= kMsPerDay) {
        split.ms -= kMsPerDay;
        ++split.day;
    }
    return split;
}

// One switch rule in the terms of EncodeNthWeekday: n is 0 to 3 for the first to fourth weekday
// and 4 for the last, and the month counts from 1.
struct DstRule {
    int n;
    int weekday;  // 1 Sunday
    std::uint16_t month;
    std::uint16_t hour;
    std::uint16_t minute;
};

// The rule depends on the year only for the USA: first Sunday of April before 2007, second Sunday
// of March from then on. Every other region value gets the European rule, the last Sunday of
// March.
DstRule StartRule(std::uint16_t year, int region) {
    if (region == kDstRegionUsa) {
        return year < 2007 ? DstRule{0, 1, 4, 2, 0} : DstRule{1, 1, 3, 2, 0};
    }
    return DstRule{4, 1, 3, 2, 0};
}

DstRule EndRule(std::uint16_t year, int region) {
    if (region == kDstRegionUsa) {
        return year < 2007 ? DstRule{4, 1, 10, 2, 0} : DstRule{0, 1, 11, 2, 0};
    }
    return DstRule{4, 1, 10, 3, 0};
}

double EncodeRule(std::uint16_t year, const DstRule& r) {
    return EncodeNthWeekday(year, r.n, r.weekday, r.month, r.hour, r.minute);
}

// The records count weekday and month from 1, the outputs from 0, so Sunday in March leaves as 0
// and 2.
void RuleFields(const DstRule& r, int& n, int& weekday, int& month, int& hour, int& minute) {
    n = r.n;
    weekday = r.weekday - 1;
    month = r.month - 1;
    hour = r.hour;
    minute = r.minute;
}

// Gives 0 for a day count out of range; EncodeNthWeekday rejects that year and returns 0.0.
std::uint16_t YearOf(double days) {
    std::uint16_t year, month, day;
    DecodeDateDays(days, year, month, day);
    return year;
}

}  // namespace

bool IsLeapYear(std::uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    // The encoders accept years from 1, so a date before 1900 can be encodable and still fail
    // here.
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Hour 12 is the special case: 12 am becomes 0 and 12 pm stays 12. The hour is not range-checked.
void Hour12To24(std::uint16_t hour, bool pm, std::uint16_t& outHour) {
    if (pm) {
        outHour = hour == 12 ? hour : static_cast<std::uint16_t>(hour + 12);
    } else {
        outHour = hour == 12 ? 0 : hour;
    }
}

void Time12To24(const TTime& time, bool pm, TTime& outTime) {
    // The hour is passed on by value after the copy, so both arguments may be the same object.
    outTime = time;
    Hour12To24(time.hour, pm, outTime.hour);
}

void Hour24To12(std::uint16_t hour, std::uint16_t& outHour, bool& outPm) {
    if (hour == 0) {
        outHour = 12;
        outPm = false;
    } else if (hour == 12) {
        outHour = 12;
        outPm = true;
    } else if (hour < 12) {
        outHour = hour;
        outPm = false;
    } else {
        outHour = static_cast<std::uint16_t>(hour - 12);
        outPm = true;
    }
}

void Time24To12(const TTime& time, TTime& outTime, bool& outPm) {
    outTime = time;
    Hour24To12(time.hour, outTime.hour, outPm);
}

std::int64_t EncodeDateTimeSec(const TDate& date, const TTime& time) { return EncodeSeconds(date, time, true); }

std::int64_t EncodeDateTimeSecNoSec(const TDate& date, const TTime& time) { return EncodeSeconds(date, time, false); }

void DecodeDateTimeSec(std::int64_t seconds, TDate& date, TTime& time) {
    std::int64_t day = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    // Division truncates towards zero, so a negative remainder borrows a day: second -1 becomes
    // day -1 with 86399 left, 23:59:59 on 1899-12-29.
    if (rest < 0) {
        day -= 1;
        rest += kSecondsPerDay;
    }
    if (!DayInRange(day)) {
        date = TDate{0, 0, 0};
        time = TTime{0, 0, 0};
        return;
    }
    time.hour = static_cast<std::uint16_t>(rest / 3600);
    time.minute = static_cast<std::uint16_t>((rest / 60) % 60);
    time.second = static_cast<std::uint16_t>(rest % 60);
    DecodeDayNumber(day, date.year, date.month, date.day);
}

std::int64_t DateTimeToSeconds(double days) {
    if (!DaysInRange(days)) {
        return 0;
    }
    const double whole = std::trunc(days);
    // Rounding to milliseconds before cutting to whole seconds keeps a fraction stored slightly
    // too small from losing a second.
    const std::int64_t ms = std::llround((days - whole) * static_cast<double>(kMsPerDay));
    const std::int64_t magnitude = ms < 0 ? -ms : ms;
    const std::int64_t h = magnitude / 3600000;
    const std::int64_t m = (magnitude / 60000) % 60;
    const std::int64_t s = (magnitude / 1000) % 60;
    const std::int64_t clock = h * 3600 + m * 60 + s;
    const std::int64_t base = static_cast<std::int64_t>(whole) * kSecondsPerDay;
    return ms >= 0 ? base + clock : base - clock;
}

void SecondsToDateTime(std::int64_t seconds, double& days) {
    const std::int64_t whole = seconds / kSecondsPerDay;
    const std::int64_t rest = seconds % kSecondsPerDay;
    auto fraction = [](std::int64_t r) {
        const std::int64_t h = r / 3600, m = (r / 60) % 60, s = r % 60;
        return static_cast<double>(h * 3600000 + m * 60000 + s * 1000) / static_cast<double>(kMsPerDay);
    };
    if (rest >= 0) {
        days = static_cast<double>(whole) + fraction(rest);
    } else {
        // A negative day count needs the day as its whole part and the time added away from zero.
        // For -21600 seconds, whole is 0 and the result is -1 - 0.75 = -1.75, which decodes to
        // 18:00 on 1899-12-29.
        days = static_cast<double>(whole - 1) - fraction(kSecondsPerDay + rest);
    }
}

bool TryEncodeDateDays(std::uint16_t year, std::uint16_t month, std::uint16_t day, double& days) {
    if (!FieldsEncode(year, month, day)) {
        return false;
    }
    days = DayNumber(year, month, day);
    return true;
}

// The 0.0 for invalid fields is also the count of 1899-12-30; TryEncodeDateDays tells the two
// apart.
double EncodeDateDays(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    double days = 0.0;
    return TryEncodeDateDays(year, month, day, days) ? days : 0.0;
}

bool TryEncodeTimeDays(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms,
                       double& fraction) {
    if (hour >= 24 || minute >= 60 || second >= 60 || ms >= 1000) {
        return false;
    }
    fraction =
        static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000 + ms) / static_cast<double>(kMsPerDay);
    return true;
}

double EncodeTimeDays(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
    double fraction = 0.0;
    return TryEncodeTimeDays(hour, minute, second, ms, fraction) ? fraction : 0.0;
}

void DecodeDateDays(double days, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
    if (!DaysInRange(days)) {
        year = month = day = 0;
        return;
    }
    // A time on 9999-12-31 that rounds up to midnight leads to a day out of range, and the fields
    // come back as 0.
    DecodeDayNumber(SplitDays(days).day, year, month, day);
}

void DecodeTimeDays(double days, std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& ms) {
    hour = minute = second = ms = 0;
    if (!DaysInRange(days)) {
        return;
    }
    const std::int64_t total = SplitDays(days).ms;
    hour = static_cast<std::uint16_t>(total / 3600000);
    minute = static_cast<std::uint16_t>((total / 60000) % 60);
    second = static_cast<std::uint16_t>((total / 1000) % 60);
    ms = static_cast<std::uint16_t>(total % 1000);
}

int DayOfWeekDays(double days) {
    if (!DaysInRange(days)) {
        return 0;
    }
    // Adding kDayOfEpoch makes the number positive, so the remainder is too. Day 0 gives 693594 %
    // 7 = 6, then 7, a Saturday.
    return static_cast<int>((SplitDays(days).day + kDayOfEpoch) % 7 + 1);
}

int DayOfWeekYMD(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    static constexpr int kMonthTerm[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    if (month < 1 || month > 12) {
        return 0;
    }
    const int y = year % 100;
    // Maps 1984 to 2083 onto 0 to 99 years since 1984; 2024 gives 40.
    int b = y < 84 ? y + 16 : y - 84;
    b += b / 4;
    b += kMonthTerm[month - 1] + day;
    // The b / 4 term already counts this year's leap day, which January and February have not
    // reached. For 2024-02-29: 40 + 10 + 3 + 29 - 1 = 81, and 81 % 7 + 1 = 5, a Thursday.
    if (y % 4 == 0 && month < 3) {
        b -= 1;
    }
    return b % 7 + 1;
}

double EncodeNthWeekday(std::uint16_t year, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                        std::uint16_t minute) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || weekday < 1 || weekday > 7 || n < 0 || n > 4 ||
        hour > 23 || minute > 59) {
        return 0.0;
    }
    std::int32_t day;
    if (n < 4) {
        // Starts at the earliest day the n-th weekday can fall on and moves forward 0 to 6 days,
        // so even the fourth stays inside February. For the second Sunday of March 2024 it starts
        // at Friday the 8th and adds 2, giving the 10th.
        day = DayNumber(year, month, static_cast<std::uint16_t>(1 + 7 * n));
        const int first = DayOfWeekDays(day);
        day += (weekday - first + 7) % 7;
    } else {
        day = DayNumber(year, month, static_cast<std::uint16_t>(DaysInMonth(year, month)));
        const int last = DayOfWeekDays(day);
        // Walks back from the month's end: 31 October 2024 is a Thursday (5), so the last Sunday
        // lies 4 days earlier, on the 27th.
        day -= (last - weekday + 7) % 7;
    }
    return day + static_cast<double>(hour * 3600000 + minute * 60000) / static_cast<double>(kMsPerDay);
}

double EncodeNthWeekdayOfYearOf(double days, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                                std::uint16_t minute) {
    return EncodeNthWeekday(YearOf(days), n, weekday, month, hour, minute);
}

void NthWeekdayOfYearOfDecoded(double days, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                               std::uint16_t minute, TDate& date) {
    const std::uint16_t year = YearOf(days);
    double instant = EncodeNthWeekday(year, n, weekday, month, hour, minute);
    // Picks the next occurrence: once this year's instant has passed, next year's is taken, while
    // an instant equal to days still counts. Asked on 1 April 2024 for the last Sunday of March,
    // it gives 30 March 2025. Year 9999 has no encodable successor.
    if (instant < days && year < 9999) {
        instant = EncodeNthWeekday(static_cast<std::uint16_t>(year + 1), n, weekday, month, hour, minute);
    }
    DecodeDateDays(instant, date.year, date.month, date.day);
}

double DstStartDays(std::uint16_t year, int region) { return EncodeRule(year, StartRule(year, region)); }

double DstEndDays(std::uint16_t year, int region) { return EncodeRule(year, EndRule(year, region)); }

double DstStartOfYearOf(double days, int region) { return DstStartDays(YearOf(days), region); }

double DstEndOfYearOf(double days, int region) { return DstEndDays(YearOf(days), region); }

void GetDstStartRule(std::uint16_t year, int region, int& n, int& weekday, int& month, int& hour, int& minute) {
    RuleFields(StartRule(year, region), n, weekday, month, hour, minute);
}

void GetDstEndRule(std::uint16_t year, int region, int& n, int& weekday, int& month, int& hour, int& minute) {
    RuleFields(EndRule(year, region), n, weekday, month, hour, minute);
}
