// Pattern formatting and parsing of the date and time library.

#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/detail/TextSink.hpp"

using vt_text::kUnbounded;
using vt_text::TextSink;

namespace {

// Which tokens a formatter knows; everything else is copied.
enum TokenSet : unsigned {
    // The values are separate bits, so a caller can combine them and FormatFields can test each
    // one alone.
    kDateTokens = 1,
    kTimeTokens = 2,
    kAllTokens = kDateTokens | kTimeTokens,
};

// Plain carrier between the decoders and FormatFields. Nothing is range-checked here. The year may
// hold two digits or the full number, and parts a caller doesn't have are passed as 0.
struct Fields {
    unsigned year, month, day, hour, minute, second, ms;
};

// Walks the pattern once, measuring at each position the run of equal letters. A token letter
// enabled in tokens consumes its whole run, AMPM consumes four characters, and anything else is
// copied one character at a time. C is the output character type, while the pattern is 8-bit text
// for both widths.
template <class C>
C* FormatFields(C* out, std::size_t capacity, const char* pattern, const Fields& f, unsigned tokens) {
    TextSink<C> sink(out, capacity);
    // Without a pattern the sink is still finished, so the null case ends the output the same way
    // as a normal call.
    if (pattern == nullptr) {
        sink.Finish();
        return out;
    }
    // Looked up before the loop because the hour usually stands in front of the marker, as in
    // "HH:NN AMPM", and must already be converted when it is written.
    const bool twelveHour = (tokens & kTimeTokens) && std::strstr(pattern, "AMPM") != nullptr;
    unsigned hour = f.hour;
    // Maps 0 to 12, 13 to 1 and 23 to 11, while 1 to 12 stay as they are. Only the local copy
    // changes; f.hour keeps the 24-hour value that decides between AM and PM.
    if (twelveHour) {
        if (hour == 0) {
            hour = 12;
        } else if (hour > 12) {
            hour -= 12;
        }
    }
    const char* p = pattern;
    while (*p != '\0') {
        const char letter = *p;
        std::size_t run = 1;
        // Ends at the terminator at the latest, since letter itself is never '\0' here.
        while (p[run] == letter) {
            ++run;
        }
        // Two digits with a leading zero for a run of two, else the plain number.
        auto putPadded = [&](unsigned value, std::size_t paddedRun, unsigned digits) {
            sink.PutUnsigned(value, run == paddedRun ? digits : 1);
        };
        const bool date = tokens & kDateTokens;
        const bool time = tokens & kTimeTokens;
        if (date && letter == 'D') {
            // Day 7 gives "07" for DD and "7" for D; a run of three or more also gives the plain
            // number.
            putPadded(f.day, 2, 2);
        } else if (date && letter == 'M') {
            putPadded(f.month, 2, 2);
        } else if (date && letter == 'Y') {
            if (run == 4) {
                // Only a year below 100 is widened: 0 to 83 become 2000 to 2083 and 84 to 99
                // become 1984 to 1999. ParseDate uses the same split, so keep both in step.
                unsigned year = f.year;
                if (year < 84) {
                    year += 2000;
                } else if (year < 100) {
                    year += 1900;
                }
                sink.PutUnsigned(year);
            } else {
                // Every run other than four gives two digits, so 2005 becomes "05" for Y, YY and
                // YYY alike.
                sink.PutUnsigned(f.year % 100, 2);
            }
        } else if (time && letter == 'H') {
            putPadded(hour, 2, 2);
        } else if (time && letter == 'N') {
            putPadded(f.minute, 2, 2);
        } else if (time && letter == 'S') {
            putPadded(f.second, 2, 2);
        } else if (time && letter == 'Z') {
            // Padding needs exactly three letters: 5 ms gives "005" for ZZZ but "5" for Z or ZZ.
            putPadded(f.ms, 3, 3);
        } else if (twelveHour && std::strncmp(p, "AMPM", 4) == 0) {
            // Takes the unconverted f.hour, because after conversion midnight and noon are both
            // 12. Hour 0 gives AM and hour 12 gives PM.
            sink.Put(static_cast<C>(f.hour < 12 ? 'A' : 'P'));
            sink.Put(static_cast<C>('M'));
            // The measured run covers only the leading A. Skipping all four characters keeps the
            // first M of the marker from being read as a month token.
            run = 4;
        } else {
            // Copies one character even if it repeats, so the next position is tested afresh: in
            // "AAMPM" the first A is copied and the marker is found right after it.
            run = 1;
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where
            // char is signed: 0xB0 becomes the unit 0x00B0, not 0xFFB0.
            sink.Put(static_cast<C>(static_cast<unsigned char>(letter)));
        }
        p += run;
    }
    sink.Finish();
    return out;
}

// A count of whole seconds carries no milliseconds, so ZZZ prints "000" for values that come this
// way.
Fields DateTimeFields(std::int64_t seconds) {
    TDate date;
    TTime time;
    DecodeDateTimeSec(seconds, date, time);
    return Fields{date.year, date.month, date.day, time.hour, time.minute, time.second, 0};
}

// The four temporaries serve both decoders. The date parts have to be copied out before
// DecodeTimeDays runs, because it overwrites a, b and c.
Fields DayCountFields(double days) {
    Fields f{};
    std::uint16_t a, b, c, d;
    DecodeDateDays(days, a, b, c);
    f.year = a;
    f.month = b;
    f.day = c;
    DecodeTimeDays(days, a, b, c, d);
    f.hour = a;
    f.minute = b;
    f.second = c;
    f.ms = d;
    return f;
}

// The value of count characters as the string library's text-to-integer
// conversion reads them: an optional sign first, then digits up to the first
// other character; wraps like a 32-bit accumulator. The caller has checked that
// the characters exist.
template <class C>
std::uint16_t FieldValue(const C* text, std::size_t count) {
    std::size_t i = 0;
    bool negative = false;
    if (count > 0 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Unsigned arithmetic makes overflow wrap in a defined way, where a signed accumulator would
    // not.
    std::uint32_t value = 0;
    for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    // Keeps the low 16 bits: "-1" yields 65535 and "70000" yields 4464. The range checks of the
    // callers see only this reduced value.
    return static_cast<std::uint16_t>(negative ? 0u - value : value);
}

// True when count characters follow position pos without meeting the end.
template <class C>
bool Available(const C* text, std::size_t pos, std::size_t count) {
    // Stops at the first terminator, so nothing behind the end of the text is read. A count of 0
    // is true.
    for (std::size_t i = 0; i < count; ++i) {
        if (text[pos + i] == 0) {
            return false;
        }
    }
    return true;
}

// Text and pattern have separate positions, because a single D or M may match one or two digits.
// With "D.M.YYYY" and "7.12.2024", D takes "7", M takes "12" and YYYY takes "2024". The outputs
// are zeroed first, and on failure they hold whatever was read until then.
template <class C>
bool ParseDate(const C* text, const char* pattern, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
    year = month = day = 0;
    if (text == nullptr || pattern == nullptr) {
        return false;
    }
    std::size_t tp = 0;  // text position
    std::size_t pp = 0;  // pattern position
    // Ends with whichever runs out first. Text left over is ignored, and fields the text didn't
    // reach stay 0 for IsValidDate to judge.
    while (pattern[pp] != '\0' && text[tp] != 0) {
        const char letter = pattern[pp];
        std::size_t run = 1;
        while (pattern[pp + run] == letter) {
            ++run;
        }
        if (letter == 'D' || letter == 'M') {
            std::uint16_t& field = letter == 'D' ? day : month;
            std::size_t take = 0;
            if (run == 1) {
                // Reading one character ahead stays within the text, since text[tp] is not the
                // terminator; at the last character it reads the terminator and takes 1.
                take = (text[tp + 1] >= '0' && text[tp + 1] <= '9') ? 2 : 1;
            } else if (run == 2) {
                take = 2;
            }
            if (!Available(text, tp, take)) {
                return false;
            }
            // A run of three or more leaves take at 0: the field keeps its value and the text
            // position doesn't move.
            if (take > 0) {
                field = FieldValue(text + tp, take);
            }
            pp += run;
            tp += take;
        } else if (letter == 'Y') {
            if (!Available(text, tp, run)) {
                return false;
            }
            year = FieldValue(text + tp, run);
            // Only YY is widened: "83" becomes 2083 and "84" becomes 1984, while YYYY with "0024"
            // stays 24.
            if (run == 2) {
                if (year < 84) {
                    year = static_cast<std::uint16_t>(year + 2000);
                } else if (year < 100) {
                    year = static_cast<std::uint16_t>(year + 1900);
                }
            }
            pp += run;
            tp += run;
        } else {
            // A literal skips one text character without comparing, so "7/12/2024" also fits
            // "D.M.YYYY".
            ++pp;
            ++tp;
        }
    }
    return IsValidDate(year, month, day);
}

// Counts units of either character width, without the terminator.
template <class C>
std::size_t TextLength(const C* text) {
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Upper case only. Looking at text[i + 1] is within bounds because text[i] is not the terminator.
template <class C>
bool ContainsAm(const C* text) {
    for (std::size_t i = 0; text[i] != 0; ++i) {
        if (text[i] == 'A' && text[i + 1] == 'M') {
            return true;
        }
    }
    return false;
}

// Unlike ParseDate, one position indexes both strings, so each field must stand in the same column
// as its letters. "9:05" fails against "HH:NN": the minutes would need columns 3 and 4, but the
// text has only four characters.
template <class C>
bool ParseTime(const C* text, const char* pattern, std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
               std::uint16_t& ms) {
    hour = minute = second = ms = 0;
    if (text == nullptr || pattern == nullptr) {
        return false;
    }
    const std::size_t length = TextLength(text);
    std::size_t pos = 0;
    while (pattern[pos] != '\0') {
        const char letter = pattern[pos];
        std::uint16_t* field = letter == 'H'   ? &hour
                               : letter == 'N' ? &minute
                               : letter == 'S' ? &second
                               : letter == 'Z' ? &ms
                                               : nullptr;
        // Literals, including the letters of AMPM, advance without looking at the text, so only
        // fields are checked against its length.
        if (field == nullptr) {
            ++pos;
            continue;
        }
        std::size_t run = 1;
        while (pattern[pos + run] == letter) {
            ++run;
        }
        if (pos + run > length) {
            return false;
        }
        *field = FieldValue(text + pos, run);
        pos += run;
    }
    // Applied after the loop, when the hour is known. The marker may stand anywhere in the text:
    // 12 with AM becomes 0, 12 without it stays 12, and 3 without it becomes 15.
    if (std::strstr(pattern, "AMPM") != nullptr) {
        if (ContainsAm(text)) {
            if (hour == 12) {
                hour = 0;
            }
        } else if (hour != 12) {
            hour = static_cast<std::uint16_t>(hour + 12);
        }
    }
    // Checked after the 12-hour conversion, so 13 without AM becomes 25 and is refused. The
    // outputs keep their values even then.
    return hour < 24 && minute < 60 && second < 60 && ms < 1000;
}

}  // namespace

// --- formatting --------------------------------------------------------------

char* FormatDateTimePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                            std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                            std::uint16_t second, std::uint16_t ms) {
    return FormatFields(out, capacity, pattern, Fields{year, month, day, hour, minute, second, ms}, kAllTokens);
}

// Passes kUnbounded instead of a size, so the caller must provide a buffer that holds the longest
// result of the pattern. The other overloads without a capacity work the same way.
char* FormatDateTimePattern(char* out, const char* pattern, std::uint16_t year, std::uint16_t month, std::uint16_t day,
                            std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
    return FormatDateTimePattern(out, kUnbounded, pattern, year, month, day, hour, minute, second, ms);
}

char16_t* FormatDateTimePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                                 std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                                 std::uint16_t second, std::uint16_t ms) {
    return FormatFields(out, capacity, pattern, Fields{year, month, day, hour, minute, second, ms}, kAllTokens);
}

char16_t* FormatDateTimePatternW(char16_t* out, const char* pattern, std::uint16_t year, std::uint16_t month,
                                 std::uint16_t day, std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                                 std::uint16_t ms) {
    return FormatDateTimePatternW(out, kUnbounded, pattern, year, month, day, hour, minute, second, ms);
}

char* FormatDateTimeSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds) {
    return FormatFields(out, capacity, pattern, DateTimeFields(seconds), kAllTokens);
}

char* FormatDateTimeSec(char* out, const char* pattern, std::int64_t seconds) {
    return FormatDateTimeSec(out, kUnbounded, pattern, seconds);
}

char* FormatDateTimeDays(char* out, std::size_t capacity, const char* pattern, double days) {
    return FormatFields(out, capacity, pattern, DayCountFields(days), kAllTokens);
}

char* FormatDateTimeDays(char* out, const char* pattern, double days) {
    return FormatDateTimeDays(out, kUnbounded, pattern, days);
}

// With date tokens only, H, N, S and Z are copied as text, and AMPM has no special meaning, so
// each M in it prints the month.
char* FormatDatePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t year, std::uint16_t month,
                        std::uint16_t day) {
    return FormatFields(out, capacity, pattern, Fields{year, month, day, 0, 0, 0, 0}, kDateTokens);
}

char* FormatDatePattern(char* out, const char* pattern, std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return FormatDatePattern(out, kUnbounded, pattern, year, month, day);
}

char16_t* FormatDatePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t year,
                             std::uint16_t month, std::uint16_t day) {
    return FormatFields(out, capacity, pattern, Fields{year, month, day, 0, 0, 0, 0}, kDateTokens);
}

char16_t* FormatDatePatternW(char16_t* out, const char* pattern, std::uint16_t year, std::uint16_t month,
                             std::uint16_t day) {
    return FormatDatePatternW(out, kUnbounded, pattern, year, month, day);
}

char* FormatDateDays(char* out, std::size_t capacity, const char* pattern, double days) {
    return FormatFields(out, capacity, pattern, DayCountFields(days), kDateTokens);
}

char* FormatDateDays(char* out, const char* pattern, double days) {
    return FormatDateDays(out, kUnbounded, pattern, days);
}

char16_t* FormatDateDaysW(char16_t* out, std::size_t capacity, const char* pattern, double days) {
    return FormatFields(out, capacity, pattern, DayCountFields(days), kDateTokens);
}

char16_t* FormatDateDaysW(char16_t* out, const char* pattern, double days) {
    return FormatDateDaysW(out, kUnbounded, pattern, days);
}

char* FormatDateSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds) {
    return FormatFields(out, capacity, pattern, DateTimeFields(seconds), kDateTokens);
}

char* FormatDateSec(char* out, const char* pattern, std::int64_t seconds) {
    return FormatDateSec(out, kUnbounded, pattern, seconds);
}

// With time tokens only, D, M and Y are copied as text; the zeros in the date fields are never
// printed.
char* FormatTimePattern(char* out, std::size_t capacity, const char* pattern, std::uint16_t hour, std::uint16_t minute,
                        std::uint16_t second, std::uint16_t ms) {
    return FormatFields(out, capacity, pattern, Fields{0, 0, 0, hour, minute, second, ms}, kTimeTokens);
}

char* FormatTimePattern(char* out, const char* pattern, std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                        std::uint16_t ms) {
    return FormatTimePattern(out, kUnbounded, pattern, hour, minute, second, ms);
}

char16_t* FormatTimePatternW(char16_t* out, std::size_t capacity, const char* pattern, std::uint16_t hour,
                             std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
    return FormatFields(out, capacity, pattern, Fields{0, 0, 0, hour, minute, second, ms}, kTimeTokens);
}

char16_t* FormatTimePatternW(char16_t* out, const char* pattern, std::uint16_t hour, std::uint16_t minute,
                             std::uint16_t second, std::uint16_t ms) {
    return FormatTimePatternW(out, kUnbounded, pattern, hour, minute, second, ms);
}

// DayCountFields decodes the date as well; the token set keeps it out of the result.
char* FormatTimeDays(char* out, std::size_t capacity, const char* pattern, double days) {
    return FormatFields(out, capacity, pattern, DayCountFields(days), kTimeTokens);
}

char* FormatTimeDays(char* out, const char* pattern, double days) {
    return FormatTimeDays(out, kUnbounded, pattern, days);
}

char16_t* FormatTimeDaysW(char16_t* out, std::size_t capacity, const char* pattern, double days) {
    return FormatFields(out, capacity, pattern, DayCountFields(days), kTimeTokens);
}

char16_t* FormatTimeDaysW(char16_t* out, const char* pattern, double days) {
    return FormatTimeDaysW(out, kUnbounded, pattern, days);
}

char* FormatTimeSec(char* out, std::size_t capacity, const char* pattern, std::int64_t seconds) {
    return FormatFields(out, capacity, pattern, DateTimeFields(seconds), kTimeTokens);
}

char* FormatTimeSec(char* out, const char* pattern, std::int64_t seconds) {
    return FormatTimeSec(out, kUnbounded, pattern, seconds);
}

// Only hour, minute and second are taken from the struct, so Z tokens print zero.
char16_t* FormatTimeStructW(char16_t* out, std::size_t capacity, const char* pattern, const TTime& time) {
    return FormatFields(out, capacity, pattern, Fields{0, 0, 0, time.hour, time.minute, time.second, 0}, kTimeTokens);
}

char16_t* FormatTimeStructW(char16_t* out, const char* pattern, const TTime& time) {
    return FormatTimeStructW(out, kUnbounded, pattern, time);
}

// --- parsing -----------------------------------------------------------------

bool ParseDatePattern(const char* text, const char* pattern, std::uint16_t& year, std::uint16_t& month,
                      std::uint16_t& day) {
    return ParseDate(text, pattern, year, month, day);
}

bool ParseDatePatternW(const char16_t* text, const char* pattern, std::uint16_t& year, std::uint16_t& month,
                       std::uint16_t& day) {
    return ParseDate(text, pattern, year, month, day);
}

// Writes days only on success, so a caller can preset a default and keep it when parsing fails.
bool ParseDateToDays(const char* text, const char* pattern, double& days) {
    std::uint16_t year, month, day;
    const bool parsed = ParseDatePattern(text, pattern, year, month, day);
    if (parsed) {
        days = EncodeDateDays(year, month, day);
    }
    return parsed;
}

bool ParseTimePattern(const char* text, const char* pattern, std::uint16_t& hour, std::uint16_t& minute,
                      std::uint16_t& second, std::uint16_t& ms) {
    return ParseTime(text, pattern, hour, minute, second, ms);
}

bool ParseTimePatternW(const char16_t* text, const char* pattern, std::uint16_t& hour, std::uint16_t& minute,
                       std::uint16_t& second, std::uint16_t& ms) {
    return ParseTime(text, pattern, hour, minute, second, ms);
}

// As with the date, fraction is left untouched on failure. The locals need no initial values
// because ParseTime zeroes them before its first return.
bool ParseTimeToDays(const char* text, const char* pattern, double& fraction) {
    std::uint16_t hour, minute, second, ms;
    const bool parsed = ParseTimePattern(text, pattern, hour, minute, second, ms);
    if (parsed) {
        fraction = EncodeTimeDays(hour, minute, second, ms);
    }
    return parsed;
}
