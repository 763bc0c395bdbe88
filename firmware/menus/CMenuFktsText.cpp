// Display and interface texts of the parameter values, and the parser that
// stores a text. Numbers are printed into local buffers and widened into the
// caller's buffer: nothing here allocates.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ValueTextScan.hpp"
#include "firmware/parameters/HandlerTables.hpp"

using vt::params::Record;
namespace params = vt::params;

namespace {

// Used by both formatters when no format block is bound, so that the separator, patterns and
// language always come from a valid object.
const params::ModuleFormat kFallbackFormat{};

// A real of 10 decimals near the double range fits with room to spare.
constexpr std::size_t kNumberBuffer = 400;
// List texts are cut to this many characters even when the caller's buffer has room for more.
constexpr std::uint16_t kListTextLength = 30;

// Sign ('v') and digit ('9') positions of an edit mask.
struct MaskWidths {
    // Both counts serve as printf field widths for zero-padded output, and 0 means the mask asks
    // for no such positions.
    int signs = 0;
    int digits = 0;
};

// Counts 'v' and '9' wherever they stand and ignores the rest: "v99.99" gives 1 sign and 4 digits,
// so the point is not part of the width.
MaskWidths WidthsOf(const Record& r) {
    MaskWidths w;
    for (const char c : r.Mask()) {
        if (c == 'v') ++w.signs;
        if (c == '9') ++w.digits;
    }
    return w;
}

// Out-of-range counts become 0, not the nearest limit: -1, which GetDecimals answers for none, and
// 11 both give 0. The limit of 10 also bounds the printed length: a double near its maximum needs
// 309 digits, a sign, a point and 10 decimals, 321 characters in all.
int ClampDecimals(int d) { return d < 0 || d > 10 ? 0 : d; }

void ReplaceFirstPoint(char* text, char sign) {
    // The printed number has at most one point, and none with 0 decimals. One character replaces
    // one, so a length measured before stays true.
    if (char* point = std::strchr(text, '.')) *point = sign;
}

// Copies an 8-bit text into the caller's buffer, cut and terminated.
std::uint16_t Widen(const char* text, std::span<char16_t> out) {
    // An empty buffer has no room even for the terminator, so nothing may be written.
    if (out.empty()) return 0;
    std::size_t n = 0;
    // Stops one short of the capacity to keep a place for the terminator. The cast keeps a
    // separator code above 127 from being sign-extended into a wrong wide character.
    for (; text[n] != '\0' && n + 1 < out.size(); ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
    return static_cast<std::uint16_t>(n);
}

// The empty test must come first, because size() - 1 would wrap to a huge number and the cut would
// no longer limit the copy.
std::uint16_t CopyWide(std::u16string_view text, std::span<char16_t> out) {
    if (out.empty()) return 0;
    const std::size_t n = std::min(text.size(), out.size() - 1);
    std::copy_n(text.begin(), n, out.begin());
    out[n] = 0;
    return static_cast<std::uint16_t>(n);
}

std::uint16_t Clear(std::span<char16_t> out) {
    if (!out.empty()) out[0] = 0;
    return 0;
}

// Measures what a pattern writer left in the buffer; the bound keeps the search inside it even if
// no terminator is found.
std::uint16_t LengthOf(std::span<const char16_t> out) {
    std::size_t n = 0;
    while (n < out.size() && out[n] != 0) ++n;
    return static_cast<std::uint16_t>(n);
}

// Real text: the fixed form, or the exponent form when the fixed one would
// not fit `room` characters.
void PrintReal(char (&text)[kNumberBuffer], double value, int d, bool zeroPad, MaskWidths w, char decimalSign,
               std::size_t room) {
    if (zeroPad && w.signs >= 1) {
        // The width counts the whole text, sign and point included, hence one more than the
        // digits. With 5 digits and 2 decimals, 1.5 becomes "+01.50".
        StrPrintf(text, sizeof text, "%+0*.*f", w.digits + 1, d, value);
    } else if (zeroPad) {
        // No extra place for a sign here: 5 digits and 2 decimals turn 1.5 into "01.50", and a
        // minus takes one of the padded places.
        StrPrintf(text, sizeof text, "%0*.*f", w.digits, d, value);
    } else {
        StrPrintf(text, sizeof text, "%.*f", d, value);
    }
    // Cutting a number would show a wrong value, so a text that is too long switches to the
    // exponent form. 1e20 with 2 decimals needs 24 characters; in a room of 20 it becomes
    // "1.00e+20". Padding counts towards the length, and the exponent form has none.
    if (std::strlen(text) > room) {
        StrPrintf(text, sizeof text, zeroPad && w.signs >= 1 ? "%+.*e" : "%.*e", d, value);
    }
    ReplaceFirstPoint(text, decimalSign);
}

void PrintExponent(char (&text)[kNumberBuffer], double value, int d, char decimalSign) {
    // The sign is always printed, and there is neither padding nor a test against the room: with
    // at most 10 decimals the text has no more than 18 characters.
    StrPrintf(text, sizeof text, "%+.*e", d, value);
    ReplaceFirstPoint(text, decimalSign);
}

// The decimal scaling of a stored integer, done in extended precision.
double Scaled(long double value, int d) {
    // Each round moves the point one place: 12345 with d = 2 becomes 123.45. Rounding to double
    // happens once, after the last step.
    for (int k = 0; k < d; ++k) value *= 0.1L;
    return static_cast<double>(value);
}

bool IsEmptyDate(const TValueDate& date) { return date.year == 0 && date.month == 0 && date.day == 0; }

// The value of a plain real (types 10, 11, 14, 15), single or double by type.
double RealOf(const CMenuFkts& fkts, const Record* r, std::uint16_t instance) {
    // The type decides which getter is called, as the stored value is either a float or a double.
    // Widening a float is exact, so many decimals reveal its precision: 0.1 stored as single
    // prints as 0.1000000015 with 10 decimals.
    if (r->type == params::kF32 || r->type == params::kF32Exp) {
        float single = 0;
        fkts.GetValueF32(r, instance, &single);
        return single;
    }
    double value = 0;
    fkts.GetValueF64(r, instance, &value);
    return value;
}

// A real stored with its decimals (types 12, 13).
struct RealWithDecimals {
    double value = 0;
    int decimals = 0;
};

// Hands the decimals over exactly as stored. Callers clamp them for printing, while the interface
// suffix shows them unclamped.
RealWithDecimals NumberOf(const CMenuFkts& fkts, const Record* r, std::uint16_t instance) {
    if (r->type == params::kNumber) {
        TValueF32Dec stored{};
        fkts.GetValueF32Dec(r, instance, &stored);
        return {stored.value, stored.decimals};
    }
    TValueF64Dec stored{};
    fkts.GetValueF64Dec(r, instance, &stored);
    return {stored.value, stored.decimals};
}

}  // namespace

// Clears the buffer, checks the request, then branches on the type. Numbers, addresses and codes
// are printed into a local 8-bit buffer and widened at the end; texts, lists and times write
// straight into the caller's buffer.
std::uint16_t CMenuFkts::FormatValue(const Record* r, std::uint16_t instance, std::uint8_t zeroPad,
                                     std::span<char16_t> text) const {
    // Comes before every check, so an early return leaves an empty text and not the remains of an
    // earlier one.
    Clear(text);
    // The 0 returned here is also the result for a list value 0 and for no, so the result alone
    // does not tell a caller that the value is missing.
    if (r == nullptr || values == nullptr || !r->IsParameter() || r->type > params::kTimeSeconds) return 0;
    // The cast keeps counts above 32767 from turning negative, which would hide every instance.
    if (instance >= static_cast<std::uint16_t>(GetInstanceCount(r))) return 0;
    const ModuleFormat& f = format != nullptr ? *format : kFallbackFormat;
    const MaskWidths w = WidthsOf(*r);
    const bool pad = zeroPad != 0;
    // Characters that fit beside the terminator; the empty case is split off because the
    // subtraction would wrap.
    const std::size_t room = text.empty() ? 0 : text.size() - 1;
    char number[kNumberBuffer];
    char pattern[vt::menus::kPatternText];
    number[0] = '\0';

    switch (r->type) {
        case params::kI8:
        case params::kI16:
        case params::kI32:
        case params::kU8:
        case params::kU16:
        case params::kU32:
        case params::kI64:
        case params::kU64: {
            // Relies on the type numbers: of the eight types admitted here, the signed ones lie up
            // to kI64 and the unsigned ones above it.
            const bool isSigned = r->type <= params::kI64;
            // The signed types fill s and the unsigned ones u; isSigned tells the code below which
            // of the two holds the value.
            std::int64_t s = 0;
            std::uint64_t u = 0;
            switch (r->type) {
                case params::kI8: {
                    std::int8_t v;
                    GetValueI8(r, instance, &v);
                    s = v;
                    break;
                }
                case params::kI16: {
                    std::int16_t v;
                    GetValueI16(r, instance, &v);
                    s = v;
                    break;
                }
                case params::kI32: {
                    std::int32_t v;
                    GetValueI32(r, instance, &v);
                    s = v;
                    break;
                }
                case params::kI64:
                    GetValueI64(r, instance, &s);
                    break;
                case params::kU8: {
                    std::uint8_t v;
                    GetValueU8b(r, instance, &v);
                    u = v;
                    break;
                }
                case params::kU16: {
                    std::uint16_t v;
                    GetValueU16(r, instance, &v);
                    u = v;
                    break;
                }
                case params::kU32: {
                    std::uint32_t v;
                    GetValueU32(r, instance, &v);
                    u = v;
                    break;
                }
                default:
                    GetValueU64(r, instance, &u);
                    break;
            }
            const int d = GetDecimals(r, instance);
            // With decimals the integer is a scaled number and prints as a real: 12345 with 2
            // decimals shows 123.45. With 0, none (-1) or an out-of-range count it prints as a
            // plain integer.
            if (d >= 1 && d <= 10) {
                const long double raw = isSigned ? static_cast<long double>(s) : static_cast<long double>(u);
                PrintReal(number, Scaled(raw, d), d, pad, w, f.decimalSeparator, room);
            } else if (r->type == params::kI64 || r->type == params::kU64) {
                // The sign is printed apart from the digits, so the width covers the digits alone
                // and a positive number shows its plus. With one sign and 5 digits, -42 becomes
                // "-00042" and 42 becomes "+00042".
                if (pad && w.digits >= 1 && w.signs >= 1) {
                    const bool negative = isSigned && s < 0;
                    // The subtraction is done unsigned because negating the smallest 64-bit value
                    // as a signed number would overflow; this way it gives 9223372036854775808.
                    const std::uint64_t magnitude =
                        isSigned ? (negative ? 0u - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s)) : u;
                    StrPrintf(number, sizeof number, "%c%0*llu", negative ? '-' : '+', w.digits,
                              static_cast<unsigned long long>(magnitude));
                } else if (pad && w.digits >= 1) {
                    if (isSigned) {
                        // Without a sign position a minus uses up one of the digit places: 5
                        // digits print -42 as "-0042".
                        StrPrintf(number, sizeof number, "%0*lld", w.digits, static_cast<long long>(s));
                    } else {
                        StrPrintf(number, sizeof number, "%0*llu", w.digits, static_cast<unsigned long long>(u));
                    }
                } else if (isSigned) {
                    StrPrintf(number, sizeof number, "%lld", static_cast<long long>(s));
                } else {
                    StrPrintf(number, sizeof number, "%llu", static_cast<unsigned long long>(u));
                }
            } else {
                // Types of up to 32 bits, signed or not, all fit long long, so one format serves
                // them.
                const long long v = isSigned ? static_cast<long long>(s) : static_cast<long long>(u);
                if (pad && w.signs + w.digits >= 1) {
                    // Unlike the 64-bit form, the sign place is simply added to the width and a
                    // plus is never shown: one sign and 3 digits print 42 as "0042" and -42 as
                    // "-042".
                    StrPrintf(number, sizeof number, "%0*lld", w.signs + w.digits, v);
                } else {
                    StrPrintf(number, sizeof number, "%lld", v);
                }
            }
            return Widen(number, text);
        }
        case params::kListValue: {
            std::uint16_t value = 0;
            GetListValue(r, instance, &value);
            const params::ListDesc* list = values->Module().ListOf(*r);
            std::int16_t position = list != nullptr ? list->IndexOf(value) : -1;
            // Position must be a valid index before EntryText uses it below. A value outside the
            // list is therefore shown as the entry at position 0 and returned as 0, and a missing
            // list takes the same path.
            if (position < 0 || list == nullptr || position >= static_cast<std::int16_t>(list->count)) {
                value = 0;
                position = 0;
            }
            const params::ParamHandlers* h = params::ParamHandlersOf(values->Module(), *r);
            // A text from the parameter's handler takes precedence over the list's own entry. The
            // handler is not called when the buffer could hold nothing but the terminator.
            if (h != nullptr && h->getEntryText != nullptr && text.size() >= 2) {
                char16_t entry[params::kEntryTextCapacity] = {};
                // The handler gets a buffer to fill, but the text is taken from the pointer it
                // returns. Null or an empty text falls through to the list entry.
                const char16_t* given = h->getEntryText(instance, value, params::kEntryTextCapacity, entry);
                if (given != nullptr && given[0] != 0) {
                    const std::u16string_view shown(given);
                    // Copied at once, since the text may lie in the local entry buffer, which ends
                    // with this block.
                    CopyWide(shown.substr(0, std::min<std::size_t>(shown.size(), kListTextLength)), text);
                    return value;
                }
            }
            if (list != nullptr) {
                const std::u16string_view entry = list->EntryText(f.language, static_cast<std::uint16_t>(position));
                CopyWide(entry.substr(0, std::min<std::size_t>(entry.size(), kListTextLength)), text);
            }
            // The stored value, not a text length: callers use it to know the selection behind the
            // text.
            return value;
        }
        case params::kText:
            return FormatText(r, instance, text);
        case params::kF32:
        case params::kF64:
            PrintReal(number, RealOf(*this, r, instance), ClampDecimals(GetDecimals(r, instance)), pad, w,
                      f.decimalSeparator, room);
            return Widen(number, text);
        case params::kNumber:
        case params::kNumber64: {
            const RealWithDecimals n = NumberOf(*this, r, instance);
            // These types carry their decimals in each value, so GetDecimals is not asked.
            PrintReal(number, n.value, ClampDecimals(n.decimals), pad, w, f.decimalSeparator, room);
            return Widen(number, text);
        }
        case params::kF32Exp:
        case params::kF64Exp:
            PrintExponent(number, RealOf(*this, r, instance), ClampDecimals(GetDecimals(r, instance)),
                          f.decimalSeparator);
            return Widen(number, text);
        case params::kDate: {
            TValueDate date{};
            GetValueDate(r, instance, &date);
            // An empty date returns with the text already cleared, so the pattern writer never
            // sees a date of zeros.
            if (IsEmptyDate(date) || text.empty()) return 0;
            FormatDatePatternW(text.data(), text.size(), vt::menus::NarrowPattern(f.datePattern, pattern), date.year,
                               date.month, date.day);
            // The length is measured in the buffer after writing, so it covers what really fitted.
            return LengthOf(text);
        }
        case params::kTime:
        case params::kTime2: {
            TValueTime time{};
            GetValueTime(r, instance, &time);
            if (text.empty()) return 0;
            // The stored value has no seconds, so a pattern that shows them gets 0.
            FormatTimePatternW(text.data(), text.size(), vt::menus::NarrowPattern(f.shortTimePattern, pattern),
                               time.hour, time.minute, 0, 0);
            return LengthOf(text);
        }
        case params::kTimeSeconds: {
            TValueTimeSec time{};
            GetValueTimeSec(r, instance, &time);
            if (text.empty()) return 0;
            FormatTimePatternW(text.data(), text.size(), vt::menus::NarrowPattern(f.longTimePattern, pattern),
                               time.hour, time.minute, time.second, 0);
            return LengthOf(text);
        }
        case params::kIpAddress: {
            std::uint8_t a[4] = {};
            GetValueIP(r, instance, &a);
            StrPrintf(number, sizeof number, "%03u.%03u.%03u.%03u", unsigned{a[0]}, unsigned{a[1]}, unsigned{a[2]},
                      unsigned{a[3]});
            return Widen(number, text);
        }
        case params::kYesNo: {
            std::uint8_t value = 0;
            GetValueU8(r, instance, &value);
            // Any value but 0 shows the text of yes, number 14, while the return below hands back
            // the stored byte unchanged.
            CopyWide(GetGuiText(value != 0 ? 14 : 15), text);
            return value;
        }
        case params::kFormula:
            return GetLongTextW(r, instance, text);
        case params::kDirectAccess: {
            TValueDirectAccess access{};
            GetValueDirectAccess(r, instance, &access);
            // SetValueFromText reads this layout by position, the code at 0 to 4 and the instance
            // at 8 to 10. A change to the separator or the widths here must be made there as well.
            StrPrintf(number, sizeof number, "%05lu / %03u", static_cast<unsigned long>(access.code),
                      unsigned{access.instance});
            return Widen(number, text);
        }
        default:
            return 0;
    }
}

std::uint16_t CMenuFkts::FormatValueAndChanged(const Record* r, std::uint16_t instance, std::uint8_t zeroPad,
                                               std::span<char16_t> text, std::uint8_t* changed) const {
    const std::uint16_t result = FormatValue(r, instance, zeroPad, text);
    GetChangedFlag(r, instance, changed);
    return result;
}

// Cases that print a number break out and share the widening at the end; dates, times and the
// default write into the caller's buffer and return directly. True means that the value exists,
// not that its text is complete or non-empty.
bool CMenuFkts::FormatValueForInterface(const Record* r, std::uint16_t instance, std::span<char16_t> text,
                                        bool fixedForm) const {
    Clear(text);
    if (r == nullptr || values == nullptr || !r->IsParameter() || r->type > params::kTimeSeconds) return false;
    if (instance >= static_cast<std::uint16_t>(GetInstanceCount(r))) return false;
    const ModuleFormat& f = format != nullptr ? *format : kFallbackFormat;
    char number[kNumberBuffer];
    char pattern[vt::menus::kPatternText];
    number[0] = '\0';

    switch (r->type) {
        case params::kI8: {
            std::int8_t v;
            GetValueI8(r, instance, &v);
            // Integers go out as stored, without decimals or padding: 12345 with 2 decimals reads
            // "12345" here but 123.45 in FormatValue. The other integer cases do the same.
            StrPrintf(number, sizeof number, "%d", int{v});
            break;
        }
        case params::kI16: {
            std::int16_t v;
            GetValueI16(r, instance, &v);
            StrPrintf(number, sizeof number, "%d", int{v});
            break;
        }
        case params::kI32: {
            std::int32_t v;
            GetValueI32(r, instance, &v);
            // The cast makes the argument match %ld, whatever type std::int32_t is on the
            // platform.
            StrPrintf(number, sizeof number, "%ld", static_cast<long>(v));
            break;
        }
        case params::kI64: {
            std::int64_t v;
            GetValueI64(r, instance, &v);
            StrPrintf(number, sizeof number, "%lld", static_cast<long long>(v));
            break;
        }
        case params::kU8: {
            std::uint8_t v;
            GetValueU8b(r, instance, &v);
            StrPrintf(number, sizeof number, "%u", unsigned{v});
            break;
        }
        case params::kU16: {
            std::uint16_t v;
            GetValueU16(r, instance, &v);
            StrPrintf(number, sizeof number, "%u", unsigned{v});
            break;
        }
        case params::kU32: {
            std::uint32_t v;
            GetValueU32(r, instance, &v);
            StrPrintf(number, sizeof number, "%lu", static_cast<unsigned long>(v));
            break;
        }
        case params::kU64: {
            std::uint64_t v;
            GetValueU64(r, instance, &v);
            StrPrintf(number, sizeof number, "%llu", static_cast<unsigned long long>(v));
            break;
        }
        case params::kListValue: {
            std::uint16_t value = 0;
            GetListValue(r, instance, &value);
            const params::ListDesc* list = values->Module().ListOf(*r);
            // The number itself is the text here, not the entry's wording; a value outside the
            // list, or without one, reads as 0.
            if (list == nullptr || list->IndexOf(value) < 0) value = 0;
            StrPrintf(number, sizeof number, "%u", unsigned{value});
            break;
        }
        case params::kF32:
        case params::kF64:
            // There is no switch to the exponent form here, so a buffer shorter than
            // kInterfaceTextCapacity may cut a large number.
            StrPrintf(number, sizeof number, "%.*f", ClampDecimals(GetDecimals(r, instance)),
                      RealOf(*this, r, instance));
            ReplaceFirstPoint(number, f.decimalSeparator);
            break;
        case params::kNumber:
        case params::kNumber64: {
            const RealWithDecimals n = NumberOf(*this, r, instance);
            StrPrintf(number, sizeof number, "%.*f", ClampDecimals(n.decimals), n.value);
            ReplaceFirstPoint(number, f.decimalSeparator);
            if (fixedForm) {
                const std::size_t length = std::strlen(number);
                // The suffix gives the stored count unclamped: 12.5 with 2 decimals reads
                // "12.50;2", with the format's separator in place of the point. A stored 15 prints
                // the number without decimals followed by ";15", which SetValueFromText limits to
                // 10.
                StrPrintf(number + length, sizeof number - length, ";%d", n.decimals);
            }
            break;
        }
        case params::kF32Exp:
        case params::kF64Exp:
            PrintExponent(number, RealOf(*this, r, instance), ClampDecimals(GetDecimals(r, instance)),
                          f.decimalSeparator);
            break;
        case params::kDate: {
            TValueDate date{};
            GetValueDate(r, instance, &date);
            // An empty date succeeds with an empty text, which SetValueFromText reads back as the
            // empty date.
            if (!IsEmptyDate(date) && !text.empty()) {
                FormatDatePatternW(text.data(), text.size(),
                                   fixedForm ? "DD.MM.YYYY" : vt::menus::NarrowPattern(f.datePattern, pattern),
                                   date.year, date.month, date.day);
            }
            return true;
        }
        case params::kTime:
        case params::kTime2: {
            TValueTime time{};
            GetValueTime(r, instance, &time);
            if (!text.empty()) {
                // The fixed form has a seconds field although the value has none, so it is always
                // written from 0; the parser drops it again.
                FormatTimePatternW(text.data(), text.size(),
                                   fixedForm ? "HH:NN:SS" : vt::menus::NarrowPattern(f.shortTimePattern, pattern),
                                   time.hour, time.minute, 0, 0);
            }
            return true;
        }
        case params::kTimeSeconds: {
            TValueTimeSec time{};
            GetValueTimeSec(r, instance, &time);
            if (!text.empty()) {
                FormatTimePatternW(text.data(), text.size(),
                                   fixedForm ? "HH:NN:SS" : vt::menus::NarrowPattern(f.longTimePattern, pattern),
                                   time.hour, time.minute, time.second, 0);
            }
            return true;
        }
        case params::kYesNo: {
            std::uint8_t value = 0;
            GetValueU8(r, instance, &value);
            // Independent of the language, unlike the display text, and any value but 0 reads as
            // 1.
            StrPrintf(number, sizeof number, "%s", value != 0 ? "1" : "0");
            break;
        }
        default:
            // Texts, addresses and direct-access codes read as they show.
            FormatValue(r, instance, 0, text);
            // The length from FormatValue is ignored on purpose: an empty text is a valid value
            // and must not look like a failure.
            return true;
    }
    // Common end of the numeric cases; a text longer than the buffer is cut and terminated here.
    Widen(number, text);
    return true;
}
