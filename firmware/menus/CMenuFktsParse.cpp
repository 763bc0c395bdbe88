// The parser of parameter texts: strict about what is a value, so that a
// refused text leaves the value and its changed byte as they were.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "firmware/core/DateTime.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ValueTextScan.hpp"

using vt::params::Record;
namespace params = vt::params;
using vt::menus::ScannedInteger;

namespace {

// Stands in when no format block was bound, so that the separators and patterns below can be read
// through one reference without a null test at each use.
const params::ModuleFormat kFallbackFormat{};
// Room for a date or time text with its terminator, so at most 63 characters remain for the text
// itself.
constexpr std::size_t kDateTimeText = 64;
constexpr int kMaxStoredDecimals = 10;

// Only the blank u' ' is cut; a trailing tab or other control character stays and makes the later
// comparison fail.
std::u16string_view WithoutTrailingBlanks(std::u16string_view text) {
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

// A terminated copy for the pattern readers; false for a text no pattern
// matches (too long, or holding a terminator of its own).
bool Terminated(std::u16string_view text, char16_t (&out)[kDateTimeText]) {
    // Blanks go before the size test, so a padded field longer than the buffer still passes when
    // its contents are short.
    text = WithoutTrailingBlanks(text);
    // A terminator inside the text would end the copy early, and SameText would then compare only
    // the part in front of it and accept whatever follows.
    if (text.size() >= kDateTimeText || text.find(u'\0') != std::u16string_view::npos) return false;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return true;
}

// The pattern readers skip what they do not need; a text matches only when
// it is exactly what the pattern writes for the value read.
bool SameText(const char16_t* given, const char16_t* written) {
    // The views compare the characters up to each terminator; comparing the pointers themselves
    // would only compare addresses.
    return std::u16string_view(given) == std::u16string_view(written);
}

// Reads the text, writes the value read back with the same pattern and demands equality, so
// characters the reader skipped cannot slip through. The date is assigned only after that match,
// and a refused text leaves the caller's value alone.
bool ParseDate(std::u16string_view text, const char* pattern, TValueDate& date) {
    char16_t given[kDateTimeText];
    if (!Terminated(text, given)) return false;
    std::uint16_t y = 0, m = 0, d = 0;
    if (!ParseDatePatternW(given, pattern, y, m, d)) return false;
    char16_t written[kDateTimeText];
    FormatDatePatternW(written, kDateTimeText, pattern, y, m, d);
    if (!SameText(given, written)) return false;
    date = {y, m, d};
    return true;
}

// The same round trip as ParseDate. Milliseconds take part in reading and writing back, so a
// pattern that uses them can still match, but they are dropped from the result.
bool ParseTime(std::u16string_view text, const char* pattern, TValueTimeSec& time) {
    char16_t given[kDateTimeText];
    if (!Terminated(text, given)) return false;
    std::uint16_t h = 0, n = 0, s = 0, ms = 0;
    if (!ParseTimePatternW(given, pattern, h, n, s, ms)) return false;
    char16_t written[kDateTimeText];
    FormatTimePatternW(written, kDateTimeText, pattern, h, n, s, ms);
    if (!SameText(given, written)) return false;
    time = {h, n, s};
    return true;
}

// Exactly four groups of 1 to 3 digits joined by '.', each at most 255.
bool ParseAddress(std::u16string_view text, std::uint8_t (&address)[4]) {
    // Counts the groups already closed by a point, so it is also the index of the group being
    // read.
    std::size_t group = 0;
    std::size_t digits = 0;
    unsigned value = 0;
    for (const char16_t c : text) {
        if (c == u'.') {
            // Refuses an empty group such as in "1..2.3" and a fourth point, which would otherwise
            // move the index past the array.
            if (digits == 0 || group == 3) return false;
            address[group++] = static_cast<std::uint8_t>(value);
            digits = 0;
            value = 0;
            continue;
        }
        // A fourth digit is refused even when the number stays small: "0001" fails, while "001" is
        // read as 1.
        if (c < u'0' || c > u'9' || digits == 3) return false;
        value = value * 10 + static_cast<unsigned>(c - u'0');
        ++digits;
        // Tested after each digit, so "256" fails on its 6 and the casts to a byte never lose
        // bits.
        if (value > 255) return false;
    }
    // No point follows the last group, so it is checked and stored here. "10.0.1" fails with group
    // 2, and "10.0.0." fails with no digits. The array may be partly filled on a refusal; the
    // caller must then discard it.
    if (digits == 0 || group != 3) return false;
    address[3] = static_cast<std::uint8_t>(value);
    return true;
}

// An empty field counts as all digits with value 0, and overflow is not detected. The callers pass
// fields of exactly 5 and 3 characters, so the results stay within 99999 and 999.
bool AllDigits(std::u16string_view field, std::uint32_t& value) {
    value = 0;
    for (const char16_t c : field) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    return true;
}

// Characters of the mask that hold a character of a text value.
std::uint16_t TextMaskLength(const Record& r) {
    // A mask "ccc-99" gives 5, because the hyphen is not a position of the value. The result
    // becomes the maximum that SetText cuts to.
    std::uint16_t n = 0;
    for (const char c : r.Mask())
        if (c == 'c' || c == 's' || c == 'x' || c == 'v' || c == '9') ++n;
    return std::min<std::uint16_t>(n, CMenuFkts::kMaxTextLength);
}

// Must pass before a double is cast to float, because that cast is undefined beyond the range of
// float. NaN fails the comparison and infinity exceeds the limit, so both are refused.
bool FitsSingle(double value) { return std::fabs(value) <= static_cast<double>(FLT_MAX); }

}  // namespace

// Each case parses the whole text into locals and calls its setter as the last step, right before
// '0'. Keep that order in new cases: a setter called before the last check would break the promise
// that a refusal changes nothing.
char CMenuFkts::SetValueFromText(const Record* r, std::uint16_t instance, std::u16string_view text, bool fixedForm) {
    // The upper bound relies on kTimeSeconds having the highest number of the handled types. The
    // null test on values also protects the list case, which asks it for the module.
    if (r == nullptr || values == nullptr || !r->IsParameter() || r->type > params::kTimeSeconds) return '3';
    // The count is a signed 16-bit number. Without the cast a count of 40000 would be negative in
    // this comparison and every instance would be refused.
    if (instance >= static_cast<std::uint16_t>(GetInstanceCount(r))) return '3';
    const ModuleFormat& f = format != nullptr ? *format : kFallbackFormat;
    char pattern[vt::menus::kPatternText];

    switch (r->type) {
        case params::kI8:
        case params::kI16:
        case params::kI32:
        case params::kI64:
        case params::kU8:
        case params::kU16:
        case params::kU32:
        case params::kU64: {
            // The separator passes through unsigned char so that a code above 127 is not
            // sign-extended where char is signed: 0xB7 must become 0x00B7, not 0xFFB7.
            const ScannedInteger n =
                vt::menus::ScanInteger(text, static_cast<char16_t>(static_cast<unsigned char>(f.decimalSeparator)));
            switch (r->type) {
                case params::kI8:
                    // In every case of this group the range test must precede the narrowing cast:
                    // 200 would otherwise be stored as -56.
                    if (!n.InRange(INT8_MIN, INT8_MAX)) return '8';
                    SetValueI8(r, instance, static_cast<std::int8_t>(n.Signed()));
                    break;
                case params::kI16:
                    if (!n.InRange(INT16_MIN, INT16_MAX)) return '8';
                    SetValueI16(r, instance, static_cast<std::int16_t>(n.Signed()));
                    break;
                case params::kI32:
                    if (!n.InRange(INT32_MIN, INT32_MAX)) return '8';
                    SetValueI32(r, instance, static_cast<std::int32_t>(n.Signed()));
                    break;
                case params::kI64:
                    if (!n.InRange(INT64_MIN, INT64_MAX)) return '8';
                    SetValueI64(r, instance, n.Signed());
                    break;
                case params::kU8:
                    // The unsigned types store the magnitude, which carries no sign; the lower
                    // bound of 0 is what keeps -5 from being stored as 5.
                    if (!n.InRange(0, UINT8_MAX)) return '8';
                    SetValueU8(r, instance, static_cast<std::uint8_t>(n.magnitude));
                    break;
                case params::kU16:
                    if (!n.InRange(0, UINT16_MAX)) return '8';
                    SetValueU16(r, instance, static_cast<std::uint16_t>(n.magnitude));
                    break;
                case params::kU32:
                    if (!n.InRange(0, UINT32_MAX)) return '8';
                    SetValueU32(r, instance, static_cast<std::uint32_t>(n.magnitude));
                    break;
                // Only kU64 arrives here, as the outer case lets in just these eight types.
                default:
                    if (!n.InRange(0, UINT64_MAX)) return '8';
                    SetValueU64(r, instance, n.magnitude);
                    break;
            }
            return '0';
        }
        case params::kListValue: {
            const ScannedInteger n = vt::menus::ScanInteger(text);
            if (!n.wellFormed) return '8';
            // A number too large for a list value is answered as not in the list. Cast first,
            // 65537 would become 1 and could match an entry.
            if (!n.InRange(0, UINT16_MAX)) return 'B';
            const auto value = static_cast<std::uint16_t>(n.magnitude);
            const params::ListDesc* list = values->Module().ListOf(*r);
            // A parameter without a list accepts no number at all. This is stricter than the
            // formatters, which treat a value outside its list as 0.
            if (list == nullptr || list->IndexOf(value) < 0) return 'B';
            SetListValue(r, instance, value);
            return '0';
        }
        case params::kText:
            // A text is never refused for its length; what exceeds the mask's positions is cut.
            SetText(r, instance, text, TextMaskLength(*r));
            return '0';
        case params::kF32:
        case params::kF64:
        case params::kF32Exp:
        case params::kF64Exp: {
            double value = 0;
            if (!vt::menus::ScanReal(text, value)) return '8';
            if (r->type == params::kF32 || r->type == params::kF32Exp) {
                // 1e39 is refused for the single types but stored by the double ones. The exponent
                // types differ from the plain ones only in how they are printed, not in how they
                // are stored.
                if (!FitsSingle(value)) return '8';
                SetValueF32(r, instance, static_cast<float>(value));
            } else {
                SetValueF64(r, instance, value);
            }
            return '0';
        }
        case params::kNumber:
        case params::kNumber64: {
            const std::size_t semicolon = text.find(u';');
            // Without a semicolon the position is npos and substr takes the whole text. "12.5;2"
            // splits into the number 12.5 and 2 decimals.
            const std::u16string_view number = text.substr(0, semicolon);
            double value = 0;
            // Nothing in front of a semicolon means 0, so ";3" stores 0 with 3 decimals; a text
            // without a semicolon must always scan as a number.
            if (semicolon == std::u16string_view::npos || !number.empty()) {
                if (!vt::menus::ScanReal(number, value)) return '8';
            }
            // Stays 0 when the suffix is missing or nothing follows the semicolon.
            int decimals = 0;
            if (semicolon != std::u16string_view::npos && semicolon + 1 < text.size()) {
                const ScannedInteger d = vt::menus::ScanInteger(text.substr(semicolon + 1));
                if (!d.wellFormed) return '8';
                // Formatters show at most 10 decimals: more would show none.
                decimals = d.negative ? 0 : static_cast<int>(std::min<std::uint64_t>(d.magnitude, kMaxStoredDecimals));
                // The magnitude of an overflowed scan is not relied on: a positive suffix too long
                // for 64 bits gets the limit of 10, a negative one keeps 0.
                if (d.overflow && !d.negative) decimals = kMaxStoredDecimals;
            }
            if (r->type == params::kNumber) {
                if (!FitsSingle(value)) return '8';
                SetValueF32Dec(r, instance, static_cast<float>(value), static_cast<std::int8_t>(decimals));
            } else {
                SetValueF64Dec(r, instance, value, static_cast<std::int8_t>(decimals));
            }
            return '0';
        }
        case params::kDate: {
            // Blank text is the way to clear a date and must be caught before ParseDate. The times
            // have no such empty value.
            if (vt::menus::IsBlank(text)) {
                SetValueDate(r, instance, TValueDate{0, 0, 0});
                return '0';
            }
            TValueDate date{};
            // The fixed pattern is the one FormatValueForInterface writes for the same flag, so a
            // text written with the flag has to be read with it too.
            if (!ParseDate(text, fixedForm ? "DD.MM.YYYY" : vt::menus::NarrowPattern(f.datePattern, pattern), date))
                return '9';
            SetValueDate(r, instance, date);
            return '0';
        }
        case params::kTime:
        case params::kTime2: {
            TValueTimeSec time{};
            if (!ParseTime(text, fixedForm ? "HH:NN:SS" : vt::menus::NarrowPattern(f.shortTimePattern, pattern), time))
                return 'A';
            // The value holds no seconds: the fixed text "12:30:45" is accepted and stored as
            // 12:30.
            SetValueTime(r, instance, TValueTime{time.hour, time.minute});
            return '0';
        }
        case params::kTimeSeconds: {
            TValueTimeSec time{};
            if (!ParseTime(text, fixedForm ? "HH:NN:SS" : vt::menus::NarrowPattern(f.longTimePattern, pattern), time))
                return 'A';
            SetValueTimeSec(r, instance, time);
            return '0';
        }
        case params::kIpAddress: {
            std::uint8_t address[4] = {};
            if (!ParseAddress(text, address)) return '8';
            SetValueIP(r, instance, address);
            return '0';
        }
        case params::kYesNo: {
            const ScannedInteger n = vt::menus::ScanInteger(text);
            if (!n.wellFormed) return '8';
            // Whatever is not zero means yes, including negative numbers and those too large to
            // scan, so only 0 or 1 is ever stored.
            SetValueU8Changed(r, instance, n.magnitude != 0 || n.overflow ? 1 : 0);
            return '0';
        }
        case params::kFormula:
            SetLongText(r, instance, text, kMaxLongTextLength);
            return '0';
        case params::kDirectAccess: {
            std::uint32_t code = 0;
            std::uint32_t target = 0;
            // Takes the layout FormatValue prints, five digits, three characters and three digits:
            // "00123 / 007" gives code 123 and instance 7. The length test comes first because
            // substr throws when its start lies beyond the text.
            if (text.size() != 11 || !AllDigits(text.substr(0, 5), code) || !AllDigits(text.substr(8, 3), target))
                return '8';
            SetValueDirectAccess(r, instance, code, static_cast<std::uint16_t>(target));
            return '0';
        }
        default:
            return '3';
    }
}
