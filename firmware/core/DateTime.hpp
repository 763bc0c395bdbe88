#pragma once
// Date and time library: day counts (double days since 1899-12-30 00:00, the
// fraction being the time of day) and seconds (signed 64-bit, since the same
// instant), calendar fields, pattern formatting and parsing, weekdays and the
// daylight-saving switch instants. Stateless; callable from every thread.
//
// Patterns are 8-bit texts built from runs of Y, M, D (date), H, N, S, Z
// (time) and the word AMPM, e.g. "YYYY.MM.DD HH:NN:SS". Every formatter has a
// bounded form taking the destination's capacity (it truncates and always
// terminates); the unbounded form is for callers that know the result size.

#include <cstddef>
#include <cstdint>

struct TDate {
    std::uint16_t year;
    std::uint16_t month;  // 1 to 12
    std::uint16_t day;    // 1 to 31
};

struct TTime {
    std::uint16_t hour;  // 0 to 23
    std::uint16_t minute;
    std::uint16_t second;
};

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr std::int64_t kMsPerDay = 86400000;
// 1899-12-30 counted from 0001-01-01 as day 1.
inline constexpr std::int32_t kDayOfEpoch = 693594;
// The range every decoder accepts: 0001-01-01 to 9999-12-31.
inline constexpr std::int32_t kFirstDayCount = -693593;
inline constexpr std::int32_t kLastDayCount = 2958465;

// Daylight-saving regions (the setup's list value).
inline constexpr int kDstRegionEurope = 0;
inline constexpr int kDstRegionUsa = 1;

// Checks and small conversions
bool IsLeapYear(std::uint16_t year);
bool IsValidDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);  // 1900 and later
void Hour12To24(std::uint16_t hour, bool pm, std::uint16_t& outHour);
void Time12To24(const TTime& time, bool pm, TTime& outTime);
void Hour24To12(std::uint16_t hour, std::uint16_t& outHour, bool& outPm);
void Time24To12(const TTime& time, TTime& outTime, bool& outPm);

// Seconds
std::int64_t EncodeDateTimeSec(const TDate& date, const TTime& time);       // 0 when invalid
std::int64_t EncodeDateTimeSecNoSec(const TDate& date, const TTime& time);  // second field ignored
void DecodeDateTimeSec(std::int64_t seconds, TDate& date, TTime& time);
std::int64_t DateTimeToSeconds(double days);
void SecondsToDateTime(std::int64_t seconds, double& days);

// Day counts
bool TryEncodeDateDays(std::uint16_t year, std::uint16_t month, std::uint16_t day, double& days);
double EncodeDateDays(std::uint16_t year, std::uint16_t month, std::uint16_t day);
bool TryEncodeTimeDays(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms,
                       double& fraction);
double EncodeTimeDays(std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms);
void DecodeDateDays(double days, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);
void DecodeTimeDays(double days, std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& ms);

// Weekdays (1 Sunday to 7 Saturday) and rules. n: 0 first to 3 fourth, 4 last.
int DayOfWeekDays(double days);
int DayOfWeekYMD(std::uint16_t year, std::uint16_t month, std::uint16_t day);  // years 1984 to 2083
double EncodeNthWeekday(std::uint16_t year, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                        std::uint16_t minute);
double EncodeNthWeekdayOfYearOf(double days, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                                std::uint16_t minute);
void NthWeekdayOfYearOfDecoded(double days, int n, int weekday, std::uint16_t month, std::uint16_t hour,
                               std::uint16_t minute, TDate& date);
double DstStartDays(std::uint16_t year, int region);
double DstEndDays(std::uint16_t year, int region);
double DstStartOfYearOf(double days, int region);
double DstEndOfYearOf(double days, int region);
// The rules as fields: weekday 0 = Sunday, month counted from 0.
void GetDstStartRule(std::uint16_t year, int region, int& n, int& weekday, int& month, int& hour, int& minute);
void GetDstEndRule(std::uint16_t year, int region, int& n, int& weekday, int& month, int& hour, int& minute);

// Formatting. Each returns out.
char* FormatDateTimePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                            std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                            std::uint16_t second, std::uint16_t ms);
char* FormatDateTimePattern(char* out, const char* pattern, std::uint16_t year, std::uint16_t month, std::uint16_t day,
                            std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms);
char16_t* FormatDateTimePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                                 std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                                 std::uint16_t second, std::uint16_t ms);
char16_t* FormatDateTimePatternW(char16_t* out, const char* pattern, std::uint16_t year, std::uint16_t month,
                                 std::uint16_t day, std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                                 std::uint16_t ms);
char* FormatDateTimeSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds);
char* FormatDateTimeSec(char* out, const char* pattern, std::int64_t seconds);
char* FormatDateTimeDays(char* out, std::size_t capacity, const char* pattern, double days);
char* FormatDateTimeDays(char* out, const char* pattern, double days);

char* FormatDatePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t year, std::uint16_t month,
                        std::uint16_t day);
char* FormatDatePattern(char* out, const char* pattern, std::uint16_t year, std::uint16_t month, std::uint16_t day);
char16_t* FormatDatePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                             std::uint16_t month, std::uint16_t day);
char16_t* FormatDatePatternW(char16_t* out, const char* pattern, std::uint16_t year, std::uint16_t month,
                             std::uint16_t day);
char* FormatDateDays(char* out, std::size_t capacity, const char* pattern, double days);
char* FormatDateDays(char* out, const char* pattern, double days);
char16_t* FormatDateDaysW(char16_t* out, std::size_t capacity, const char* pattern, double days);
char16_t* FormatDateDaysW(char16_t* out, const char* pattern, double days);
char* FormatDateSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds);
char* FormatDateSec(char* out, const char* pattern, std::int64_t seconds);

char* FormatTimePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t hour, std::uint16_t minute,
                        std::uint16_t second, std::uint16_t ms);
char* FormatTimePattern(char* out, const char* pattern, std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                        std::uint16_t ms);
char16_t* FormatTimePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t hour,
                             std::uint16_t minute, std::uint16_t second, std::uint16_t ms);
char16_t* FormatTimePatternW(char16_t* out, const char* pattern, std::uint16_t hour, std::uint16_t minute,
                             std::uint16_t second, std::uint16_t ms);
char* FormatTimeDays(char* out, std::size_t capacity, const char* pattern, double days);
char* FormatTimeDays(char* out, const char* pattern, double days);
char16_t* FormatTimeDaysW(char16_t* out, std::size_t capacity, const char* pattern, double days);
char16_t* FormatTimeDaysW(char16_t* out, const char* pattern, double days);
char* FormatTimeSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds);
char* FormatTimeSec(char* out, const char* pattern, std::int64_t seconds);
char16_t* FormatTimeStructW(char16_t* out, std::size_t capacity, const char* pattern, const TTime& time);
char16_t* FormatTimeStructW(char16_t* out, const char* pattern, const TTime& time);

// Parsing. A field that needs characters beyond the text's end fails.
bool ParseDatePattern(const char* text, const char* pattern, std::uint16_t& year, std::uint16_t& month,
                      std::uint16_t& day);
bool ParseDatePatternW(const char16_t* text, const char* pattern, std::uint16_t& year, std::uint16_t& month,
                       std::uint16_t& day);
bool ParseDateToDays(const char* text, const char* pattern, double& days);
bool ParseTimePattern(const char* text, const char* pattern, std::uint16_t& hour, std::uint16_t& minute,
                      std::uint16_t& second, std::uint16_t& ms);
bool ParseTimePatternW(const char16_t* text, const char* pattern, std::uint16_t& hour, std::uint16_t& minute,
                       std::uint16_t& second, std::uint16_t& ms);
bool ParseTimeToDays(const char* text, const char* pattern, double& fraction);
