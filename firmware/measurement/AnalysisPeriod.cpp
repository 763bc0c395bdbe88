/*
 * Finds the start and end, in seconds, of the analysis period around the time t. The date of t at
 * the synchronisation time serves as anchor, and an anchor later than t is moved back. Short modes
 * count fixed lengths from it, daily and weekly ones step by days, and monthly and yearly ones
 * take both ends from the calendar, so their length varies.
 */
#include "firmware/measurement/AnalysisPeriod.hpp"

#include "firmware/core/DateTime.hpp"

namespace {

constexpr std::uint64_t kDay = 86400;
// Indexed by mode - 2: mode 2 is one minute, mode 16 twelve hours.
constexpr std::uint64_t kPeriodSeconds[] = {60,   120,  180,   240,   300,   600,   900,  1800,
                                            3600, 7200, 10800, 14400, 21600, 28800, 43200};

// Seconds of the date at the synchronisation time; a time outside the day
// counts as midnight.
std::uint64_t AtSyncTime(const TAnalysisSettings& s, const TDate& date) {
    TTime time{s.syncHour, s.syncMinute, 0};
    if (time.hour > 23 || time.minute > 59) time = TTime{0, 0, 0};
    const std::int64_t seconds = EncodeDateTimeSecNoSec(date, time);
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

TDate PreviousMonth(TDate d) {
    if (d.month == 1) return TDate{static_cast<std::uint16_t>(d.year - 1), 12, 1};
    return TDate{d.year, static_cast<std::uint16_t>(d.month - 1), 1};
}

TDate NextMonth(TDate d) {
    if (d.month == 12) return TDate{static_cast<std::uint16_t>(d.year + 1), 1, 1};
    return TDate{d.year, static_cast<std::uint16_t>(d.month + 1), 1};
}

}  // namespace

bool ComputeAnalysisPeriod(const TAnalysisSettings& settings, std::uint32_t mode, std::uint64_t t, std::uint64_t& start,
                           std::uint64_t& end) {
    if (mode < 2 || mode > kAnalysisYearly) return false;
    TDate date{};
    TTime time{};
    DecodeDateTimeSec(static_cast<std::int64_t>(t), date, time);
    std::uint64_t t0 = AtSyncTime(settings, date);

    if (mode <= 16) {
        const std::uint64_t period = kPeriodSeconds[mode - 2];
        while (t0 > t && t0 >= kDay) t0 -= kDay;
        // With synchronisation at 06:30, one-hour periods and t at 08:10, 6000 % 3600 = 2400
        // seconds are taken off, giving 07:30 to 08:30.
        start = t - (t - t0) % period;
        if (t0 > t) start = t - t % period;  // before the first day: aligned to the epoch
        end = start + period;
        return true;
    }
    if (mode == kAnalysisDaily) {
        if (t0 > t) t0 = t0 >= kDay ? t0 - kDay : 0;
        start = t0;
        end = start + kDay;
        return true;
    }
    if (mode == kAnalysisWeekly) {
        // Weekday from the day count (0 Sunday to 6 Saturday), valid for every date.
        int w = DayOfWeekDays(static_cast<double>(t / kDay)) - 1;
        auto backOneDay = [&] {
            w = w == 0 ? 6 : w - 1;
            t0 = t0 >= kDay ? t0 - kDay : 0;
        };
        if (t0 > t) backOneDay();
        // From Wednesday (3) to a first day of Monday (1) this takes two steps. A first day of 7
        // or more is not searched for, so the week starts at the latest synchronisation time.
        for (int i = 0; i < 7 && settings.firstDayOfWeek < 7 && w != settings.firstDayOfWeek; ++i) backOneDay();
        start = t0;
        end = start + 7 * kDay;
        return true;
    }
    if (mode == kAnalysisMonthly) {
        TDate first{date.year, date.month, 1};
        start = AtSyncTime(settings, first);
        // On the first of the month before the synchronisation time, t still belongs to the
        // previous month.
        if (start > t) {
            first = PreviousMonth(first);
            start = AtSyncTime(settings, first);
        }
        end = AtSyncTime(settings, NextMonth(first));
        return true;
    }
    // Yearly.
    TDate first{date.year, 1, 1};
    start = AtSyncTime(settings, first);
    if (start > t) {
        first.year = static_cast<std::uint16_t>(first.year - 1);
        start = AtSyncTime(settings, first);
    }
    end = AtSyncTime(settings, TDate{static_cast<std::uint16_t>(first.year + 1), 1, 1});
    return true;
}
