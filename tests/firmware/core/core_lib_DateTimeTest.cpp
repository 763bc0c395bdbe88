/*
 * Checks the date and time functions on both of their time forms: a double that counts days and a
 * 64-bit integer that counts seconds, each from 1899-12-30. Tables of patterns drive the
 * formatters and parsers, in narrow and wide text, and the later tests cover the calendar, the
 * edges of the range, summer time and rounding. Random instants are sent through both forms and
 * back, which ties the encoders to the decoders. Values out of range have a fixed outcome
 * throughout: the encoders give 0 and the decoders set their fields to 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/DateTime.hpp"

namespace {

// Gives instants as readable text, so a failed comparison shows dates instead of day counts. The
// returned string is a copy, made before the local buffer ends.
std::string Ymd(double days) {
    char text[32];
    return FormatDateTimeDays(text, sizeof text, "YYYY-MM-DD HH:NN", days);
}

// Widens byte by byte. The cast keeps a byte above 0x7F from being sign-extended where char is
// signed.
std::u16string Wide(const char* text) {
    std::u16string out;
    while (*text != '\0') {
        out.push_back(static_cast<unsigned char>(*text++));
    }
    return out;
}

}  // namespace

TEST(DateTime, FormatsThePatternsInUse) {
    // All rows format 2009-03-07 13:05:09.042. AMPM switches HH to the 12-hour clock although it
    // stands behind it, so 13 becomes 01. The length of a run sets the padding: DD gives 07 and D
    // gives 7, ZZZ gives 042 and Z gives 42. The last row shows longer runs: DDD and MMMM are not
    // padded, and YYY gives two digits.
    struct Row {
        const char* pattern;
        const char* expected;
    } rows[] = {
        {"YYYY.MM.DD HH:NN:SS", "2009.03.07 13:05:09"},
        {"DD.MM.YY", "07.03.09"},
        {"MM/DD/YYYY", "03/07/2009"},
        {"HH:NN AMPM", "01:05 PM"},
        {"HH:NN:SS AMPM", "01:05:09 PM"},
        {"D.M.YYYY", "7.3.2009"},
        {"YYYY-MM-DD HH-NN-SS", "2009-03-07 13-05-09"},
        {"YYYYMMDDHHNNSS", "20090307130509"},
        {"YYYYMMDD_HHNNSS", "20090307_130509"},
        {"HH:NN:SS.ZZZ", "13:05:09.042"},
        {"hh ADx Z", "hh A7x 42"},  // lower case and a lone A are copied
        {"DDD MMMM YYY", "7 3 09"},
    };
    for (const Row& row : rows) {
        char text[64];
        EXPECT_STREQ(FormatDateTimePattern(text, sizeof text, row.pattern, 2009, 3, 7, 13, 5, 9, 42), row.expected)
            << row.pattern;
        // The wide formatter must give the same text for each pattern.
        char16_t wide[64];
        EXPECT_EQ(std::u16string(FormatDateTimePatternW(wide, 64, row.pattern, 2009, 3, 7, 13, 5, 9, 42)),
                  Wide(row.expected))
            << row.pattern;
    }
}

TEST(DateTime, DateAndTimeFormattersKnowOnlyTheirLetters) {
    char text[64];
    // HH:NN is copied as it stands, because the date formatter does not know the time letters; the
    // time formatter below leaves DD alone in the same way.
    EXPECT_STREQ(FormatDatePattern(text, "DD.MM.YYYY HH:NN", 2009, 3, 7), "07.03.2009 HH:NN");
    // Hour 0 is shown as 12 AM, and hour 12 below as 12 PM.
    EXPECT_STREQ(FormatTimePattern(text, "DD HH:NN:SS AMPM", 0, 5, 9, 0), "DD 12:05:09 AM");
    EXPECT_STREQ(FormatTimePattern(text, "HH AMPM", 12, 0, 0, 0), "12 PM");
    TTime noon{12, 30, 0};
    char16_t wide[32];
    EXPECT_EQ(std::u16string(FormatTimeStructW(wide, "HH:NN:SS", noon)), u"12:30:00");
}

// YYYY treats a year below 100 as a short one: 5 becomes 2005 and 99 becomes 1999. From 100 on the
// year is written as it is, without padding. YY keeps the last two digits, so 2105 gives 05.
TEST(DateTime, FullYearRunWidensTwoDigitYears) {
    char text[16];
    EXPECT_STREQ(FormatDatePattern(text, "YYYY", 5, 1, 1), "2005");
    EXPECT_STREQ(FormatDatePattern(text, "YYYY", 99, 1, 1), "1999");
    EXPECT_STREQ(FormatDatePattern(text, "YYYY", 100, 1, 1), "100");
    EXPECT_STREQ(FormatDatePattern(text, "YY", 2105, 1, 1), "05");
}

TEST(DateTime, BoundedFormattingTruncatesAndTerminates) {
    char text[8];
    // Filled with a marker, so a write behind the given capacity shows.
    std::fill(std::begin(text), std::end(text), 'x');
    // Capacity 5 holds four characters and the terminator, so text[5] must still be the marker.
    FormatDateTimePattern(text, 5, "YYYY.MM.DD", 2009, 3, 7, 0, 0, 0, 0);
    EXPECT_STREQ(text, "2009");
    EXPECT_EQ(text[5], 'x');
    FormatDateTimePattern(text, 0, "YYYY", 2009, 3, 7, 0, 0, 0, 0);
    EXPECT_EQ(text[0], '2');  // capacity 0 writes nothing
}

TEST(DateTime, SecondsAndDayCountsFormatTheSameInstant) {
    // One instant is encoded once and then formatted from seconds and from days; both paths must
    // give the same texts.
    const std::int64_t seconds = EncodeDateTimeSec(TDate{2009, 3, 7}, TTime{13, 5, 9});
    char a[32], b[32], c[32], d[32];
    EXPECT_STREQ(FormatDateTimeSec(a, "YYYY.MM.DD HH:NN:SS", seconds), "2009.03.07 13:05:09");
    double days = 0;
    SecondsToDateTime(seconds, days);
    EXPECT_STREQ(FormatDateTimeDays(b, "YYYY.MM.DD HH:NN:SS", days), "2009.03.07 13:05:09");
    EXPECT_STREQ(FormatDateSec(c, "DD.MM.YYYY", seconds), "07.03.2009");
    EXPECT_STREQ(FormatTimeSec(d, "HH:NN:SS", seconds), "13:05:09");
    EXPECT_STREQ(FormatDateDays(c, "DD.MM.YYYY", days), "07.03.2009");
    EXPECT_STREQ(FormatTimeDays(d, "HH:NN:SS", days), "13:05:09");
    // The way back from days must return exactly the seconds it started from.
    EXPECT_EQ(DateTimeToSeconds(days), seconds);
}

TEST(DateTime, ParsesDates) {
    // A single D or M reads one digit or two, so "7.3.2009" and "17.12.2009" fit the same pattern.
    // YY is widened as in formatting: 09 is 2009 and 99 is 1999. Dates that do not exist and years
    // before 1900 are refused.
    struct Row {
        const char* text;
        const char* pattern;
        bool ok;
        std::uint16_t year, month, day;
    } rows[] = {
        {"7.3.2009", "D.M.YYYY", true, 2009, 3, 7},
        {"07.03.2009", "DD.MM.YYYY", true, 2009, 3, 7},
        {"17.12.2009", "D.M.YYYY", true, 2009, 12, 17},
        {"03/07/09", "MM/DD/YY", true, 2009, 3, 7},
        {"99-12-31", "YY-MM-DD", true, 1999, 12, 31},
        {"2009-03-07 extra", "YYYY-MM-DD", true, 2009, 3, 7},  // the pattern ends first
        {"31.02.2009", "DD.MM.YYYY", false, 2009, 2, 31},
        {"29.02.2000", "DD.MM.YYYY", true, 2000, 2, 29},
        {"29.02.1900", "DD.MM.YYYY", false, 1900, 2, 29},
        {"01.01.1899", "DD.MM.YYYY", false, 1899, 1, 1},
        {"07.03.20", "DD.MM.YYYY", false, 0, 3, 7},  // the year runs past the end
        {"07.0", "DD.MM.YYYY", false, 0, 0, 7},      // the month runs past the end
        {"07.03", "DD.MM.YYYY", false, 0, 3, 7},     // the text ends first: year missing
        {"", "DD.MM.YYYY", false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Set to 1, a value no accepted row expects, so a parser that leaves a field untouched is
        // noticed.
        std::uint16_t y = 1, m = 1, d = 1;
        EXPECT_EQ(ParseDatePattern(row.text, row.pattern, y, m, d), row.ok) << row.text;
        // The fields of a refused row are not compared; only the result counts there.
        if (row.ok) {
            EXPECT_EQ(y, row.year) << row.text;
            EXPECT_EQ(m, row.month) << row.text;
            EXPECT_EQ(d, row.day) << row.text;
        }
        const std::u16string wide = Wide(row.text);
        // The wide parser must accept and refuse the same rows.
        EXPECT_EQ(ParseDatePatternW(wide.c_str(), row.pattern, y, m, d), row.ok) << row.text;
    }
    double days = -1;
    ASSERT_TRUE(ParseDateToDays("07.03.2009", "DD.MM.YYYY", days));
    EXPECT_EQ(days, EncodeDateDays(2009, 3, 7));
}

TEST(DateTime, ParsesTimes) {
    // With AMPM, 12 AM is hour 0, 12 PM stays 12, and 01 PM becomes 13. Hour 24 and minute 60 are
    // refused, as is a text that ends before a field is complete.
    struct Row {
        const char* text;
        const char* pattern;
        bool ok;
        std::uint16_t hour, minute, second, ms;
    } rows[] = {
        {"13:05:09", "HH:NN:SS", true, 13, 5, 9, 0},
        {"12:00 AM", "HH:NN AMPM", true, 0, 0, 0, 0},
        {"12:00 PM", "HH:NN AMPM", true, 12, 0, 0, 0},
        {"01:00 PM", "HH:NN AMPM", true, 13, 0, 0, 0},
        {"01:00 AM", "HH:NN AMPM", true, 1, 0, 0, 0},
        {"13:05:09.123", "HH:NN:SS.ZZZ", true, 13, 5, 9, 123},
        {"24:00", "HH:NN", false, 0, 0, 0, 0},
        {"12:60", "HH:NN", false, 0, 0, 0, 0},
        {"12:0", "HH:NN", false, 0, 0, 0, 0},  // minute beyond the end
        {"12", "HH:NN:SS", false, 0, 0, 0, 0},
        {"12:30", "HH:NN xyz", true, 12, 30, 0, 0},  // literals past the end are not read
    };
    for (const Row& row : rows) {
        // Left without start values, because they are compared only after the parser has accepted
        // the text.
        std::uint16_t h, n, s, z;
        EXPECT_EQ(ParseTimePattern(row.text, row.pattern, h, n, s, z), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(h, row.hour) << row.text;
            EXPECT_EQ(n, row.minute) << row.text;
            EXPECT_EQ(s, row.second) << row.text;
            EXPECT_EQ(z, row.ms) << row.text;
        }
        const std::u16string wide = Wide(row.text);
        EXPECT_EQ(ParseTimePatternW(wide.c_str(), row.pattern, h, n, s, z), row.ok) << row.text;
    }
    double fraction = 0;
    ASSERT_TRUE(ParseTimeToDays("18:00", "HH:NN", fraction));
    // 18 of 24 hours are 0.75 of a day.
    EXPECT_DOUBLE_EQ(fraction, 0.75);
}

TEST(DateTime, CalendarChecks) {
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    // 1900 and 2100 are divisible by 100 but not by 400, so they are not leap years; 2000 is.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_FALSE(IsValidDate(2100, 2, 29));
    // The validity check starts at 1900 and is stricter than the encoders below.
    EXPECT_FALSE(IsValidDate(1899, 12, 31));
    EXPECT_FALSE(IsValidDate(2009, 13, 1));
    EXPECT_FALSE(IsValidDate(2009, 4, 31));
    double days = 0;
    EXPECT_TRUE(TryEncodeDateDays(1, 1, 1, days));  // encoders accept years from 1
    EXPECT_EQ(days, kFirstDayCount);
    EXPECT_EQ(EncodeDateDays(9999, 12, 31), kLastDayCount);
    // A refused date gives 0.0, which is also the day count of 1899-12-30. A caller that must tell
    // the two apart needs the Try form with its bool result.
    EXPECT_EQ(EncodeDateDays(10000, 1, 1), 0.0);
    EXPECT_EQ(EncodeDateDays(2009, 2, 29), 0.0);
    EXPECT_EQ(EncodeTimeDays(24, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTimeDays(6, 0, 0, 0), 0.25);
    // Milliseconds run from 0 to 999.
    EXPECT_FALSE(TryEncodeTimeDays(0, 0, 0, 1000, days));
}

TEST(DateTime, EncodesSeconds) {
    // Here 0 is the right answer, since this date is the start of the count. The two lines below
    // get 0 because the date or time is refused.
    EXPECT_EQ(EncodeDateTimeSec(TDate{1899, 12, 30}, TTime{0, 0, 0}), 0);
    EXPECT_EQ(EncodeDateTimeSec(TDate{2009, 2, 29}, TTime{0, 0, 0}), 0);
    EXPECT_EQ(EncodeDateTimeSec(TDate{2009, 3, 7}, TTime{0, 0, 60}), 0);
    // 1900-01-01 is two days after the start of the count, so the result is 172800 + 1.
    EXPECT_EQ(EncodeDateTimeSec(TDate{1900, 1, 1}, TTime{0, 0, 1}), 2 * 86400 + 1);
    // This form ignores the seconds field, even the invalid 99, and counts only the minute: 172800
    // + 60.
    EXPECT_EQ(EncodeDateTimeSecNoSec(TDate{1900, 1, 1}, TTime{0, 1, 99}), 2 * 86400 + 60);
}

TEST(DateTime, DecodesTheEdgesOfTheRange) {
    std::uint16_t y, m, d;
    DecodeDateDays(0.0, y, m, d);
    EXPECT_EQ(Ymd(0.0), "1899-12-30 00:00");
    // Weekdays run from 1 for Sunday to 7 for Saturday; 1899-12-30 was a Saturday.
    EXPECT_EQ(DayOfWeekDays(0.0), 7);
    DecodeDateDays(kFirstDayCount, y, m, d);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    // Times within the last day are still in range; the next whole day is refused below.
    DecodeDateDays(kLastDayCount + 0.5, y, m, d);
    EXPECT_EQ(y, 9999);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
    // Below zero the whole part picks the day and the fraction counts forward within it: -1 is
    // 1899-12-29, and 0.25 is 06:00.
    EXPECT_EQ(Ymd(-1.25), "1899-12-29 06:00");

    const double inf = std::numeric_limits<double>::infinity();
    // The values just outside both ends, then huge ones, infinities and NaN. Converting such a
    // double to an integer is undefined in C++, so the range check must come first, and it must
    // refuse NaN, for which each ordering comparison is false.
    for (double bad : {kFirstDayCount - 1.0, kLastDayCount + 1.0, 1e300, -1e300, inf, -inf,
                       std::numeric_limits<double>::quiet_NaN()}) {
        std::uint16_t h = 9, n = 9, s = 9, z = 9;
        // Set to 9, so a field the decoder skips would show up in the sum below.
        y = m = d = 9;
        DecodeDateDays(bad, y, m, d);
        DecodeTimeDays(bad, h, n, s, z);
        // The fields are unsigned, so the sum is 0 only when each of them is 0.
        EXPECT_EQ(y + m + d + h + n + s + z, 0) << bad;
        EXPECT_EQ(DateTimeToSeconds(bad), 0) << bad;
        // 0 lies outside the weekdays 1 to 7 and marks a refused day.
        EXPECT_EQ(DayOfWeekDays(bad), 0) << bad;
    }
    // The ends of the 64-bit range would overflow if an offset were added before the check. The
    // third value is the first second after the last valid day.
    for (std::int64_t bad : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                             std::int64_t{kLastDayCount + 1} * 86400}) {
        TDate date{9, 9, 9};
        TTime time{9, 9, 9};
        DecodeDateTimeSec(bad, date, time);
        EXPECT_EQ(date.year + date.month + date.day + time.hour + time.minute + time.second, 0) << bad;
    }
}

TEST(DateTime, RoundTripsRandomInstants) {
    // The fixed seed makes a failure repeatable: the same library draws the same instants on each
    // run.
    std::mt19937_64 random(20090307);
    // Starts at 1900 because IsValidDate, asserted in the loop, refuses earlier years.
    const std::int64_t first = EncodeDateTimeSec(TDate{1900, 1, 1}, TTime{0, 0, 0});
    const std::int64_t last = EncodeDateTimeSec(TDate{9999, 12, 31}, TTime{23, 59, 59});
    std::uniform_int_distribution<std::int64_t> pick(first, last);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t seconds = pick(random);
        TDate date;
        TTime time;
        DecodeDateTimeSec(seconds, date, time);
        ASSERT_TRUE(IsValidDate(date.year, date.month, date.day)) << seconds;
        ASSERT_EQ(EncodeDateTimeSec(date, time), seconds);
        double days = 0;
        SecondsToDateTime(seconds, days);
        // The day count must return the exact second. Near the year 9999 it is close to 2958465,
        // where neighbouring doubles lie about 0.04 ms apart, far less than a second.
        ASSERT_EQ(DateTimeToSeconds(days), seconds);
        std::uint16_t y, m, d, h, n, s, z;
        DecodeDateDays(days, y, m, d);
        DecodeTimeDays(days, h, n, s, z);
        ASSERT_EQ(y, date.year);
        ASSERT_EQ(m, date.month);
        ASSERT_EQ(d, date.day);
        ASSERT_EQ(h, time.hour);
        ASSERT_EQ(n, time.minute);
        ASSERT_EQ(s, time.second);
        // The small error of the double must be rounded away, not show up as a millisecond.
        ASSERT_EQ(z, 0);
    }
}

TEST(DateTime, WeekdaysAgreeOverTheYmdRange) {
    // Whole numbers of this size are exact in a double, so adding 1.0 reaches each day, the last
    // one included. Within these hundred years each fourth year is a leap year, 2000 among them.
    for (double days = EncodeDateDays(1984, 1, 1); days <= EncodeDateDays(2083, 12, 31); days += 1.0) {
        std::uint16_t y, m, d;
        DecodeDateDays(days, y, m, d);
        ASSERT_EQ(DayOfWeekYMD(y, m, d), DayOfWeekDays(days)) << y << "-" << m << "-" << d;
    }
    // Fixes the numbering itself: 1984-01-01 was a Sunday, day 1. The loop alone would pass if
    // both functions were off by the same amount.
    EXPECT_EQ(DayOfWeekYMD(1984, 1, 1), 1);
}

TEST(DateTime, TwelveHourClock) {
    // Hours 0 and 12 both show as 12, so only the pm flag tells them apart on the way back.
    struct Row {
        std::uint16_t hour24, hour12;
        bool pm;
    } rows[] = {{0, 12, false}, {1, 1, false}, {11, 11, false}, {12, 12, true}, {13, 1, true}, {23, 11, true}};
    for (const Row& row : rows) {
        std::uint16_t h;
        bool pm;
        Hour24To12(row.hour24, h, pm);
        EXPECT_EQ(h, row.hour12) << row.hour24;
        EXPECT_EQ(pm, row.pm) << row.hour24;
        Hour12To24(row.hour12, row.pm, h);
        EXPECT_EQ(h, row.hour24) << row.hour24;
    }
    TTime in{13, 5, 9}, out{};
    bool pm = false;
    Time24To12(in, out, pm);
    EXPECT_EQ(out.hour, 1);
    EXPECT_EQ(out.minute, 5);
    EXPECT_TRUE(pm);
    Time12To24(out, pm, in);
    EXPECT_EQ(in.hour, 13);
}

TEST(DateTime, SummerTimeInstants) {
    // In the USA the rule changed in 2007: until 2006 from the first Sunday of April to the last
    // of October, since then from the second Sunday of March to the first of November. In Europe
    // it runs from the last Sunday of March to the last of October, ending at 03:00.
    struct Row {
        std::uint16_t year;
        int region;
        const char* start;
        const char* end;
    } rows[] = {
        {2006, kDstRegionUsa, "2006-04-02 02:00", "2006-10-29 02:00"},
        {2007, kDstRegionUsa, "2007-03-11 02:00", "2007-11-04 02:00"},
        {2009, kDstRegionUsa, "2009-03-08 02:00", "2009-11-01 02:00"},
        {2009, kDstRegionEurope, "2009-03-29 02:00", "2009-10-25 03:00"},
        {2024, 7, "2024-03-31 02:00", "2024-10-27 03:00"},  // any other region is European
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Ymd(DstStartDays(row.year, row.region)), row.start) << row.year;
        EXPECT_EQ(Ymd(DstEndDays(row.year, row.region)), row.end) << row.year;
        // These variants take a day and use only its year, so a date in the middle of the year
        // serves for both start and end.
        const double midYear = EncodeDateDays(row.year, 6, 15);
        EXPECT_EQ(Ymd(DstStartOfYearOf(midYear, row.region)), row.start) << row.year;
        EXPECT_EQ(Ymd(DstEndOfYearOf(midYear, row.region)), row.end) << row.year;
    }
    int n, weekday, month, hour, minute;
    GetDstStartRule(2006, kDstRegionUsa, n, weekday, month, hour, minute);
    // The rule counts from zero: n 0 is the first, weekday 0 is Sunday and month 3 is April, at
    // 02:00. EncodeNthWeekday below counts weekday and month from one, so a rule's values need 1
    // added to both before they go there.
    EXPECT_EQ((std::vector<int>{n, weekday, month, hour, minute}), (std::vector<int>{0, 0, 3, 2, 0}));
    GetDstEndRule(2007, kDstRegionUsa, n, weekday, month, hour, minute);
    EXPECT_EQ((std::vector<int>{n, weekday, month, hour, minute}), (std::vector<int>{0, 0, 10, 2, 0}));
    GetDstStartRule(2009, kDstRegionEurope, n, weekday, month, hour, minute);
    // n 4 stands for the last such weekday: here the last Sunday of March (month 2).
    EXPECT_EQ((std::vector<int>{n, weekday, month, hour, minute}), (std::vector<int>{4, 0, 2, 2, 0}));
    GetDstEndRule(2009, kDstRegionEurope, n, weekday, month, hour, minute);
    EXPECT_EQ((std::vector<int>{n, weekday, month, hour, minute}), (std::vector<int>{4, 0, 9, 3, 0}));
}

TEST(DateTime, NthWeekday) {
    // March 2009: Sundays on the 1st, 8th, 15th, 22nd and 29th.
    EXPECT_EQ(Ymd(EncodeNthWeekday(2009, 0, 1, 3, 0, 0)), "2009-03-01 00:00");
    // n counts from zero, so 3 is the fourth Sunday; weekday 1 is Sunday and month 3 is March.
    EXPECT_EQ(Ymd(EncodeNthWeekday(2009, 3, 1, 3, 0, 0)), "2009-03-22 00:00");
    EXPECT_EQ(Ymd(EncodeNthWeekday(2009, 0, 7, 3, 4, 30)), "2009-03-07 04:30");
    // Weekday 3 is Tuesday, and March 2009 has a fifth one on the 31st.
    EXPECT_EQ(Ymd(EncodeNthWeekday(2009, 4, 3, 3, 0, 0)), "2009-03-31 00:00");
    // An n above 4, a weekday above 7 and a month above 12 are each refused with 0.0.
    EXPECT_EQ(EncodeNthWeekday(2009, 5, 1, 3, 0, 0), 0.0);
    EXPECT_EQ(EncodeNthWeekday(2009, 0, 8, 3, 0, 0), 0.0);
    EXPECT_EQ(EncodeNthWeekday(2009, 0, 1, 13, 0, 0), 0.0);
    // October 2009 has only four Sundays, so n 4 falls back to the last one, the 25th.
    EXPECT_EQ(Ymd(EncodeNthWeekdayOfYearOf(EncodeDateDays(2009, 8, 1), 4, 1, 10, 3, 0)), "2009-10-25 03:00");
    // The next instant of the rule: this year's when not yet past, else next year's.
    TDate date{};
    NthWeekdayOfYearOfDecoded(EncodeDateDays(2009, 3, 1), 4, 1, 3, 2, 0, date);
    // Packs the date into one number for the comparison: 2009 * 10000 + 3 * 100 + 29 = 20090329.
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20090329);
    NthWeekdayOfYearOfDecoded(EncodeDateDays(2009, 4, 1), 4, 1, 3, 2, 0, date);
    // On 1 April the instant of 2009 has passed, so the last Sunday of March 2010 is given.
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20100328);
}

TEST(DateTime, RoundingToAWholeDayCarriesIntoTheDate) {
    // Rounded to the nearest millisecond this is midnight. The date has to carry along with the
    // time; decoded apart from each other they could give 2009-03-07 00:00:00, a whole day too
    // early.
    const double justBeforeMidnight = 39879.999999996;  // 2009-03-07, 0.35 ms before midnight
    char text[40];
    EXPECT_STREQ(FormatDateTimeDays(text, sizeof text, "YYYY.MM.DD HH:NN:SS", justBeforeMidnight),
                 "2009.03.08 00:00:00");
    std::uint16_t year, month, day, hour, minute, second, ms;
    DecodeDateDays(justBeforeMidnight, year, month, day);
    DecodeTimeDays(justBeforeMidnight, hour, minute, second, ms);
    EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second, ms}),
              (std::vector<int>{2009, 3, 8, 0, 0, 0, 0}));
    // The weekday and the seconds must round in the same way, or they would name another day than
    // the decoded date.
    EXPECT_EQ(DayOfWeekDays(justBeforeMidnight), DayOfWeekDays(39880.0));
    EXPECT_EQ(DateTimeToSeconds(justBeforeMidnight), DateTimeToSeconds(39880.0));
    // Half a millisecond earlier still is the last millisecond of the day.
    DecodeTimeDays(39879.999999993, hour, minute, second, ms);
    // 0.000000007 of a day is about 0.6 ms, which rounds to one millisecond before midnight, so
    // the day does not change.
    EXPECT_EQ((std::vector<int>{hour, minute, second, ms}), (std::vector<int>{23, 59, 59, 999}));
    // Before the epoch the fraction counts forward from the day too.
    EXPECT_EQ(Ymd(-0.999999996), "1899-12-31 00:00");
}

TEST(DateTime, NthWeekdayRefusesHoursAndMinutesOutOfRange) {
    // 23:59 is the latest time accepted.
    EXPECT_EQ(Ymd(EncodeNthWeekday(2024, 4, 1, 3, 23, 59)), "2024-03-31 23:59");
    // Hours from 24 and minutes from 60 are refused instead of being carried into the next day or
    // hour. 65535 is the largest value the parameters can hold.
    for (auto [hour, minute] :
         {std::pair{24, 0}, std::pair{597, 0}, std::pair{65535, 0}, std::pair{2, 60}, std::pair{2, 65535}}) {
        EXPECT_EQ(EncodeNthWeekday(2024, 4, 1, 3, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute)),
                  0.0)
            << hour << ":" << minute;
    }
}
